#pragma once

#include <string>

#include <wx/string.h>

// File names on Linux are bytes; the converter reads and writes them as UTF-8 whatever the
// process locale is. A byte that is not valid UTF-8 gets a private-use character of its own, so
// every name found on disk converts back to the very same bytes.
std::string FsName(const wxString& path);
wxString FromFsName(const char* name);
