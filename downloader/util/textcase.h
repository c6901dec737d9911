#pragma once

#include <wx/string.h>

// Whether text starts with lowerPrefix, a lower-case ASCII text, in any case. The text is
// compared in place, without a lowered copy.
bool StartsWithNoCase(const wxString& text, const wchar_t* lowerPrefix);
