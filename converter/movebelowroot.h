#pragma once

#include <wx/string.h>

// Moves the file root/from to root/to. `from` and `to` are relative paths with "/" between
// their components (empty components are skipped). The folders of root/to are made when
// missing (mode 0777 before the umask). Below the root no symbolic link is followed, and
// nothing that exists at root/to is ever replaced: the check and the move are one step.
// A path that ends in "/" names no file, and a "." or ".." component is refused: both leave
// the file where it is. Returns false when the file stayed where it was.
bool MoveFileBelowRoot(const wxString& root, const wxString& from, const wxString& to);
