#pragma once

#include "downloader/engine/downloadthreadparam.h"
#include "downloader/engine/pagelinks.h"

#include <wx/arrstr.h>
#include <wx/string.h>

#include <string>

// What of a page is read beyond its frames and links, as the job says.
struct LinkReading
{
    // The job's downThumbImage: image sources, embedded contents and the pictures that social
    // and preload tags and data- attributes name.
    bool embedded = true;
    // A data- attribute's value (a URL, or a srcset when it reads as one: several candidates,
    // or one with a descriptor, every descriptor a width, density or height) counts only for
    // a URL whose path ends in one of these (lower case, as SiteFilter keeps them; the rule of
    // PathUtil::CheckExt). Null: data- attributes are not read.
    const wxArrayString* lazyExtensions = nullptr;
    // Every candidate of a srcset, or only its largest: the largest width, else the largest
    // density, a candidate without a descriptor counting as 1x; the first of equals.
    downloadThreadParam::Srcset srcset = downloadThreadParam::Srcset::All;
};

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
    // poster and an object's data, and its CSS: the href of each <link> whose rel holds
    // stylesheet and the @import targets of each <style> element; then, with downThumbImage,
    // the pictures of social and preload tags in the page's order. Returns the size of the
    // list. Given `reading` in place of downThumbImage, the URLs of data- attributes follow
    // when it names extensions, srcsets give what it says, and among the embedded contents
    // come, in the page's order, the pictures that style attributes and <style> elements name
    // (url() values, image-set() strings) whose path ends in one of those extensions.
    static int GetContentURLsFromSrcFile(wxString pageURL, wxString file, wxArrayString* list,
                                         bool downThumbImage);
    static int GetContentURLsFromSrcFile(const wxString& pageURL, const wxString& file,
                                         wxArrayString* list, const LinkReading& reading);

    // The same for a page's fetched bytes, as they came (any encoding the converter knows).
    // The whole page is read up to its first NUL, however much it grows in UTF-8, and the list
    // depends on the bytes, the page's URL and what is read only.
    static int GetContentURLsFromSrcBytes(const wxString& pageURL, const std::string& bytes,
                                          wxArrayString* list, bool downThumbImage);
    static int GetContentURLsFromSrcBytes(const wxString& pageURL, const std::string& bytes,
                                          wxArrayString* list, const LinkReading& reading);
    // The same list, replacing *links, in UTF-8. Returns how many <script> start tags the page
    // holds.
    static int ReadContentLinks(const wxString& pageURL, const std::string& bytes,
                                const LinkReading& reading, PageLinks* links);
};
