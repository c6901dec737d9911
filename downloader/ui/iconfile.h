#pragma once

#include <wx/bitmap.h>
#include <wx/icon.h>
#include <wx/string.h>

// The windows' icon resources. Only "tarvine32.ico" is known: it is read from the working folder
// (the ICO image handler must be registered). Any other name, or a file that is missing or
// unreadable, gives a null icon or bitmap, without a message.
wxIcon ProgramIconResource(const wxString& name);
wxBitmap ProgramBitmapResource(const wxString& name);
