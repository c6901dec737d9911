/*
 * Tries `name` in the working folder, beside the executable, then in the folder
 * TAMVEXER_DATA_FROM_BIN names relative to it, and returns the first that exists.
 */
#include "converter/iconfile.h"

#include <wx/filename.h>
#include <wx/stdpaths.h>

wxString FindIconFile(const wxString& name)
{
    const wxString programFolder = wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath();
    const wxString candidates[] = {
        name,
        programFolder + "/" + name,
        programFolder + "/" TAMVEXER_DATA_FROM_BIN "/" + name,
    };
    for (const wxString& candidate : candidates)
        if (wxFileName::FileExists(candidate))
            return candidate;
    return wxString();
}
