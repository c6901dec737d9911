#include "downloader/store/urlqueue.h"

#include "downloader/store/storefile.h"
#include "downloader/store/urloutcome.h"
#include "downloader/util/textconv.h"

namespace {

const char* const kInsert = "INSERT INTO urls (current_url, parent_url, link_deeps, page_title, "
                            "text_flg, content_type, file_size) VALUES (?, ?, ?, ?, ?, ?, ?);";
// rowid order is the order of insertion, which is the order a full scan returns anyway.
const char* const kSelect =
    "SELECT current_url, parent_url FROM urls WHERE link_deeps = ? ORDER BY rowid;";
const char* const kUpdate = "UPDATE urls SET current_url = ?, page_title = ?, text_flg = ?, "
                            "content_type = ?, file_size = ? WHERE current_url = ?;";
// The same when no redirect renamed the URL: its key and index entries stay as they are.
const char* const kUpdateInPlace = "UPDATE urls SET page_title = ?, text_flg = ?, "
                                   "content_type = ?, file_size = ? WHERE current_url = ?;";
// A crawl carried on records a renamed row's outcome under the URL as queued, which the row no
// longer names, as the uninterrupted crawl does.
const char* const kRecordRename = "INSERT OR REPLACE INTO renames (final_url, url) VALUES (?, ?);";
const char* const kQueuedUrl = "SELECT url FROM renames WHERE final_url = ?;";
// A URL is pending while no outcome other than ?2 is recorded for it, under its own URL or as
// where a recorded URL's redirects ended (a renamed row). ?2 is 'failed' for a retry of the
// failures, else '' (which no outcome is).
const char* const kSelectPending =
    "SELECT current_url, parent_url FROM urls AS u WHERE link_deeps = ?1 "
    "AND NOT EXISTS (SELECT 1 FROM outcomes WHERE url = u.current_url AND outcome <> ?2) "
    "AND NOT EXISTS (SELECT 1 FROM outcomes WHERE final_url = u.current_url AND final_url <> '' "
    "AND outcome <> ?2) ORDER BY rowid;";
const char* const kDeepestLevel = "SELECT MAX(link_deeps) FROM urls;";
// The rows entered at a depth after a given row, and where the table ends: a level's rounds.
const char* const kSelectEnteredAfter = "SELECT current_url, parent_url FROM urls WHERE "
                                        "link_deeps = ?1 AND rowid > ?2 ORDER BY rowid;";
const char* const kLastRow = "SELECT IFNULL(MAX(rowid), 0) FROM urls;";
// Every URL a crawl met: under its row's URL, its outcome's or as it was queued.
const char* const kSeenUrls = "SELECT current_url FROM urls UNION ALL SELECT url FROM outcomes "
                              "UNION ALL SELECT url FROM renames;";

// Runs a statement that returns no rows; true when it is done.
bool Run(SqliteStatement& statement)
{
    const bool done = statement.Step() == SQLITE_DONE;
    statement.Reset();
    return done;
}

// A statement's failure that is no URL already a row.
bool IsStoreFailure(int step)
{
    return step != SQLITE_DONE && (step & 0xff) != SQLITE_CONSTRAINT;
}

} // namespace

UrlQueue::UrlQueue(StoreFile& file)
    : m_file(file), m_insert(file.Db(), kInsert), m_select(file.Db(), kSelect),
      m_update(file.Db(), kUpdate), m_updateInPlace(file.Db(), kUpdateInPlace),
      m_recordRename(file.Db(), kRecordRename), m_selectPending(file.Db(), kSelectPending),
      m_deepestLevel(file.Db(), kDeepestLevel)
{
}

bool UrlQueue::IsValid() const
{
    return m_insert.IsValid() && m_select.IsValid() && m_update.IsValid() &&
           m_updateInPlace.IsValid() && m_recordRename.IsValid() && m_selectPending.IsValid() &&
           m_deepestLevel.IsValid();
}

bool UrlQueue::LoadSeenUrls()
{
    SqliteStatement seen(m_file.Db(), kSeenUrls);
    if (!seen.IsValid())
        return false;
    int step = SQLITE_DONE;
    while ((step = seen.Step()) == SQLITE_ROW)
        m_seen.Insert(seen.ColumnText(0));
    return step == SQLITE_DONE;
}

