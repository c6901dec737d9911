#include "downloader/store/dbaccessor.h"

#include "downloader/store/outcometable.h"
#include "downloader/store/storefile.h"
#include "downloader/store/urlqueue.h"
#include "downloader/util/textconv.h"

#include <mutex>

// Every operation holds s_mutexDbAccessor while it uses the file, and ends by telling the
// listener what it wrote, outside that lock, and by committing when a commit is due. Values
// are bound as parameters.

wxMutex DbAccessor::s_mutexDbAccessor;

namespace {

enum class CommitWhen { Due, Now };

} // namespace

struct DbAccessor::Impl
{
    void Open(StoreOpening opening);
    bool PrepareRooms(bool carriedOn);
    bool Begin();
    bool TellAndCommit(CommitWhen when);

    // Lock-free, for the workers' checks after each write.
    bool Ready() const { return file.Ready(); }

    // Declared first, closed last: the rooms' statements go before the file closes.
    StoreFile file;
    SideTables side{file};
    std::unique_ptr<UrlQueue> queue;        // once the file is open
    std::unique_ptr<OutcomeTable> outcomes; // once the file is open
    // One thread at a time tells the listener, in the order the outcomes were written. Taken
    // before the store's lock, never under it.
    std::mutex telling;
};

void DbAccessor::Impl::Open(StoreOpening opening)
{
    const bool carriedOn = opening == StoreOpening::Existing;
    if (!(carriedOn ? file.OpenExisting() : file.OpenFresh()))
        return;
    if (PrepareRooms(carriedOn) && file.FinishOpening())
        return;
    file.AbandonOpening([this] {
        queue.reset();
        outcomes.reset();
    });
}

bool DbAccessor::Impl::PrepareRooms(bool carriedOn)
{
    queue = std::make_unique<UrlQueue>(file);
    outcomes = std::make_unique<OutcomeTable>(file);
    if (!queue->IsValid() || !outcomes->IsValid())
        return false;
    return !carriedOn ||
           (queue->LoadSeenUrls() && outcomes->LoadRecordedUrls() && side.LoadPartsKept());
}

// Opens the operation's transaction unless one is open already, and writes into it first the
// outcomes recorded since the last operation.
bool DbAccessor::Impl::Begin()
{
    return file.Begin() && outcomes->WriteKept();
}

// The listener hears of a commit once it has heard of every outcome the commit writes, and
// outside the store's lock too: whatever it writes out then reaches the disk no later than
// those outcomes. Outcomes another operation writes meanwhile are told first, and the listener
// hears of the commit again; a commit that was only due is left to that operation instead,
// which commits it as it ends. False when the store failed.
bool DbAccessor::Impl::TellAndCommit(CommitWhen when)
{
    if (outcomes == nullptr)
        return true; // never opened: nothing to tell or commit
    const std::lock_guard<std::mutex> tellingGuard(telling);
    for (;;) {
        outcomes->TellWritten();
        if (when == CommitWhen::Due && !file.CommitDue())
            return true;
        {
            wxMutexLocker guard(s_mutexDbAccessor);
            // What waits goes into the transaction first, and is told before it commits.
            if (file.Ready() && outcomes->AnyKept() && !Begin())
                return false;
            if (!file.InTransaction())
                return file.Commit();
            if (!outcomes->AllTold())
                continue;
        }
        outcomes->TellCommitting();
        wxMutexLocker guard(s_mutexDbAccessor);
        if (outcomes->AllTold())
            return file.Commit();
        if (when == CommitWhen::Due)
            return true;
    }
}

DbAccessor::DbAccessor(StoreOpening opening) : m_impl(std::make_unique<Impl>())
{
    wxMutexLocker guard(s_mutexDbAccessor);
    m_impl->Open(opening);
}

DbAccessor::~DbAccessor()
{
    m_impl->TellAndCommit(CommitWhen::Now);
    wxMutexLocker guard(s_mutexDbAccessor);
    m_impl.reset();
}

// Asked by every worker after each of its writes: read without the store's lock.
bool DbAccessor::IsReady() const
{
    return m_impl->Ready();
}

