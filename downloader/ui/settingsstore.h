#pragma once

#include <memory>
#include <wx/string.h>

class wxFileConfig;

// The downloader's settings file: $XDG_CONFIG_HOME/Kestrow/TarvineDownloader.conf, or
// ~/.config/Kestrow/TarvineDownloader.conf when XDG_CONFIG_HOME is unset or not absolute.
wxString SettingsFilePath();

// Opens the settings file for reading and writing, creating its folder when missing; a file that
// cannot be read counts as empty. Values come back exactly as written: nothing in them is taken
// for an environment variable. Flush and the destructor log when the file cannot be written, so
// callers that must stay silent wrap them in wxLogNull.
std::unique_ptr<wxFileConfig> OpenSettingsStore();

// The extension list of a first run, and the one that "&Init" puts back.
wxString DefaultExtList();

// The save directory of a first run: the home folder + "/TarvineDownloader".
wxString DefaultRootDir();