bool UrlQueue::Insert(const std::string& parent, int deeps, const wxArrayString& urls)
{
    for (const wxString& each : urls) {
        std::string url = Utf8Of(each);
        if (!m_seen.Insert(url))
            continue; // seen earlier in this crawl
        m_insert.BindText(1, url);
        m_insert.BindText(2, parent);
        m_insert.BindInt(3, deeps);
        m_insert.BindText(4, std::string());
        m_insert.BindInt(5, 0);
        m_insert.BindText(6, std::string());
        m_insert.BindDouble(7, -1.0);
        const int step = m_insert.Step();
        m_insert.Reset();
        // An insert of a URL that is a row already is skipped; any other failure is the store's.
        if (IsStoreFailure(step))
            return m_file.OperationFailed();
    }
    return true;
}

int UrlQueue::Select(int deeps, wxArrayString* urls, wxArrayString* parents)
{
    m_select.BindInt(1, deeps);
    return AppendRows(m_select, urls, parents);
}

int UrlQueue::SelectPending(int deeps, bool failedToo, wxArrayString* urls, wxArrayString* parents)
{
    m_selectPending.BindInt(1, deeps);
    m_selectPending.BindText(2, failedToo ? UrlOutcome::KindName(UrlOutcome::Kind::Failed) : "");
    return AppendRows(m_selectPending, urls, parents);
}

// The rows `select` (bound already) gives: URL and parent.
int UrlQueue::AppendRows(SqliteStatement& select, wxArrayString* urls, wxArrayString* parents)
{
    int step = SQLITE_DONE;
    while ((step = select.Step()) == SQLITE_ROW) {
        const std::string url = select.ColumnText(0);
        const std::string parent = select.ColumnText(1);
        urls->Add(FromUtf8(url.data(), url.size()));
        parents->Add(FromUtf8(parent.data(), parent.size()));
    }
    select.Reset();
    if (step != SQLITE_DONE) {
        m_file.OperationFailed();
        return 0;
    }
    return static_cast<int>(urls->GetCount());
}

int UrlQueue::SelectEnteredAfter(int deeps, long long row, wxArrayString* urls,
                                 wxArrayString* parents)
{
    SqliteStatement select(m_file.Db(), kSelectEnteredAfter);
    select.BindInt(1, deeps);
    select.BindInt64(2, row);
    return AppendRows(select, urls, parents);
}

long long UrlQueue::LastRow()
{
    SqliteStatement last(m_file.Db(), kLastRow);
    if (last.Step() != SQLITE_ROW) {
        m_file.OperationFailed();
        return -1;
    }
    return last.ColumnInt64(0);
}

int UrlQueue::DeepestLevel()
{
    const int step = m_deepestLevel.Step();
    // MAX of no rows is NULL.
    const int level = step == SQLITE_ROW && !m_deepestLevel.ColumnText(0).empty()
                          ? static_cast<int>(m_deepestLevel.ColumnInt64(0))
                          : -1;
    m_deepestLevel.Reset();
    if (step != SQLITE_ROW)
        m_file.OperationFailed();
    return level;
}

bool UrlQueue::Update(const data_urls& answer, bool* applied)
{
    const bool renamed = answer.new_current_url != answer.current_url;
    SqliteStatement& update = renamed ? m_update : m_updateInPlace;
    int index = 1;
    if (renamed)
        update.BindText(index++, Utf8Of(answer.new_current_url));
    update.BindText(index++, Utf8Of(answer.page_title));
    update.BindInt(index++, answer.text_flg ? 1 : 0);
    update.BindText(index++, Utf8Of(answer.content_type));
    update.BindDouble(index++, answer.file_size);
    update.BindText(index, Utf8Of(answer.current_url));
    // A failed update (the new URL is another row) changes nothing: SQLite undoes the statement
    // alone, and the transaction goes on.
    const int step = update.Step();
    update.Reset();
    *applied = step == SQLITE_DONE;
    if (IsStoreFailure(step))
        return m_file.OperationFailed();
    if (renamed && *applied && sqlite3_changes(m_file.Db()) > 0) {
        m_recordRename.BindText(1, Utf8Of(answer.new_current_url));
        m_recordRename.BindText(2, Utf8Of(answer.current_url));
        if (!Run(m_recordRename))
            return m_file.OperationFailed();
    }
    return true;
}

std::string UrlQueue::QueuedUrlOf(const std::string& rowUrl)
{
    return m_file.TextByKey(kQueuedUrl, rowUrl, rowUrl);
}