wxString DbAccessor::ErrorText() const
{
    wxMutexLocker guard(s_mutexDbAccessor);
    return wxString(m_impl->file.ErrorText().wc_str());
}

wxString DbAccessor::Notice() const
{
    wxMutexLocker guard(s_mutexDbAccessor);
    return wxString(m_impl->file.Notice().wc_str());
}

void DbAccessor::SetCommitDelay(int milliseconds)
{
    m_impl->file.SetCommitDelay(milliseconds);
}

void DbAccessor::SetOutcomeListener(OutcomeListener* listener)
{
    const std::lock_guard<std::mutex> telling(m_impl->telling);
    if (m_impl->outcomes != nullptr)
        m_impl->outcomes->SetListener(listener);
}

bool DbAccessor::insert_table_urls(wxString parent, int deeps, const wxArrayString* urls)
{
    {
        wxMutexLocker guard(s_mutexDbAccessor);
        if (!m_impl->Ready() || !m_impl->Begin())
            return false;
        if (urls != nullptr && !m_impl->queue->Insert(Utf8Of(parent), deeps, *urls))
            return false;
        m_impl->file.EndOperation();
    }
    return m_impl->TellAndCommit(CommitWhen::Due);
}

bool DbAccessor::insert_page_links(const wxString& parent, int level, const wxArrayString& urls,
                                   const std::vector<LeftOutUrl>& leftOut)
{
    if (!m_impl->Ready())
        return false;
    // Links recorded already, from this page or another, are sifted out before the store's
    // lock is taken.
    const std::vector<const LeftOutUrl*> first = m_impl->outcomes->FirstOutcomes(leftOut);
    if (urls.IsEmpty() && first.empty())
        return m_impl->Ready();
    {
        wxMutexLocker guard(s_mutexDbAccessor);
        if (!m_impl->Ready() || !m_impl->Begin())
            return false;
        const std::string parentUtf8 = Utf8Of(parent);
        if (!m_impl->queue->Insert(parentUtf8, level, urls) ||
            !m_impl->outcomes->WriteLeftOut(parentUtf8, level, first))
            return false;
        m_impl->file.EndOperation();
    }
    return m_impl->TellAndCommit(CommitWhen::Due);
}

// Whatever waits is committed first, so that the file holds every row a level's select sees.
int DbAccessor::select_table_from_urls(int deeps, wxArrayString* urls, wxArrayString* parents)
{
    if (!m_impl->Ready() || !m_impl->TellAndCommit(CommitWhen::Now))
        return 0;
    wxMutexLocker guard(s_mutexDbAccessor);
    return m_impl->Ready() ? m_impl->queue->Select(deeps, urls, parents) : 0;
}

int DbAccessor::select_pending_urls(int deeps, bool failedToo, wxArrayString* urls,
                                    wxArrayString* parents)
{
    if (!m_impl->Ready() || !m_impl->TellAndCommit(CommitWhen::Now))
        return 0;
    wxMutexLocker guard(s_mutexDbAccessor);
    return m_impl->Ready() ? m_impl->queue->SelectPending(deeps, failedToo, urls, parents) : 0;
}

bool DbAccessor::path_saved(const std::string& path)
{
    bool saved = false;
    {
        wxMutexLocker guard(s_mutexDbAccessor);
        if (!m_impl->Ready() || (m_impl->outcomes->AnyKept() && !m_impl->Begin()))
            return false;
        saved = m_impl->outcomes->PathSaved(path);
    }
    return m_impl->TellAndCommit(CommitWhen::Due) && saved;
}

std::string DbAccessor::path_of_digest(const std::string& digest)
{
    wxMutexLocker guard(s_mutexDbAccessor);
    return m_impl->side.PathOfDigest(digest);
}

bool DbAccessor::record_digest(const std::string& digest, const std::string& path)
{
    {
        wxMutexLocker guard(s_mutexDbAccessor);
        if (!m_impl->Ready() || !m_impl->Begin() || !m_impl->side.RecordDigest(digest, path))
            return false;
        m_impl->file.EndOperation();
    }
    return m_impl->TellAndCommit(CommitWhen::Due);
}

