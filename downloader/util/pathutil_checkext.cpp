#include "downloader/util/pathutil.h"

// A file name's extension, as the extension rule reads it: no query, and nothing that could
// be part of a path, an escape or a fragment.
bool PathUtil::CheckExt(wxString url, const wxArrayString* extList)
{
    if (extList == nullptr || url.Contains("?"))
        return false;
    const wxString ext = url.AfterLast('.').Lower();
    if (ext.find_first_of("/?%()#") != wxString::npos)
        return false;
    return extList->Index(ext, true) != wxNOT_FOUND;
}
