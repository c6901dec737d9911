#pragma once

#include "downloader/net/fetcherror.h"

#include <wx/string.h>

#include <atomic>
#include <cstdint>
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
        std::atomic<std::int64_t>* bytesReceived = nullptr; // in: body bytes are added as they come
        // in, body request: a body declared or arriving longer ends as TooLarge; -1: no bound
        std::int64_t maxBytes = -1;
        // in, body request: the length the header answer declared, which the body must have
        // exactly (fewer bytes are Incomplete, more TooLarge) unless the body request is
        // redirected elsewhere; -1: any length
        std::int64_t expectedBytes = -1;
        FetchError error; // out: why the last request failed; kind None after a success
    };

    // A body read into memory (a page) ends as TooLarge past this many bytes.
    static constexpr std::int64_t kMaxBodyInMemory = std::int64_t{64} << 20;

    virtual ~Downloader();

    // Process-wide set-up and clean-up of libcurl: once from the main thread, before the first
    // and after the last request. GlobalCleanup also closes the idle connections.
    static void GlobalInit();
    static void GlobalCleanup();

    // Stalled-transfer bounds for every later request (defaults 30 s to connect; a Timeout when
    // less than 1 KiB moves in 60 s). Tests shorten them.
    static void SetTimeouts(long connectSeconds, long lowSpeedSeconds);

    // A HEAD request. True when it completed with final status 200 and one declared length at
    // most; then isText, contentLength and contentType are set. The url is replaced whenever a
    // redirect was followed and the transfer completed. Else false with the reason in error.
    bool HeaderDownload(downloadParam* param);

    // A GET request writing the body into saveFile (created or truncated), or into *body when
    // set. True only for a 200 answer whose body arrived whole: as long as it declared, and
    // within maxBytes, expectedBytes and (for *body) kMaxBodyInMemory. A transfer past a bound
    // stops there. The url is replaced as by HeaderDownload. Else false with the reason in
    // error, and the file or *body holds nothing or a part, never to be used. Nothing is
    // requested when saveFile cannot be created.
    bool BodyDownload(downloadParam* param);
};
