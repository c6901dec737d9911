#pragma once

#include "downloader/engine/skipreason.h"
#include "downloader/net/abortsignal.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

#include <wx/string.h>

// What both front ends read while a crawl runs and after it.
struct CrawlCounters
{
    int level = 0;
    std::int64_t pagesParsed = 0;
    std::int64_t filesSaved = 0;
    std::int64_t skipped = 0; // extension, size, already there, site rule, robots.txt, not http
    std::int64_t failed = 0;  // transfer or HTTP error
    std::int64_t retried = 0; // requests made again after a failure that may pass
    std::int64_t bytesSaved = 0;
    // Body bytes that have arrived so far, of pages and contents, whole or not: grows while a
    // long transfer runs.
    std::int64_t bytesReceived = 0;
};

// Shared by a crawl's threads: the abort signal that Stop raises first (read by every running
// transfer; it wakes a worker waiting to retry), the progress counters, and the error that
// ended the crawl early, if any. Owned by the Crawl, which outlives every thread that writes
// it; written from any thread.
class CrawlMonitor
{
public:
    // Before a crawl starts: it starts from zero.
    void Reset()
    {
        m_abort.Clear();
        m_level = 0;
        m_pagesParsed = m_filesSaved = m_skipped = m_failed = m_retried = m_bytesSaved = 0;
        m_bytesReceived = 0;
        for (std::atomic<std::int64_t>& skipped : m_skippedFor)
            skipped = 0;
        std::lock_guard<std::mutex> lock(m_failureMutex);
        m_failure.clear();
    }

    void RequestAbort() { m_abort.Raise(); }
    bool AbortRequested() const { return m_abort.Raised(); }
    const AbortSignal& Abort() const { return m_abort; }

    // An error that the crawl cannot go on after: the first reason is kept (deep copy, for
    // the user) and the crawl is aborted as by Stop. Any thread.
    void Fail(const wxString& reason)
    {
        {
            std::lock_guard<std::mutex> lock(m_failureMutex);
            if (m_failure.empty())
                m_failure = wxString(reason.wc_str());
        }
        RequestAbort();
    }
    wxString FailureReason() const
    {
        std::lock_guard<std::mutex> lock(m_failureMutex);
        return wxString(m_failure.wc_str());
    }

    void SetLevel(int level) { m_level = level; }
    void AddPageParsed() { ++m_pagesParsed; }
    void AddFileSaved(std::int64_t bytes)
    {
        ++m_filesSaved;
        m_bytesSaved += bytes;
    }
    void AddSkipped(SkipReason reason)
    {
        ++m_skippedFor[static_cast<int>(reason)];
        ++m_skipped;
    }
    // The URLs of the crawl skipped for `reason` so far.
    std::int64_t SkippedFor(SkipReason reason) const
    {
        return m_skippedFor[static_cast<int>(reason)];
    }
    void AddFailed() { ++m_failed; }
    void AddRetried() { ++m_retried; }
    // What the fetcher adds every body byte to as it arrives.
    std::atomic<std::int64_t>& BytesReceivedCounter() { return m_bytesReceived; }

    CrawlCounters Snapshot() const
    {
        CrawlCounters c;
        c.level = m_level;
        c.pagesParsed = m_pagesParsed;
        c.filesSaved = m_filesSaved;
        c.skipped = m_skipped;
        c.failed = m_failed;
        c.retried = m_retried;
        c.bytesSaved = m_bytesSaved;
        c.bytesReceived = m_bytesReceived;
        return c;
    }

private:
    AbortSignal m_abort;
    std::atomic<int> m_level{0};
    std::atomic<std::int64_t> m_pagesParsed{0};
    std::atomic<std::int64_t> m_filesSaved{0};
    std::atomic<std::int64_t> m_skipped{0};
    std::array<std::atomic<std::int64_t>, kSkipReasons> m_skippedFor{};
    std::atomic<std::int64_t> m_failed{0};
    std::atomic<std::int64_t> m_retried{0};
    std::atomic<std::int64_t> m_bytesSaved{0};
    std::atomic<std::int64_t> m_bytesReceived{0};
    mutable std::mutex m_failureMutex; // m_failure
    wxString m_failure;
};
