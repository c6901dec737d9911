#pragma once

#include <wx/string.h>

// The converted full path of `path`, a file that the walk found below `root` (so `path` is
// root + "/" + tail). A pure function of its three arguments.
//
// The tail's level marks ("/", and "%2f" and "%5c" in any letter case) are read left to right
// and split it into components. Each mark within the depth ends a folder: the first `depth`
// folders (all of them for a negative depth) stay folders, and every later mark is folded into
// the file's name as "%5c". A component that is empty, "." or ".." names no folder: it is
// dropped and uses up no level. What is left after the last folder is the file's name.
//
// Promises, whatever the input:
// - Below the root the result has no empty, "." or ".." component, so nothing it names lies
//   outside the root; only its last component can be empty.
// - A result that ends in a separator (after the root) names no file: the tail ended in a level
//   mark or a dot component. Such a file is to stay where it is.
// - At most `depth` folders lie between the root and the name (any number for a negative depth).
// - Idempotent at the same depth: ConvertFolderPath(root, depth, result) == result, so a second
//   run with the same depth changes nothing.
// - Characters other than the level marks are copied as they are, in order.
wxString ConvertFolderPath(const wxString& root, int depth, const wxString& path);
