#pragma once

#include <wx/string.h>

#include <atomic>
#include <string>

// The header request and the body request of one URL over libcurl. Any number of threads may
// fetch at once, each with a Downloader of its own. Only http and https are fetched, also
// after redirects (at most 3).
class Downloader
{
public:
    // The request and its answer. The caller keeps it and what its pointers point to alive
    // for the duration of a call.
    struct downloadParam
    {
        wxString* url = nullptr;         // in/out: replaced by the final URL after redirects
        bool* isText = nullptr;          // out: the content type is text/*
        wxString saveFile;               // in: file that receives the body
        std::string* body = nullptr;     // in: when set, receives the body instead of saveFile
        wxString referer;                // in: empty sends none
        wxString proxy;                  // in: empty connects directly
        long port = 0;                   // in: proxy port
        double contentLength = -1;       // out: declared length; -1 when none
        wxString* contentType = nullptr; // out: empty when none
        const std::atomic<bool>* abortFlag = nullptr; // in: a raised flag ends the transfer soon
    };

    virtual ~Downloader();

    // Process-wide set-up and clean-up of libcurl: once from the main thread, before the first
    // and after the last request. GlobalCleanup also closes the idle connections.
    static void GlobalInit();
    static void GlobalCleanup();

    // Stalled-transfer bounds for every later request (defaults 30 s connect; abort when under
    // 1 byte/s for 60 s). Tests shorten them.
    static void SetTimeouts(long connectSeconds, long lowSpeedSeconds);

    // A HEAD request. True when it completed with final status 200; then isText,
    // contentLength and contentType are set. The url is replaced whenever a redirect was
    // followed and the transfer completed.
    bool HeaderDownload(downloadParam* param);

    // A GET request writing the body into saveFile (created or truncated), or into *body when
    // set. False when the file cannot be created (nothing is requested), on a transfer error,
    // an abort, or an HTTP status of 400 or more; what was received is then not to be used.
    bool BodyDownload(downloadParam* param);
};
