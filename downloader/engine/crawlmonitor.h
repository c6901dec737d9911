#pragma once

#include <atomic>
#include <cstdint>

#include "downloader/util/abortsignal.h"

// What both front ends read while a crawl runs and after it.
struct CrawlCounters
{
    int level = 0;
    std::int64_t pagesParsed = 0;
    std::int64_t filesSaved = 0;
    std::int64_t skipped = 0; // extension, size, already there, site rule, robots.txt
    std::int64_t failed = 0;  // transfer or HTTP error
    std::int64_t bytesSaved = 0;
};

// Shared by a front end and the crawl it starts: the abort flag that Stop raises first (read by
// every running transfer and by a worker waiting for a message box), the progress counters, and
// the end of the driver object. Owned by the front end, which keeps it alive until
// DriverGone() is true; the engine writes it from any thread.
class CrawlMonitor
{
public:
    enum class Skip { Extension, Size, AlreadyThere, SiteRule, Robots };

    // Called by the driver's constructor: a new crawl starts from zero.
    void Reset()
    {
        m_abort.Reset();
        m_driverGone = false;
        m_level = 0;
        m_pagesParsed = m_filesSaved = m_skipped = m_failed = m_bytesSaved = 0;
    }

    void RequestAbort() { m_abort.Raise(); }
    bool AbortRequested() const { return m_abort.Raised(); }
    const std::atomic<bool>& AbortFlag() const { return m_abort.Flag(); }
    const AbortSignal& Abort() const { return m_abort; } // for waits that Stop must end

    void SetLevel(int level) { m_level = level; }
    void AddPageParsed() { ++m_pagesParsed; }
    void AddFileSaved(std::int64_t bytes)
    {
        ++m_filesSaved;
        m_bytesSaved += bytes;
    }
    void AddSkipped(Skip) { ++m_skipped; }
    void AddFailed() { ++m_failed; }

    // The driver's destructor calls this as its last access to the monitor.
    void MarkDriverGone() { m_driverGone = true; }
    bool DriverGone() const { return m_driverGone; }

    CrawlCounters Snapshot() const
    {
        CrawlCounters c;
        c.level = m_level;
        c.pagesParsed = m_pagesParsed;
        c.filesSaved = m_filesSaved;
        c.skipped = m_skipped;
        c.failed = m_failed;
        c.bytesSaved = m_bytesSaved;
        return c;
    }

private:
    AbortSignal m_abort;
    std::atomic<bool> m_driverGone{true};
    std::atomic<int> m_level{0};
    std::atomic<std::int64_t> m_pagesParsed{0};
    std::atomic<std::int64_t> m_filesSaved{0};
    std::atomic<std::int64_t> m_skipped{0};
    std::atomic<std::int64_t> m_failed{0};
    std::atomic<std::int64_t> m_bytesSaved{0};
};
