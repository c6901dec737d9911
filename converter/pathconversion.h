#pragma once

#include <wx/string.h>

// The converted full path of `path`, a file that the walk found below `root` (so `path` is
// root + "/" + tail). The tail's level marks ("/", and "%2f" and "%5c" in any letter case) are
// read left to right: the first `depth` of them become "/", every later one becomes "%5c"; a
// negative depth turns them all into "/". The "." and ".." components this would produce are
// dropped, so the result always lies below the root. Returns root + "/" + converted tail.
wxString ConvertFolderPath(const wxString& root, int depth, const wxString& path);
