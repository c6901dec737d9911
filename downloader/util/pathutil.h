#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

#include <atomic>

// Static URL and local path operations. All may be called from any thread.
class PathUtil
{
public:
    // The absolute URL of a link found on the page `base`; empty when the link is skipped
    // (empty link, fragment-only link, base that is not http or https).
    static wxString GetAbsolutePath(const wxString& base, const wxString& link);

    // Joins two local path parts with "/" (none added when `first` already ends in one).
    static wxString PathCombine(const wxString& first, const wxString& second);

    // The relative local path that mirrors an http or https URL (scheme dropped, host first):
    // the first `hierarchicalNum` slashes become folders (all of them when negative), later
    // ones and unsafe characters become percent escapes, "." and ".." components are dropped.
    // Empty for any other URL.
    static wxString URL2Path(const wxString& url, int hierarchicalNum);

    // The next of the 255 temporary-name IDs "0000".."00FE", round and round.
    static wxString CreateRandomID();

    // Full path "<private temp folder>/<3 chars of prefix><ID>.tmp", reserved for the caller
    // until ReleaseTempFileName(path); never handed out or deleted while reserved. The file is
    // not created. Empty when no private folder could be made or no name is free.
    static wxString CreateTempFileName(const wxString& prefix);
    static void ReleaseTempFileName(const wxString& path);

    // The process's private folder for temporary files (mode 0700, inside a per-user folder of
    // $TMPDIR or /tmp), made on first use and removed with its contents when the program ends.
    // Empty when it cannot be made safely.
    static wxString TempFolder();

    // Whether the URL's file extension is in the list.
    static bool CheckExt(wxString url, const wxArrayString* extList);

private:
    static std::atomic<int> m_random_index; // next ID, 0..254, shared by all threads
};
