#include "downloader/engine/downloadthread.h"

#include "downloader/engine/connectionsettings.h"
#include "downloader/engine/crawlevents.h"
#include "downloader/engine/crawlmonitor.h"
#include "downloader/engine/crawlobserver.h"
#include "downloader/engine/downcontentthread.h"
#include "downloader/engine/jobsettings.h"
#include "downloader/engine/keptparts.h"
#include "downloader/engine/sitefilter.h"
#include "downloader/engine/sitemaps.h"
#include "downloader/engine/toppageurl.h"
#include "downloader/engine/wholefile.h"
#include "downloader/engine/workerpool.h"
#include "downloader/store/dbaccessor.h"
#include "downloader/util/threadpriority.h"

#include <wx/intl.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

// How long the store's changes may wait to be committed together. Readers of the file see a
// crawl's rows that much later; each level's select and the end of the crawl commit at once.
constexpr int kStoreCommitDelayMs = 250;

// Start URLs entered into the store at once: a stop is seen between two such chunks, also
// while a pattern of a million URLs is entered.
constexpr std::size_t kStartUrlChunk = 10000;

// The stored setting that is no setting of the job: when the crawl began.
const char kStartedSetting[] = "started";

StoreOpening OpeningFor(const downloadThreadParam& job)
{
    return job.start == downloadThreadParam::Start::Fresh ? StoreOpening::Fresh
                                                          : StoreOpening::Existing;
}

wxString Joined(const std::vector<std::string>& names)
{
    wxString text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : ", ") + wxString::FromUTF8(name.c_str());
    return text;
}

} // namespace

wxMutex DownloadThread::s_mutexStopFlag;

DownloadThread::DownloadThread(const downloadThreadParam* param, std::function<void()> bodyReturned)
    : wxThread(wxTHREAD_JOINABLE), m_param(new downloadThreadParam(*param)),
      m_evtHandler(param->evtHandler), m_monitor(param->monitor),
      m_db(new DbAccessor(OpeningFor(*param))), m_bodyReturned(std::move(bodyReturned))
{
    TakeStoredJob();
    m_topPageURL = m_param->topPageURL;
    m_stackDeeps = m_param->stackDeeps;
    m_threadCounts = m_param->threadCounts;
    m_rootDir = m_param->rootDir;
    m_connection = MakeCrawlConnection(*m_param);
    m_param->connection = m_connection.get();
    m_outcomes = std::make_unique<OutcomeRecorder>(m_db.get(), m_monitor);
    m_param->outcomes = m_outcomes.get();
    m_db->SetOutcomeListener(param->observer);
    m_db->SetCommitDelay(kStoreCommitDelayMs);
}

