#pragma once

#include <wx/string.h>

#include <string_view>

// Whether a link begins with a scheme other than http and https ("mailto:", "javascript:",
// "ftp://", "data:"). Such a link is a URL of its own that nothing resolves against the page,
// as browsers read it (a relative path whose first segment holds a colon is written "./a:b").
bool NamesOtherScheme(std::string_view link);
bool NamesOtherScheme(const wxString& link);

// Whether a link is an http or https URL with something after its scheme ("http://" alone is
// not), the scheme in any case.
bool IsAbsoluteLink(std::string_view link);
bool IsAbsoluteLink(const wxString& link);
