#include "downloader/engine/downloadthread.h"

#include "downloader/engine/crawlevents.h"
#include "downloader/engine/connectionsettings.h"
#include "downloader/engine/crawlmonitor.h"
#include "downloader/engine/downcontentthread.h"
#include "downloader/engine/toppageurl.h"
#include "downloader/engine/workerpool.h"
#include "downloader/store/dbaccessor.h"

#include <optional>

namespace {

// How long the store's changes may wait to be committed together. Readers of the file see a
// crawl's rows that much later; each level's select and the end of the crawl commit at once.
constexpr int kStoreCommitDelayMs = 250;

} // namespace

wxMutex DownloadThread::s_mutexStopFlag;
DownloadThread* DownloadThread::s_liveDriver = nullptr;

DownloadThread::DownloadThread(const downloadThreadParam* param)
    : wxThread(wxTHREAD_DETACHED), m_param(new downloadThreadParam(*param)),
      m_evtHandler(param->evtHandler), m_monitor(param->monitor), m_topPageURL(param->topPageURL),
      m_stackDeeps(param->stackDeeps), m_threadCounts(param->threadCounts),
      m_rootDir(param->rootDir)
{
    if (m_monitor != nullptr)
        m_monitor->Reset();
    m_connection = MakeCrawlConnection(*m_param);
    m_param->connection = m_connection.get();
    m_db.reset(new DbAccessor);
    m_db->SetCommitDelay(kStoreCommitDelayMs);
    wxMutexLocker lock(s_mutexStopFlag);
    s_liveDriver = this;
}

DownloadThread::~DownloadThread()
{
    {
        wxMutexLocker lock(s_mutexStopFlag);
        if (s_liveDriver == this)
            s_liveDriver = nullptr;
    }
    m_db.reset();
    m_param.reset();
    m_connection.reset();
    if (m_monitor != nullptr)
        m_monitor->MarkDriverGone();
}

bool DownloadThread::StoreReady(wxString* why) const
{
    std::string connectionWhy;
    if (!m_connection->Ready(&connectionWhy)) {
        if (why != nullptr)
            *why = wxString::FromUTF8(connectionWhy);
        return false;
    }
    if (m_db->IsReady())
        return true;
    if (why != nullptr)
        *why = m_db->ErrorText();
    return false;
}

wxThread::ExitCode DownloadThread::Entry()
{
    wxArrayString urls;
    wxArrayString parents;
    // A malformed pattern leaves the lists empty: the crawl ends at once as one that found
    // nothing.
    ExpandTopPageURL(m_topPageURL, &urls);
    parents.Add(wxString(), urls.size());
    m_db->insert_table_urls(wxString(), 0, &urls);

    // Level 0 comes from the expanded list itself, so a start URL listed twice runs twice;
    // later levels come from the store. Every worker of a level has ended when its dispatch
    // returns, and the pool's threads have ended when the pool goes.
    WorkerPool pool(m_threadCounts);
    for (int level = 0; !urls.empty(); ++level) {
        if (m_monitor != nullptr)
            m_monitor->SetLevel(level);
        const bool stopped = !DispatchLevel(urls, parents, level, &pool);
        if (stopped || level == m_stackDeeps)
            break;
        urls.Clear();
        parents.Clear();
        m_db->select_table_from_urls(level + 1, &urls, &parents);
    }
    return 0;
}

bool DownloadThread::DispatchLevel(const wxArrayString& urls, const wxArrayString& parents,
                                   int level, WorkerPool* pool)
{
    return pool->Run(urls.size(),
                     [&](std::size_t i) { return RunWorker(urls[i], level, parents[i]); });
}

// On a pool thread: builds the URL's worker, which counts itself in, unless the crawl was
// stopped, and runs it to its end. The pool runs as many of these at once as it has threads,
// the job's thread count.
bool DownloadThread::RunWorker(const wxString& url, int level, const wxString& parent)
{
    std::optional<DownContentThread> worker;
    {
        wxMutexLocker lock(s_mutexStopFlag);
        if (StopRequestedLocked())
            return false;
        worker.emplace(m_param.get(), m_db.get(), m_rootDir, url, level, parent);
    }
    worker->Entry();
    worker->OnExit();
    return true;
}

// An abort raised by the stop sequence also keeps workers from starting and the completion
// event from being posted, so that a stop never ends in "completed" while Exit still waits
// for the mutex.
bool DownloadThread::StopRequestedLocked() const
{
    return m_stopFlag || (m_monitor != nullptr && m_monitor->AbortRequested());
}

void DownloadThread::OnExit()
{
    bool stopped;
    {
        wxMutexLocker lock(s_mutexStopFlag);
        stopped = StopRequestedLocked();
    }
    if (!stopped)
        PostEvent(ID_DOWNLOAD_COMPLETE, wxString(), 0);
}

void DownloadThread::Exit()
{
    wxMutexLocker lock(s_mutexStopFlag);
    ExitLocked();
}

void DownloadThread::ExitLocked()
{
    DownContentThread::WaitUntilCountBelow(1);
    m_stopFlag = true;
}

void DownloadThread::StopCrawl(CrawlMonitor* monitor,
                               const std::function<void()>& releaseWaitingWorker)
{
    if (monitor != nullptr)
        monitor->RequestAbort();
    if (releaseWaitingWorker)
        releaseWaitingWorker();
    wxMutexLocker lock(s_mutexStopFlag);
    if (s_liveDriver != nullptr)
        s_liveDriver->ExitLocked();
}

void DownloadThread::PostEvent(int id, const wxString& text, int value)
{
    PostCrawlEvent(m_evtHandler, id, text, value);
}
