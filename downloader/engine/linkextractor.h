#pragma once

#include "downloader/engine/pagelinks.h"

#include <wx/arrstr.h>
#include <wx/string.h>

#include <string>

// Reads a fetched page and collects the URLs of its frames, links and images, resolved
// against the page's URL. Any thread: each call works on its own file and list.
class LinkExtractor
{
public:
    // The file's text in UTF-8 (a page that needs converting is converted under
    // DownContentThread::s_mutexNkf), or "" when it cannot be read; then "File Open Error!"
    // goes to the user through NotifyUserError, and the call returns once the message was
    // closed.
    static wxString GetTextFromFile(const wxString& path);

    // Each appends the resolved values of its kind of tag to *list, without emptying it, in
    // the order of the page, and returns how many it appended. A value that cannot be
    // resolved appends "".
    static int GetFrameSrcArray(wxString pageURL, wxString text, wxArrayString* list);
    static int GetAHrefArray(wxString pageURL, wxString text, wxArrayString* list);
    static int GetImageSrcArray(wxString pageURL, wxString text, wxArrayString* list);

    // Empties *list, then appends the frame sources, the link targets and, with
    // downThumbImage, the image sources of the page in `file`; then, in the page's order, the
    // sources of its iframes and, with downThumbImage, its embedded contents: every candidate
    // of a srcset (img, source), the src of source, video, audio, embed and track, a video's
    // poster and an object's data. Returns the size of the list.
    static int GetContentURLsFromSrcFile(wxString pageURL, wxString file, wxArrayString* list,
                                         bool downThumbImage);

    // The same for a page's fetched bytes, as they came (any encoding the converter knows).
    // The whole page is read up to its first NUL, however much it grows in UTF-8, and the list
    // depends on the bytes and the page's URL only.
    static int GetContentURLsFromSrcBytes(const wxString& pageURL, const std::string& bytes,
                                          wxArrayString* list, bool downThumbImage);
    // The same list, replacing *links, in UTF-8.
    static void ReadContentLinks(const wxString& pageURL, const std::string& bytes,
                                 bool downThumbImage, PageLinks* links);
};
