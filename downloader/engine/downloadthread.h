#pragma once

#include <functional>
#include <memory>

#include <wx/arrstr.h>
#include <wx/string.h>
#include <wx/thread.h>

#include "downloader/engine/downloadthreadparam.h"
#include "downloader/net/crawlconnection.h"

class CrawlMonitor;
class DbAccessor;
class DownContentThread;
class WorkerPool;
class wxEvtHandler;

// The crawl driver: runs one crawl job on a detached thread of its own. It expands the
// top-page URL into the start URLs, enters them at level 0, and then works level by level:
// one page worker (DownContentThread) per URL of the level, at most the job's thread count
// alive at once (each built and run by one of a WorkerPool's as many threads), the next level
// read from the store once every worker of the level has ended.
// It ends when a level is empty, the depth is reached, or the crawl is stopped; a crawl that
// was not stopped posts ID_DOWNLOAD_COMPLETE from OnExit.
//
// How a front end uses it (all on the front end's main thread unless said otherwise):
//   1. monitor and receiver ready; the job's `monitor` and `evtHandler` point at them.
//   2. auto* driver = new DownloadThread(&job);   // copies the job, Reset()s the monitor,
//                                                   // opens the store "tarvine.tvn"
//   3. if (!driver->StoreReady(&why)) { delete driver; tell the user `why`; }   // no crawl
//      else driver->Create() and driver->Run() (on failure: delete driver).
//   4. From Run on the toolkit owns the driver and deletes it when the crawl has ended: the
//      front end never deletes it and never calls its members again. To stop it, call the
//      static StopCrawl, never Exit through a kept pointer (the driver may be gone already).
//   5. Events reach the receiver from crawl threads until the end. The crawl is over, and the
//      job's monitor and receiver may go, once monitor->DriverGone() is true (set by the
//      destructor as its last access to the monitor). No worker is alive by then
//      (GetCount() == 0). A console program waits for both before any wx clean-up.
//   6. A stop that comes while the driver is already ending may still be followed by
//      ID_DOWNLOAD_COMPLETE (the driver had finished before the stop); a front end that asked
//      for the stop reports the stop.
// Only one crawl runs at a time in a process: a new driver is built only after the previous
// one is gone.
class DownloadThread : public wxThread
{
public:
    // On the front end's thread. Copies the job (with its monitor and receiver pointers),
    // resets the monitor and creates the crawl's store, which wipes its table.
    explicit DownloadThread(const downloadThreadParam* param);
    // Run by the toolkit on the driver's thread after OnExit (or by the front end when the
    // driver was never run). Frees the job copy and the store, then marks the monitor.
    ~DownloadThread() override;

    // False (with the reason in *why, for the user) when the store could not be created or
    // another crawl uses it, or the job's cookies or certificate file cannot be used: the
    // driver must then not be run but deleted.
    bool StoreReady(wxString* why) const;

    // The stop request: takes s_mutexStopFlag, waits until no page worker is alive, sets the
    // stop flag. Blocks the calling thread meanwhile; the driver then ends by itself without
    // the completion event. Only valid while the driver object exists: front ends use
    // StopCrawl instead.
    void Exit();

    // The whole stop sequence for a front end, safe at any time, also when the driver has
    // already ended or never existed: raises the monitor's abort flag (running transfers end
    // within a couple of seconds, no new worker fetches anything), calls releaseWaitingWorker
    // (a worker waiting for a message box must return), then, if a driver is still live, runs
    // its Exit under s_mutexStopFlag. Blocks until no worker runs. Call it from a thread that
    // may block (not a crawl thread; the window calls it off its main thread), with the job's
    // monitor, which must outlive the call.
    static void StopCrawl(CrawlMonitor* monitor,
                          const std::function<void()>& releaseWaitingWorker = {});

    // Guards m_stopFlag and the live-driver pointer; held while each worker is built and by
    // Exit while it waits for the workers.
    static wxMutex s_mutexStopFlag;

protected:
    ExitCode Entry() override;
    void OnExit() override;

private:
    // Runs one worker per URL of the level on the pool, whose threads are the job's thread
    // count. False when the crawl was stopped (no further worker started).
    bool DispatchLevel(const wxArrayString& urls, const wxArrayString& parents, int level,
                       WorkerPool* pool);
    // One URL's worker, on a pool thread. False when the crawl was stopped instead.
    bool RunWorker(const wxString& url, int level, const wxString& parent);
    // The Exit body; s_mutexStopFlag is held by the caller.
    void ExitLocked();
    bool StopRequestedLocked() const;
    void PostEvent(int id, const wxString& text, int value);

    bool m_stopFlag = false;                      // guarded by s_mutexStopFlag
    std::unique_ptr<downloadThreadParam> m_param; // read by every worker; outlives them all
    wxEvtHandler* m_evtHandler;                   // receiver of the completion event
    CrawlMonitor* m_monitor;                      // may be null; outlives this object
    wxString m_topPageURL;
    int m_stackDeeps;
    int m_threadCounts;
    wxString m_rootDir;
    std::unique_ptr<DbAccessor> m_db; // shared with every worker; outlives them all
    // The crawl's cookie jar, pace and robots.txt, reached through m_param; outlives the workers
    std::unique_ptr<CrawlConnection> m_connection;

    // The driver object that exists, for StopCrawl; guarded by s_mutexStopFlag.
    static DownloadThread* s_liveDriver;
};
