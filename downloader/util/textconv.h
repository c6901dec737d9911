#pragma once

#include <wx/string.h>

#include <cstddef>
#include <string>

// The conversions a crawl makes for every URL, row and file name: the same results as wx's
// own, without their buffers and passes for the usual all-ASCII text.

// text.utf8_str() as bytes.
std::string Utf8Of(const wxString& text);

// wxString::FromUTF8(utf8, length): "" for bytes that are not UTF-8.
wxString FromUtf8(const char* utf8, std::size_t length);

// path.fn_str() as bytes: the name the file system is given.
std::string NativePathOf(const wxString& path);
