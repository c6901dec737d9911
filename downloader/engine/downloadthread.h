#pragma once

#include <functional>
#include <memory>

#include <wx/arrstr.h>
#include <wx/string.h>
#include <wx/thread.h>

#include "downloader/engine/downloadthreadparam.h"
#include "downloader/engine/outcomerecorder.h"
#include "downloader/net/crawlconnection.h"
#include "downloader/net/headrefusals.h"

class CrawlMonitor;
class DbAccessor;
class DownContentThread;
class WorkerPool;
class wxEvtHandler;

// The crawl driver: runs one crawl job on a thread of its own. It expands the top-page URL
// into the start URLs, enters them at level 0, and then works level by level: one page worker
// (DownContentThread) per URL of the level, at most the job's thread count alive at once (each
// built and run by one of a WorkerPool's as many threads), the next level read from the store
// once every worker of the level has ended. It ends when a level is empty, the depth is
// reached, or the crawl is stopped; a crawl that was not stopped posts ID_DOWNLOAD_COMPLETE
// from OnExit.
//
// A joinable thread, owned by the Crawl (engine/crawl.h) that builds, runs, stops, joins and
// deletes it: a crawl has ended only when its threads are gone, which a detached thread that
// deletes itself cannot show. Front ends use Crawl, never this class.
class DownloadThread : public wxThread
{
public:
    // On the owner's thread. Copies the job (with its monitor and receiver pointers) and opens
    // the crawl's store: a fresh crawl's wipes its tables and stores the job's settings; a
    // crawl carried on takes the stored settings in place of the job's. `bodyReturned` (may be
    // empty) is called on the driver's thread as the last act of OnExit.
    explicit DownloadThread(const downloadThreadParam* param,
                            std::function<void()> bodyReturned = {});
    // By the owner, after the thread was joined (or never run). Frees the job copy and the
    // store.
    ~DownloadThread() override;

    // False (with the reason in *why, for the user) when the store could not be created or
    // another crawl uses it, or the job's cookies or certificate file cannot be used: the
    // driver must then not be run but deleted.
    bool StoreReady(wxString* why) const;
    // What opening the store did that the user should know (a damaged store was replaced, the
    // stored settings differ from the given ones); empty when nothing.
    wxString StoreNotice() const;

    // The stop request: takes s_mutexStopFlag, waits until no page worker is alive, sets the
    // stop flag. Blocks the calling thread meanwhile; the driver then ends by itself without
    // the completion event. Any thread but the driver's, while the object exists.
    void Exit();

    // After the thread was joined: whether OnExit posted the completion event.
    bool Completed() const { return m_completed; }

    // Guards m_stopFlag; held while each worker is built and by Exit while it waits for the
    // workers.
    static wxMutex s_mutexStopFlag;

protected:
    ExitCode Entry() override;
    void OnExit() override;

private:
    // Runs the level's URLs in rounds: the first round *urls, each further round the URLs its
    // round before entered at the level itself (those a style sheet names). False when the
    // crawl was stopped or the store failed.
    bool RunLevel(wxArrayString* urls, wxArrayString* parents, int level, WorkerPool* pool);
    // Runs one worker per URL of a round on the pool, whose threads are the job's thread
    // count. False when the crawl was stopped (no further worker started).
    bool DispatchRound(const wxArrayString& urls, const wxArrayString& parents, int level,
                       int round, WorkerPool* pool);
    // One URL's worker, on a pool thread. False when the crawl was stopped instead.
    bool RunWorker(const wxString& url, int level, const wxString& parent, int round);
    // The start URLs, expanded and entered at level 0; false when the crawl was stopped or
    // the store failed meanwhile.
    bool EnterStartURLs(wxArrayString* urls);
    // The URLs of `level` to run: all of them, or for a crawl carried on those still pending.
    void SelectLevel(int level, wxArrayString* urls, wxArrayString* parents);
    bool CarriedOn() const;
    // A fresh crawl stores the job's settings; one carried on takes the stored ones.
    void TakeStoredJob();
    bool StopRequestedLocked() const;
    bool Aborted() const;
    void Fail(const wxString& reason);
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
    std::function<void()> m_bodyReturned;
    bool m_completed = false;    // written by OnExit, read after the join
    HeadRefusals m_headRefusals; // shared with every worker; outlives them all
    // The crawl's cookie jar, pace and robots.txt, reached through m_param; outlives the workers
    std::unique_ptr<CrawlConnection> m_connection;
    // Each URL's outcome into m_db and to the job's observer; reached through m_param
    std::unique_ptr<OutcomeRecorder> m_outcomes;
    wxString m_settingsNotice; // the stored settings differ from the given ones
};
