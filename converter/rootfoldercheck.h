#pragma once

#include <wx/string.h>

// Why a root folder text cannot be converted, in the order the checks run.
enum class RootFolderProblem {
    None,
    Empty,               // nothing but blanks
    WindowsSystemFolder, // one of the four Windows system folder names, in any case
    SystemFolder,        // "/" or a top-level system folder such as "/usr"
    HomeFolder,          // the user's home folder itself
    Missing,             // names no existing folder
};

// Checks `text` with its blanks trimmed. System and home folders are compared after the path
// is made absolute and normalised (doubled and trailing "/", ".", "..", symbolic links), so
// "/usr/.", "//" and a link to `home` are refused too.
RootFolderProblem CheckRootFolder(const wxString& text, const wxString& home);

// Whether `path` names an existing folder (or a link to one).
bool IsExistingFolder(const wxString& path);

// `path` made absolute and normalised as above; symbolic links are resolved when the path
// exists, otherwise "." and ".." are resolved by their names alone.
wxString NormalisedFolderPath(const wxString& path);
