#pragma once

#include <cstdint>

#include <wx/arrstr.h>
#include <wx/string.h>

class wxEvtHandler;
class CrawlConnection;
class CrawlMonitor;
class CrawlObserver;
class OutcomeRecorder;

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

    // With the same-site rule: another host's link is asked too when its path ends in a listed
    // extension, for its content only (a page there is never read).
    bool anyHostContents = false;

    // A content whose bytes a content saved earlier in the crawl has already: kept as its own
    // file, made a hard link to the first (a copy where links cannot be made), or not kept.
    enum class Duplicates { Keep, Link, Skip };
    Duplicates duplicates = Duplicates::Keep;
    // A picture narrower or lower than this, in pixels, is cut once its header has arrived;
    // 0: no bound on that side.
    int minImageWidth = 0;
    int minImageHeight = 0;
    // Of each srcset (img, source, a data- attribute's, a preload's imagesrcset) every
    // candidate is fetched, or only the largest (see LinkReading).
    enum class Srcset { All, Largest };
    Srcset srcset = Srcset::All;

    // How the crawl meets real servers. At these defaults a server that behaves sees the same
    // requests as without them.
    int tries = 3;           // attempts of one request in all; 1 = no retry
    double waitSeconds = 0;  // least time between the starts of two requests to one host
    bool obeyRobots = false; // leave what the host's robots.txt forbids
    wxString userAgent;      // empty: the default agent
    wxString cookiesFile;    // Netscape cookies.txt preloaded into the crawl's jar; empty: none
    wxString caFile;         // PEM certificates trusted besides the system's; empty: none
    bool checkCertificate = true; // verify the server's certificate and name
    wxArrayString headers;        // further "Name: value" request lines
    std::int64_t rateLimit = 0;   // bytes a second that all transfers share; 0: no limit
    // The start host's sitemaps (its robots.txt's Sitemap lines and /sitemap.xml) are read, and
    // their URLs entered at level 1.
    bool readSitemaps = false;
    // Every URL asked for its headers first; false: a URL whose body will likely be kept is
    // asked with one GET, its headers deciding as the header answer's would.
    bool headFirst = true;

    // How the crawl begins: afresh, its store's tables rebuilt; or carrying on the crawl that
    // the working directory's store records (all its URLs without an outcome; or, for
    // RetryFailed, also those whose last outcome was a failure). A crawl carried on takes the
    // settings stored with it in place of these (see jobsettings.h).
    enum class Start { Fresh, Continue, RetryFailed };
    Start start = Start::Fresh;

    // Nice levels the crawl's threads run below the thread that starts it. The window gives
    // some, so that its own thread (and the display's) comes first for a processor.
    int lowerPriority = 0;

    // Abort flag and progress counters shared with the front end. Not owned; may be null. Like
    // evtHandler it must outlive the crawl driver object (see CrawlMonitor).
    CrawlMonitor* monitor = nullptr;
    // Told each URL's outcome and the crawl's end; set by the Crawl. Not owned; may be null.
    CrawlObserver* observer = nullptr;

    // Set by the crawl driver on its own copy for its workers; owned by the driver.
    CrawlConnection* connection = nullptr;
    OutcomeRecorder* outcomes = nullptr;
    // For a crawl carried on: when the crawl began (FileStampNow), 0 for a fresh one. A
    // content found at its place, changed since then, was put there by the crawl before its
    // outcome was recorded.
    std::int64_t carriedOnSince = 0;
    // Where the bodies of contents are fetched and kept bytes wait (keptparts.h).
    wxString partsFolder;
};
