#include "downloader/store/dbaccessor.h"

#include "downloader/store/sqlitestatement.h"
#include "downloader/store/storelock.h"
#include "downloader/util/textconv.h"

#include <wx/filefn.h>
#include <wx/intl.h>

#include <sqlite3.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_set>

// One connection is held for the store's life, with its statements prepared once. By default
// every operation is one transaction, so the file holds the same rows after each call as if it
// had been opened and closed around it; a crawl lets operations share a transaction for a short
// while (SetCommitDelay). The table is rebuilt by every crawl, so nothing is synced to disk and
// the journal stays in memory. Every value is bound as a parameter.

wxMutex DbAccessor::s_mutexDbAccessor;

namespace {

const char* const kDbName = "tarvine.tvn";
const char* const kLockName = "tarvine.tvn.lock";

const char* const kDropTable = "DROP TABLE urls;";
const char* const kCreateTable =
    "CREATE TABLE urls (current_url varchar(512) NOT NULL UNIQUE PRIMARY KEY,parent_url "
    "varchar(512),link_deeps integer NOT NULL,page_title varchar(256),text_flg "
    "boolean,content_type varchar(256),file_size integer);";
const char* const kCreateIndex = "CREATE INDEX idx_url ON urls(current_url);";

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

bool Exec(sqlite3* db, const char* sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

} // namespace

struct DbAccessor::Impl
{
    ~Impl()
    {
        Commit();
        statements.reset();
        sqlite3_close(db);
    }

    // Opens the store and wipes the table; false (with the reason in error) when it cannot.
    bool Open()
    {
        const wxString where = wxGetCwd() + "/" + kDbName;
        lock = std::make_unique<StoreLock>(kLockName);
        if (lock->State() == StoreLock::Result::HeldElsewhere) {
            error = wxString::Format(_("Another crawl is using the URL store \"%s\"."), where);
            return false;
        }
        if (lock->State() != StoreLock::Result::Held) {
            error = wxString::Format(_("The URL store \"%s\" cannot be created: %s"), where,
                                     wxString(std::strerror(lock->Error())));
            return false;
        }
        if (!OpenDatabase()) {
            error = wxString::Format(
                _("The URL store \"%s\" cannot be created: %s"), where,
                wxString::FromUTF8(db != nullptr ? sqlite3_errmsg(db) : "out of memory"));
            return false;
        }
        return true;
    }

    bool OpenDatabase()
    {
        const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        if (sqlite3_open_v2(kDbName, &db, flags, nullptr) != SQLITE_OK)
            return false;
        sqlite3_busy_timeout(db, 2000);
        Exec(db, "PRAGMA synchronous = OFF;");
        Exec(db, "PRAGMA journal_mode = MEMORY;");
        Exec(db, kDropTable); // fails on a new file
        if (!Exec(db, kCreateTable) || !Exec(db, kCreateIndex))
            return false;
        statements = std::make_unique<Statements>(db);
        return statements->IsValid();
    }

    bool Ready() const { return error.empty(); }

    // Opens the operation's transaction unless one is open already.
    void Begin()
    {
        if (!sqlite3_get_autocommit(db))
            return;
        transactionStart = std::chrono::steady_clock::now();
        statements->Run(statements->begin);
    }

    // Ends an operation: commits unless its transaction may stay open a while longer. False
    // when a due commit failed.
    bool EndOperation()
    {
        if (commitDelay.count() > 0 &&
            std::chrono::steady_clock::now() - transactionStart < commitDelay)
            return true;
        return Commit();
    }

    // Commits the open transaction, if any (a failed statement may have rolled it back).
    bool Commit()
    {
        if (statements == nullptr || sqlite3_get_autocommit(db))
            return true;
        return statements->Run(statements->commit);
    }

    struct Statements
    {
        explicit Statements(sqlite3* db)
            : begin(db, "BEGIN;"), commit(db, "COMMIT;"), insert(db, kInsert), select(db, kSelect),
              update(db, kUpdate), updateInPlace(db, kUpdateInPlace)
        {
        }
        bool IsValid() const
        {
            return begin.IsValid() && commit.IsValid() && insert.IsValid() && select.IsValid() &&
                   update.IsValid() && updateInPlace.IsValid();
        }
        static bool Run(SqliteStatement& statement)
        {
            const bool done = statement.Step() == SQLITE_DONE;
            statement.Reset();
            return done;
        }

