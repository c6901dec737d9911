#pragma once

#include <wx/string.h>

class wxEvtHandler;
class CrawlMonitor;

// Every setting of one crawl. The front end fills it; the crawl driver copies it and owns the
// copy; page workers read the driver's copy and never write it. Workers that need one of its
// strings for long take a copy: wxString caches conversions, so two threads must not call
// converting members on the same object.
struct downloadThreadParam
{
    wxEvtHandler* evtHandler = nullptr; // receiver of the progress events; not owned; may be null
    wxString topPageURL;                // start URL or URL pattern
    bool downThumbImage = true;         // follow image sources too
    bool skipAnotherSite = true;        // same-site rule
    int stackDeeps = 3;                 // deepest level fetched; -1 = no limit
    int threadCounts = 5;               // most page workers alive at once
    wxString rootDir;                   // save directory
    wxString ext;                       // extension list, comma separated
    bool useProxy = false;
    wxString proxyServer;
    int proxyPort = 0;
    bool sitePermit = false;
    bool siteProhibit = false;
    wxString sitePermitList;   // one host a line
    wxString siteProhibitList; // one host a line
    bool fileSizeUpper = false;
    bool fileSizeLower = false;
    int lowerSize = 0;
    int upperSize = 0;
    int hierarchicalNum = -1; // URL levels that become folders; -1 = no limit

    // Abort flag and progress counters shared with the front end. Not owned; may be null. Like
    // evtHandler it must outlive the crawl driver object (see CrawlMonitor).
    CrawlMonitor* monitor = nullptr;
};
