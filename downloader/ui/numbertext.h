#pragma once

#include <wx/string.h>

// Numbers as the windows read and show them.

// The integer at the start of text (leading white space and a sign allowed), or 0 when the text
// does not begin with one: "8080x" reads 8080, "abc" 0. Values beyond int are clamped to it.
int LeadingInt(const wxString& text);

// A depth or level count for display: the translated "None" for -1 (no limit), else the number.
wxString LimitText(int value);