        SqliteStatement begin;
        SqliteStatement commit;
        SqliteStatement insert;
        SqliteStatement select;
        SqliteStatement update;
        SqliteStatement updateInPlace;
    };

    std::unique_ptr<StoreLock> lock;
    sqlite3* db = nullptr;
    std::unique_ptr<Statements> statements;
    std::unordered_set<std::string> readUrls; // UTF-8; the crawl's duplicate filter
    std::chrono::milliseconds commitDelay{0};
    std::chrono::steady_clock::time_point transactionStart;
    wxString error;
};

DbAccessor::DbAccessor() : m_impl(std::make_unique<Impl>())
{
    wxMutexLocker guard(s_mutexDbAccessor);
    m_impl->Open();
}

DbAccessor::~DbAccessor()
{
    wxMutexLocker guard(s_mutexDbAccessor);
    m_impl.reset();
}

bool DbAccessor::IsReady() const
{
    wxMutexLocker guard(s_mutexDbAccessor);
    return m_impl->Ready();
}

wxString DbAccessor::ErrorText() const
{
    wxMutexLocker guard(s_mutexDbAccessor);
    return wxString(m_impl->error.wc_str());
}

void DbAccessor::SetCommitDelay(int milliseconds)
{
    wxMutexLocker guard(s_mutexDbAccessor);
    m_impl->commitDelay = std::chrono::milliseconds(milliseconds);
}

bool DbAccessor::insert_table_urls(wxString parent, int deeps, const wxArrayString* urls)
{
    wxMutexLocker guard(s_mutexDbAccessor);
    if (!m_impl->Ready())
        return false;
    m_impl->Begin();
    const std::string parentUtf8 = Utf8Of(parent);
    SqliteStatement& insert = m_impl->statements->insert;
    for (size_t i = 0; urls != nullptr && i < urls->GetCount(); ++i) {
        std::string url = Utf8Of((*urls)[i]);
        if (!m_impl->readUrls.insert(url).second)
            continue; // seen earlier in this crawl
        insert.BindText(1, url);
        insert.BindText(2, parentUtf8);
        insert.BindInt(3, deeps);
        insert.BindText(4, std::string());
        insert.BindInt(5, 0);
        insert.BindText(6, std::string());
        insert.BindDouble(7, -1.0);
        insert.Step(); // a failed insert (the URL is a row already) is skipped
        insert.Reset();
    }
    return m_impl->EndOperation();
}

// Whatever waits is committed first, so that the file holds every row a level's select sees.
int DbAccessor::select_table_from_urls(int deeps, wxArrayString* urls, wxArrayString* parents)
{
    wxMutexLocker guard(s_mutexDbAccessor);
    if (!m_impl->Ready())
        return 0;
    m_impl->Commit();
    SqliteStatement& select = m_impl->statements->select;
    select.BindInt(1, deeps);
    int step = SQLITE_DONE;
    while ((step = select.Step()) == SQLITE_ROW) {
        const std::string url = select.ColumnText(0);
        const std::string parent = select.ColumnText(1);
        urls->Add(FromUtf8(url.data(), url.size()));
        parents->Add(FromUtf8(parent.data(), parent.size()));
    }
    select.Reset();
    return step == SQLITE_DONE ? static_cast<int>(urls->GetCount()) : 0;
}

bool DbAccessor::update_table_urls(const data_urls* data)
{
    wxMutexLocker guard(s_mutexDbAccessor);
    if (!m_impl->Ready())
        return false;
    m_impl->Begin();
    const bool renamed = data->new_current_url != data->current_url;
    SqliteStatement& update =
        renamed ? m_impl->statements->update : m_impl->statements->updateInPlace;
    int index = 1;
    if (renamed)
        update.BindText(index++, Utf8Of(data->new_current_url));
    update.BindText(index++, Utf8Of(data->page_title));
    update.BindInt(index++, data->text_flg ? 1 : 0);
    update.BindText(index++, Utf8Of(data->content_type));
    update.BindDouble(index++, data->file_size);
    update.BindText(index, Utf8Of(data->current_url));
    // A failed update (the new URL is another row) changes nothing: SQLite undoes the
    // statement alone, and the transaction goes on.
    const bool updated = update.Step() == SQLITE_DONE;
    update.Reset();
    return m_impl->EndOperation() && updated;
}
