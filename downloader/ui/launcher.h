#pragma once

#include <wx/string.h>

// Starting other programs for the main window. Every launch passes its arguments as a list,
// never through a shell, and does not wait. A launch that fails is silent: the result is false
// and nothing is logged or shown.

// Starts program (a path, or a name looked up on PATH) with one argument.
bool LaunchWithArgument(const wxString& program, const wxString& argument);

// The desktop's file manager on folder (xdg-open).
bool OpenFolderInFileManager(const wxString& folder);
// The desktop's application for file (xdg-open); false for an empty name.
bool OpenWithDefaultApplication(const wxString& file);

// The companion tool: "Tamvexer" in programDir when it is there, else the one on PATH.
wxString TamvexerProgram(const wxString& programDir);
bool LaunchTamvexer(const wxString& rootFolder);

// The project's manual page: "manual.html" in programDir (a build tree), else
// programDir/../share/doc/tarvine/manual.html (an installed tree); empty when neither exists.
wxString ManualPagePath(const wxString& programDir);
// Opens the manual in the default browser.
bool OpenManual();

// The folder of the running program.
wxString ProgramDir();
