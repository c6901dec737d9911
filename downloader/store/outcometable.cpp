#include "downloader/store/outcometable.h"

#include "downloader/store/outcomeparts.h"
#include "downloader/store/storefile.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <utility>

namespace {

// Every statement takes the values in the same order: the parent and the path each as the
// length they share with the URL and the rest.
#define OUTCOME_COLUMNS                                                                            \
    " INTO outcomes (url, final_url, parent_shared, parent_rest, level, outcome, reason, "         \
    "detail, http_status, content_type, path_shared, path_rest, bytes) VALUES (?1, ?2, ?3, ?4, "   \
    "?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13);"
// A URL's latest outcome replaces its earlier one (through the unique index, once made).
const char* const kReplaceOutcome = "INSERT OR REPLACE" OUTCOME_COLUMNS;
// A left-out link's outcome never replaces one: an outcome of its URL recorded meanwhile made
// the unique index as it replaced, and is the later of the two.
const char* const kFirstOutcome = "INSERT OR IGNORE" OUTCOME_COLUMNS;
#undef OUTCOME_COLUMNS
// One row a URL. A crawl knows which URLs have a row without asking the file, so the index is
// made only when a row is to be replaced, and for a crawl carried on, which asks the file: a
// fresh crawl appends its rows instead of inserting each into a tree of long keys, which
// doubled the store's page reads and writes.
const char* const kIndexUrls =
    "CREATE UNIQUE INDEX IF NOT EXISTS idx_outcome_url ON outcomes(url);";
const char* const kRecordedUrls = "SELECT url FROM outcomes;";
// Unindexed: asked only for the few contents a crawl carried on finds at their place.
const char* const kPathSaved = "SELECT 1 FROM outcomes WHERE path = ? AND outcome = ? LIMIT 1;";

} // namespace

OutcomeTable::OutcomeTable(StoreFile& file)
    : m_file(file), m_replace(file.Db(), kReplaceOutcome), m_first(file.Db(), kFirstOutcome)
{
}

bool OutcomeTable::IsValid() const
{
    return m_replace.IsValid() && m_first.IsValid();
}

bool OutcomeTable::LoadRecordedUrls()
{
    SqliteStatement recorded(m_file.Db(), kRecordedUrls);
    if (!recorded.IsValid())
        return false;
    int step = SQLITE_DONE;
    while ((step = recorded.Step()) == SQLITE_ROW)
        m_recordedUrls.Insert(recorded.ColumnText(0));
    return step == SQLITE_DONE && IndexUrls();
}

// Outcomes wait in memory while transactions are shared: a worker leaves its outcome here
// without waiting for the store, and the next operation writes them all at once.
void OutcomeTable::Keep(const UrlOutcome& outcome)
{
    const std::lock_guard<std::mutex> guard(m_keptMutex);
    const bool first = m_recordedUrls.Insert(outcome.url);
    m_kept.push_back({outcome, !first});
}

std::vector<const LeftOutUrl*> OutcomeTable::FirstOutcomes(const std::vector<LeftOutUrl>& links)
{
    std::vector<const LeftOutUrl*> first;
    const std::lock_guard<std::mutex> guard(m_keptMutex);
    for (const LeftOutUrl& link : links) {
        if (m_recordedUrls.Insert(link.url))
            first.push_back(&link);
    }
    return first;
}

bool OutcomeTable::AnyKept()
{
    const std::lock_guard<std::mutex> guard(m_keptMutex);
    return !m_kept.empty();
}

bool OutcomeTable::WriteKept()
{
    {
        const std::lock_guard<std::mutex> guard(m_keptMutex);
        if (m_kept.empty())
            return true;
        m_kept.swap(m_writing);
    }
    const bool listening = m_listener != nullptr;
    std::vector<Untold> written;
    bool failed = false;
    for (KeptOutcome& kept : m_writing) {
        failed = !WriteOne(kept);
        if (failed)
            break;
        if (listening)
            written.push_back({std::move(kept.outcome), nullptr});
    }
    m_writing.clear();
    ToTell(&written);
    return !failed;
}

bool OutcomeTable::WriteOne(const KeptOutcome& kept)
{
    // A URL's second outcome replaces its first, which takes the index.
    if (kept.replaces && !IndexUrls())
        return m_file.OperationFailed();
    return Record(m_replace, kept.outcome) == SQLITE_DONE || m_file.OperationFailed();
}