bool DbAccessor::kept_part(const std::string& url, KeptPart* part)
{
    if (!m_impl->side.PartsKept())
        return false;
    wxMutexLocker guard(s_mutexDbAccessor);
    return m_impl->Ready() && m_impl->side.KeptPart(url, part);
}

// Committed at once: the bytes that follow are kept for a crawl carried on after a kill.
bool DbAccessor::record_part(const std::string& url, const KeptPart& part)
{
    {
        wxMutexLocker guard(s_mutexDbAccessor);
        if (!m_impl->Ready() || !m_impl->Begin() || !m_impl->side.RecordPart(url, part))
            return false;
    }
    return m_impl->TellAndCommit(CommitWhen::Now);
}

bool DbAccessor::forget_part(const std::string& url)
{
    if (!m_impl->side.PartsKept())
        return true;
    {
        wxMutexLocker guard(s_mutexDbAccessor);
        if (!m_impl->Ready() || !m_impl->Begin())
            return m_impl->Ready();
        if (!m_impl->side.ForgetPart(url))
            return false;
        m_impl->file.EndOperation();
    }
    return m_impl->TellAndCommit(CommitWhen::Due);
}

std::string DbAccessor::queued_url_of(const std::string& rowUrl)
{
    wxMutexLocker guard(s_mutexDbAccessor);
    return m_impl->Ready() ? m_impl->queue->QueuedUrlOf(rowUrl) : rowUrl;
}

long long DbAccessor::last_url_row()
{
    if (!m_impl->Ready() || !m_impl->TellAndCommit(CommitWhen::Now))
        return -1;
    wxMutexLocker guard(s_mutexDbAccessor);
    return m_impl->Ready() ? m_impl->queue->LastRow() : -1;
}

int DbAccessor::select_urls_entered_after(int deeps, long long row, wxArrayString* urls,
                                          wxArrayString* parents)
{
    if (!m_impl->Ready() || !m_impl->TellAndCommit(CommitWhen::Now))
        return 0;
    wxMutexLocker guard(s_mutexDbAccessor);
    return m_impl->Ready() ? m_impl->queue->SelectEnteredAfter(deeps, row, urls, parents) : 0;
}

int DbAccessor::deepest_level()
{
    if (!m_impl->Ready() || !m_impl->TellAndCommit(CommitWhen::Now))
        return -1;
    wxMutexLocker guard(s_mutexDbAccessor);
    return m_impl->Ready() ? m_impl->queue->DeepestLevel() : -1;
}

bool DbAccessor::write_settings(const StoredSettings& settings)
{
    {
        wxMutexLocker guard(s_mutexDbAccessor);
        if (!m_impl->Ready() || !m_impl->Begin() || !m_impl->side.WriteSettings(settings))
            return m_impl->file.OperationFailed();
    }
    return m_impl->TellAndCommit(CommitWhen::Now);
}

bool DbAccessor::read_settings(StoredSettings* settings)
{
    if (!m_impl->Ready() || !m_impl->TellAndCommit(CommitWhen::Now))
        return false;
    wxMutexLocker guard(s_mutexDbAccessor);
    return m_impl->Ready() && m_impl->side.ReadSettings(settings);
}

bool DbAccessor::update_table_urls(const data_urls* data)
{
    bool applied = false;
    {
        wxMutexLocker guard(s_mutexDbAccessor);
        if (!m_impl->Ready() || !m_impl->Begin() || !m_impl->queue->Update(*data, &applied))
            return false;
        m_impl->file.EndOperation();
    }
    return m_impl->TellAndCommit(CommitWhen::Due) && applied;
}

bool DbAccessor::commit_waiting()
{
    return m_impl->Ready() && m_impl->TellAndCommit(CommitWhen::Now);
}

bool DbAccessor::record_outcome(const UrlOutcome& outcome)
{
    if (!m_impl->Ready())
        return false;
    m_impl->outcomes->Keep(outcome);
    if (m_impl->file.CommitsWait())
        return m_impl->Ready(); // a write that fails shows in the next operation
    {
        wxMutexLocker guard(s_mutexDbAccessor);
        if (!m_impl->Ready() || !m_impl->Begin())
            return false;
        m_impl->file.EndOperation();
    }
    return m_impl->TellAndCommit(CommitWhen::Due);
}
