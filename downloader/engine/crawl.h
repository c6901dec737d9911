#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include <wx/string.h>

#include "downloader/engine/crawlmonitor.h"
#include "downloader/engine/crawlobserver.h"
#include "downloader/engine/downloadthreadparam.h"
#include "downloader/store/recordedcrawl.h"

class DownloadThread;

// How a crawl ended, or that it has not.
enum class CrawlEnd {
    Idle,       // never started
    Running,    // started and not yet ended
    Completed,  // ran to its end (ID_DOWNLOAD_COMPLETE was posted)
    Stopped,    // Stop ended it
    NotStarted, // could not start; Reason() says why
    Failed,     // ended early by an error; Reason() says why
};

// One crawl: the front door of the engine for the window, tarvine-crawl and the tests. Start
// runs the crawl driver (DownloadThread) on its thread; Stop runs the whole stop sequence; the
// crawl has ended once every thread it started is gone, which Wait blocks for and the observer
// is told of. Nothing else starts or stops crawl threads.
//
// Threads: Start, Stop, Wait and the destructor are called by the owner's thread; Ended, End,
// Reason and Counters by any thread. The crawl's own thread (the "ending" thread) runs the
// driver's stop request after Stop, joins the driver and tells the observer. One crawl at a
// time runs in a process (the worker registry is process-wide): start the next only after the
// last one has ended.
class Crawl
{
public:
    Crawl() = default;
    // Stops a running crawl and waits for its end.
    ~Crawl();
    Crawl(const Crawl&) = delete;
    Crawl& operator=(const Crawl&) = delete;

    // Starts a crawl of `job`, whose evtHandler receives the progress events; the monitor of
    // the job is replaced by this crawl's. `observer` (may be null) and the job's evtHandler
    // must outlive the crawl's end. False when the crawl could not start (End() is then
    // NotStarted, with the reason) or the previous one has not ended yet; the observer is
    // told nothing then.
    bool Start(const downloadThreadParam& job, CrawlObserver* observer = nullptr);

    // The stop sequence, at once and without blocking: the abort flag (running transfers end
    // within moments, no worker starts), then, on the crawl's own thread, the driver's stop
    // request, which waits for the running workers. Harmless when the crawl has ended or never
    // started.
    void Stop();

    // Blocks until the crawl has ended and its observer was told (at once when it is not
    // running), and joins the crawl's last thread.
    void Wait();

    // The end state is known: the driver and its workers are gone, the store closed.
    bool Ended() const;
    CrawlEnd End() const;
    wxString Reason() const; // why it could not start or failed; empty otherwise
    // What the start did that the user should know (a damaged store was replaced); empty when
    // nothing.
    wxString Notice() const;

    CrawlCounters Counters() const { return m_monitor.Snapshot(); }

    // Once the crawl has ended (not before, and not for one that did not start): what its store
    // records of the crawl as a whole, over every run that carried it on. False when the store
    // could not be read after the crawl.
    bool Record(CrawlRecordTotals* totals) const;

private:
    void RunEnding(DownloadThread* driver, CrawlObserver* observer);
    void JoinEndingThread();
    void SetEnd(CrawlEnd end, const wxString& reason);

    CrawlMonitor m_monitor; // shared with the driver and its workers until the end
    std::thread m_ending;   // joins the driver; owner's thread only

    mutable std::mutex m_mutex; // everything below
    // Signalled when Stop is asked for (to the ending thread), when the driver's body has
    // returned (to the ending thread), and when the crawl has ended (to Wait).
    std::condition_variable m_changed;
    bool m_stopAsked = false;
    bool m_driverReturned = false;
    bool m_observerTold = true; // false from Start until the ending thread told the observer
    CrawlEnd m_end = CrawlEnd::Idle;
    wxString m_reason;
    wxString m_notice;
    bool m_recordRead = false;
    CrawlRecordTotals m_record;
};