bool OutcomeTable::WriteLeftOut(const std::string& parent, int level,
                                const std::vector<const LeftOutUrl*>& links)
{
    UrlOutcome outcome;
    outcome.parent = parent;
    outcome.level = level;
    outcome.kind = UrlOutcome::Kind::Skipped;
    auto told = std::make_unique<LeftOutLinks>();
    for (const LeftOutUrl* link : links) {
        outcome.url = link->url;
        outcome.reason = link->reason;
        if (Record(m_first, outcome) != SQLITE_DONE)
            return m_file.OperationFailed();
        // An outcome of the URL kept since it was sifted, and written just now, is the later.
        if (sqlite3_changes(m_file.Db()) > 0 && m_listener != nullptr) {
            told->urls.append(link->url);
            told->ends.push_back(told->urls.size());
            told->reasons.push_back(link->reason);
        }
    }
    if (told->ends.empty())
        return true;
    told->parent = parent;
    told->level = level;
    std::vector<Untold> written;
    written.push_back({UrlOutcome(), std::move(told)});
    ToTell(&written);
    return true;
}

// Runs `record` (one of the outcome statements) for the outcome; SQLITE_DONE on success.
int OutcomeTable::Record(SqliteStatement& record, const UrlOutcome& outcome)
{
    const std::size_t parentShared = SharedStart(outcome.url, outcome.parent);
    const std::size_t pathShared = SharedEnd(outcome.url, outcome.path);
    record.BindText(1, outcome.url);
    record.BindText(2, outcome.finalUrl);
    record.BindInt64(3, static_cast<long long>(parentShared));
    record.BindTextView(4, std::string_view(outcome.parent).substr(parentShared));
    record.BindInt(5, outcome.level);
    record.BindText(6, UrlOutcome::KindName(outcome.kind));
    record.BindText(7, outcome.reason);
    record.BindText(8, outcome.detail);
    record.BindInt64(9, outcome.httpStatus);
    record.BindText(10, outcome.contentType);
    record.BindInt64(11, static_cast<long long>(pathShared));
    record.BindTextView(12,
                        std::string_view(outcome.path).substr(0, outcome.path.size() - pathShared));
    record.BindInt64(13, outcome.bytes);
    const int step = record.Step();
    record.Reset();
    return step;
}

bool OutcomeTable::IndexUrls()
{
    if (!m_urlsIndexed)
        m_urlsIndexed = m_file.Exec(kIndexUrls);
    return m_urlsIndexed;
}

bool OutcomeTable::PathSaved(const std::string& path)
{
    SqliteStatement select(m_file.Db(), kPathSaved);
    select.BindText(1, path);
    select.BindText(2, UrlOutcome::KindName(UrlOutcome::Kind::Saved));
    const int step = select.Step();
    if (step != SQLITE_ROW && step != SQLITE_DONE)
        m_file.OperationFailed();
    return step == SQLITE_ROW;
}

void OutcomeTable::ToTell(std::vector<Untold>* written)
{
    if (written->empty())
        return;
    const std::lock_guard<std::mutex> guard(m_toldMutex);
    if (m_toTell.empty()) {
        m_toTell.swap(*written);
        return;
    }
    std::move(written->begin(), written->end(), std::back_inserter(m_toTell));
}

bool OutcomeTable::AllTold()
{
    const std::lock_guard<std::mutex> guard(m_toldMutex);
    return m_toTell.empty();
}

void OutcomeTable::TellWritten()
{
    {
        const std::lock_guard<std::mutex> guard(m_toldMutex);
        m_toTell.swap(m_telling);
    }
    OutcomeListener* listener = m_listener;
    if (listener != nullptr) {
        for (const Untold& untold : m_telling)
            Tell(listener, untold);
    }
    m_telling.clear();
}

void OutcomeTable::Tell(OutcomeListener* listener, const Untold& untold)
{
    if (untold.leftOut == nullptr) {
        listener->OnUrlOutcome(untold.outcome);
        return;
    }
    const LeftOutLinks& links = *untold.leftOut;
    UrlOutcome outcome;
    outcome.parent = links.parent;
    outcome.level = links.level;
    outcome.kind = UrlOutcome::Kind::Skipped;
    std::size_t begin = 0;
    for (std::size_t i = 0; i < links.ends.size(); ++i) {
        outcome.url.assign(links.urls, begin, links.ends[i] - begin);
        outcome.reason = links.reasons[i];
        listener->OnUrlOutcome(outcome);
        begin = links.ends[i];
    }
}

void OutcomeTable::TellCommitting()
{
    OutcomeListener* listener = m_listener;
    if (listener != nullptr)
        listener->OnOutcomesCommitting();
}
