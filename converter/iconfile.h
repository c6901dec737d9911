#pragma once

#include <wx/string.h>

// The first existing file `name` in the working folder, beside the running program, or in the
// program's installed data folder; empty when there is none.
wxString FindIconFile(const wxString& name);