DownloadThread::~DownloadThread()
{
    m_outcomes.reset();
    m_db.reset();
    m_param.reset();
    m_connection.reset();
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

wxString DownloadThread::StoreNotice() const
{
    // Only a fresh crawl replaces a damaged store, and only one carried on has stored settings.
    return CarriedOn() ? m_settingsNotice : m_db->Notice();
}

void DownloadThread::TakeStoredJob()
{
    if (!m_db->IsReady())
        return;
    if (!CarriedOn()) {
        StoredSettings settings = SettingsOf(*m_param);
        settings.emplace_back(kStartedSetting, std::to_string(FileStampNow()));
        m_db->write_settings(settings);
        return;
    }
    StoredSettings stored;
    if (!m_db->read_settings(&stored))
        return;
    for (const auto& setting : stored) {
        if (setting.first == kStartedSetting)
            m_param->carriedOnSince = std::strtoll(setting.second.c_str(), nullptr, 10);
    }
    const std::vector<std::string> differing = UseStoredSettings(stored, m_param.get());
    if (differing.empty())
        return;
    m_settingsNotice = wxString::Format(_("The crawl is carried on with its stored settings, "
                                          "which differ from the given ones in: %s."),
                                        Joined(differing));
    if (std::find(differing.begin(), differing.end(), "header") != differing.end())
        m_settingsNotice += _(" The given header lines are used: the store keeps no values of "
                              "them.");
}

bool DownloadThread::CarriedOn() const
{
    return m_param->start != downloadThreadParam::Start::Fresh;
}

wxThread::ExitCode DownloadThread::Entry()
{
    // The page workers' threads start from this one and take its priority.
    LowerThisThreadPriority(m_param->lowerPriority);
    // A crawl carried on enters its start URLs again, for a kill may have come while they were
    // entered; only those not entered yet are added.
    wxArrayString urls;
    if (!EnterStartURLs(&urls))
        return 0;
    wxArrayString parents;
    m_param->partsFolder = PartFile::Prepare(CarriedOn());
    if (CarriedOn()) {
        RemoveLeftSideFiles(m_rootDir);
        urls.Clear();
        SelectLevel(0, &urls, &parents);
    } else {
        parents.Add(wxString(), urls.size());
        if (m_param->readSitemaps && !urls.empty() &&
            !EnterSitemapUrls(*m_param, m_db.get(), SiteFilter(*m_param), urls[0])) {
            Fail(m_db->ErrorText());
            return 0;
        }
    }

    // A fresh crawl's level 0 comes from the expanded list itself, so a start URL listed twice
    // runs twice; later levels come from the store. A crawl carried on goes through every
    // level the store holds, also past levels with nothing pending. Every worker of a level
    // has ended when its dispatch returns, and the pool's threads have ended when the pool
    // goes.
    WorkerPool pool(m_threadCounts);
    for (int level = 0; m_db->IsReady(); ++level) {
        if (!urls.empty()) {
            if (m_monitor != nullptr)
                m_monitor->SetLevel(level);
            if (!RunLevel(&urls, &parents, level, &pool))
                break;
        } else if (!CarriedOn() || level >= m_db->deepest_level()) {
            break;
        }
        if (level == m_stackDeeps)
            break;
        urls.Clear();
        parents.Clear();
        SelectLevel(level + 1, &urls, &parents);
    }
    // What the last level left waiting is committed here rather than when the store closes,
    // where a failed commit would go unseen. A store that failed on the way (a worker's write,
    // a level's select) or fails now has lost rows.
    if (!m_db->commit_waiting())
        Fail(m_db->ErrorText());
    return 0;
}

bool DownloadThread::EnterStartURLs(wxArrayString* urls)
{
    // A malformed pattern leaves the list empty: the crawl ends at once as one that found
    // nothing.
    ExpandTopPageURL(m_topPageURL, urls, [this] { return Aborted(); });
    wxArrayString chunk;
    for (std::size_t first = 0; first < urls->size(); first += kStartUrlChunk) {
        if (Aborted())
            return false;
        const std::size_t end = std::min(urls->size(), first + kStartUrlChunk);
        chunk.clear();
        for (std::size_t i = first; i < end; ++i)
            chunk.Add((*urls)[i]);
        if (!m_db->insert_table_urls(wxString(), 0, &chunk)) {
            Fail(m_db->ErrorText());
            return false;
        }
    }
    return !Aborted();
}

void DownloadThread::SelectLevel(int level, wxArrayString* urls, wxArrayString* parents)
{
    if (CarriedOn())
        m_db->select_pending_urls(level, m_param->start == downloadThreadParam::Start::RetryFailed,
                                  urls, parents);
    else
        m_db->select_table_from_urls(level, urls, parents);
}

bool DownloadThread::RunLevel(wxArrayString* urls, wxArrayString* parents, int level,
                              WorkerPool* pool)
{
    long long entered = m_db->last_url_row();
    for (int round = 0; !urls->empty(); ++round) {
        if (entered < 0 || !DispatchRound(*urls, *parents, level, round, pool))
            return false;
        const long long before = entered;
        entered = m_db->last_url_row();
        urls->Clear();
        parents->Clear();
        m_db->select_urls_entered_after(level, before, urls, parents);
    }
    return m_db->IsReady();
}

bool DownloadThread::DispatchRound(const wxArrayString& urls, const wxArrayString& parents,
                                   int level, int round, WorkerPool* pool)
{
    const bool goOn = pool->Run(
        urls.size(), [&](std::size_t i) { return RunWorker(urls[i], level, parents[i], round); });
    if (pool->Threads() == 0) {
        Fail(_("No thread for the page workers could be started."));
        return false;
    }
    return goOn;
}

// On a pool thread: builds the URL's worker, which counts itself in, unless the crawl was
// stopped, and runs it to its end. The pool runs as many of these at once as it has threads,
// the job's thread count.
bool DownloadThread::RunWorker(const wxString& url, int level, const wxString& parent, int round)
{
    std::optional<DownContentThread> worker;
    {
        wxMutexLocker lock(s_mutexStopFlag);
        if (StopRequestedLocked())
            return false;
        worker.emplace(m_param.get(), m_db.get(), &m_headRefusals, m_rootDir, url, level, parent,
                       round);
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
    return m_stopFlag || Aborted();
}

bool DownloadThread::Aborted() const
{
    return m_monitor != nullptr && m_monitor->AbortRequested();
}

// A failed crawl ends as a stopped one does: no further worker, no completion event.
void DownloadThread::Fail(const wxString& reason)
{
    if (m_monitor != nullptr)
        m_monitor->Fail(reason);
}

void DownloadThread::OnExit()
{
    bool stopped;
    {
        wxMutexLocker lock(s_mutexStopFlag);
        stopped = StopRequestedLocked();
    }
    m_completed = !stopped;
    if (!stopped)
        PostEvent(ID_DOWNLOAD_COMPLETE, wxString(), 0);
    if (m_bodyReturned)
        m_bodyReturned();
}

void DownloadThread::Exit()
{
    wxMutexLocker lock(s_mutexStopFlag);
    DownContentThread::WaitUntilCountBelow(1);
    m_stopFlag = true;
}

void DownloadThread::PostEvent(int id, const wxString& text, int value)
{
    PostCrawlEvent(m_evtHandler, id, text, value);
}
