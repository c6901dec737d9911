#pragma once

#include <string>

#include <wx/string.h>

// File names on Linux are bytes, and the converter takes them byte for byte, whatever the
// process locale is. Valid UTF-8 (RFC 3629: shortest forms, no surrogates, at most U+10FFFF) is
// read as its characters; every other byte b becomes the lone surrogate U+DC00 + b, which no
// valid UTF-8 can give. So FsName(FromFsName(bytes)) == bytes for every name, and a byte that is
// not UTF-8 is never read as "/" or "%" (it is never ASCII).
std::string FsName(const wxString& path);
wxString FromFsName(const char* name);

// `path` as text to show: each byte that was not UTF-8 shows as U+FFFD.
wxString ShownName(const wxString& path);
