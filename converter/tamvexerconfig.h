#pragma once

#include <memory>

#include <wx/string.h>

class wxConfigBase;

// The converter's settings file: $XDG_CONFIG_HOME/Kestrow/Tamvexer.conf, or
// ~/.config/Kestrow/Tamvexer.conf when XDG_CONFIG_HOME is unset or not an absolute path.
wxString TamvexerConfigFile();

// The settings store of vendor "Kestrow" and application "Tamvexer" on that file (its folder is
// made when missing), falling back to /etc/xdg/Kestrow/Tamvexer.conf for a value the user's
// file lacks. A file that cannot be read or written only means defaults; nothing is shown.
std::unique_ptr<wxConfigBase> OpenTamvexerConfig();
