#include "downloader/store/dbaccessor.h"

#include "downloader/store/sqlitestatement.h"
#include "downloader/store/storelock.h"
#include "downloader/util/textconv.h"

#include <wx/filefn.h>
#include <wx/intl.h>

#include <sqlite3.h>

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_set>

// One connection is held for the store's life, with its statements prepared once. By default
// every operation is one transaction, so the file holds the same rows after each call as if it
// had been opened and closed around it; a crawl lets operations share a transaction for a short
// while (SetCommitDelay). The store is written ahead (WAL) with synchronous NORMAL: a killed
// process loses nothing committed and a power cut at most the last commits, never the file's
// consistency, while commits themselves wait for no disk. A file SQLite reports as damaged is
// replaced by a new store when a crawl rebuilds it. Every value is bound as a parameter.

wxMutex DbAccessor::s_mutexDbAccessor;

namespace {

const char* const kDbName = "tarvine.tvn";
const char* const kLockName = "tarvine.tvn.lock";
// SQLite's side files of the store, which go with a damaged one.
const char* const kSideFiles[] = {"tarvine.tvn-wal", "tarvine.tvn-shm", "tarvine.tvn-journal"};

const char* const kJournal = "PRAGMA journal_mode = WAL;";
const char* const kSynchronous = "PRAGMA synchronous = NORMAL;";
const char* const kDropTable = "DROP TABLE IF EXISTS urls;";
const char* const kCreateTable =
    "CREATE TABLE urls (current_url varchar(512) NOT NULL UNIQUE PRIMARY KEY,parent_url "
    "varchar(512),link_deeps integer NOT NULL,page_title varchar(256),text_flg "
    "boolean,content_type varchar(256),file_size integer);";
const char* const kCreateIndex = "CREATE INDEX idx_url ON urls(current_url);";
const char* const kDropOutcomes = "DROP TABLE IF EXISTS outcomes;";
const char* const kCreateOutcomes =
    "CREATE TABLE outcomes (url TEXT NOT NULL PRIMARY KEY, final_url TEXT, parent_url TEXT, "
    "level INTEGER NOT NULL, outcome TEXT NOT NULL, reason TEXT, detail TEXT, http_status "
    "INTEGER, content_type TEXT, path TEXT, bytes INTEGER);";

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
#define OUTCOME_COLUMNS                                                                            \
    " INTO outcomes (url, final_url, parent_url, level, outcome, reason, detail, http_status, "    \
    "content_type, path, bytes) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);"
// A URL's latest outcome replaces its earlier one; a first outcome leaves an earlier one.
const char* const kReplaceOutcome = "INSERT OR REPLACE" OUTCOME_COLUMNS;
const char* const kFirstOutcome = "INSERT OR IGNORE" OUTCOME_COLUMNS;
#undef OUTCOME_COLUMNS
// Most left-out links (fragments above all) are on many pages and have their outcome already:
// looking the URL up costs a fraction of binding the eleven values to be ignored.
const char* const kHasOutcome = "SELECT 1 FROM outcomes WHERE url = ?;";

bool Exec(sqlite3* db, const char* sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// What the file holds once the table is rebuilt is checked too: a damaged page elsewhere
// would fail a later write of the crawl. SQLITE_ROW with "ok" when sound.
int QuickCheck(sqlite3* db, bool* sound)
{
    SqliteStatement check(db, "PRAGMA quick_check(1);");
    if (!check.IsValid())
        return sqlite3_errcode(db);
    const int step = check.Step();
    *sound = step == SQLITE_ROW && check.ColumnText(0) == "ok";
    return step;
}

bool IsDamage(int code)
{
    code &= 0xff;
    return code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
}

void RemoveStoreFiles()
{
    ::unlink(kDbName);
    for (const char* side : kSideFiles)
        ::unlink(side);
}

} // namespace

struct DbAccessor::Impl
{
    ~Impl()
    {
        Commit();
        CloseDatabase();
    }

    enum class Opening { Opened, Damaged, Failed };

    // Opens the store and wipes the table, replacing a damaged store by a new one; false
    // (with the reason in error) when it cannot.
    bool Open()
    {
        where = wxGetCwd() + "/" + kDbName;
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
        Opening opening = OpenDatabase();
        if (opening == Opening::Damaged) {
            // The lock keeps every other crawl away from these files.
            CloseDatabase();
            RemoveStoreFiles();
            opening = OpenDatabase();
            if (opening == Opening::Opened)
                notice = wxString::Format(
                    _("The URL store \"%s\" was damaged and has been replaced by a new one."),
                    where);
        }
        if (opening != Opening::Opened) {
            error = wxString::Format(_("The URL store \"%s\" cannot be created: %s"), where,
                                     wxString::FromUTF8(openError.c_str()));
            return false;
        }
        return true;
    }

    // The store's connection runs without SQLite's own locks: every use of it holds
    // s_mutexDbAccessor already, and the locks SQLite took besides around each call, and
    // around each of its allocations to count them, were a tenth of a crawl's instructions.
    Opening OpenDatabase()
    {
        // Refused once SQLite is in use in the process: it then counts, as before.
        [[maybe_unused]] static const int uncounted = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
        if (sqlite3_open_v2(kDbName, &db, flags, nullptr) != SQLITE_OK)
            return OpeningFailed();
        sqlite3_busy_timeout(db, 2000);
        for (const char* sql : {kJournal, kSynchronous, kDropTable, kCreateTable, kCreateIndex,
                                kDropOutcomes, kCreateOutcomes}) {
            if (!Exec(db, sql))
                return OpeningFailed();
        }
        bool sound = false;
        if (QuickCheck(db, &sound) != SQLITE_ROW)
            return OpeningFailed();
        if (!sound) {
            openError = "the file is damaged";
            return Opening::Damaged;
        }
        statements = std::make_unique<Statements>(db);
        return statements->IsValid() ? Opening::Opened : OpeningFailed();
    }

    // Keeps SQLite's reason and says whether it was damage.
    Opening OpeningFailed()
    {
        openError = db != nullptr ? sqlite3_errmsg(db) : "out of memory";
        return db != nullptr && IsDamage(sqlite3_errcode(db)) ? Opening::Damaged : Opening::Failed;
    }

    void CloseDatabase()
    {
        statements.reset();
        sqlite3_close(db);
        db = nullptr;
    }

    // An operation failed in a way a crawl cannot go on after (not a URL seen before): the
    // store is unusable from here, and ErrorText says why.
    bool OperationFailed()
    {
        if (error.empty())
            error = wxString::Format(_("The URL store \"%s\" cannot be written: %s"), where,
                                     wxString::FromUTF8(sqlite3_errmsg(db)));
        return false;
    }

    bool Ready() const { return error.empty(); }

    // Opens the operation's transaction unless one is open already.
    bool Begin()
    {
        if (!sqlite3_get_autocommit(db))
            return true;
        transactionStart = std::chrono::steady_clock::now();
        return statements->Run(statements->begin) || OperationFailed();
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
        return statements->Run(statements->commit) || OperationFailed();
    }

    struct Statements
    {
        explicit Statements(sqlite3* db)
            : begin(db, "BEGIN;"), commit(db, "COMMIT;"), insert(db, kInsert), select(db, kSelect),
              update(db, kUpdate), updateInPlace(db, kUpdateInPlace),
              replaceOutcome(db, kReplaceOutcome), firstOutcome(db, kFirstOutcome),
              hasOutcome(db, kHasOutcome)
        {
        }
        bool IsValid() const
        {
            return begin.IsValid() && commit.IsValid() && insert.IsValid() && select.IsValid() &&
                   update.IsValid() && updateInPlace.IsValid() && replaceOutcome.IsValid() &&
                   firstOutcome.IsValid() && hasOutcome.IsValid();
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
        SqliteStatement replaceOutcome;
        SqliteStatement firstOutcome;
        SqliteStatement hasOutcome;
    };

    // Runs `record` (one of the outcome statements) for the outcome; SQLITE_DONE on success.
    static int RecordOutcome(SqliteStatement& record, const UrlOutcome& outcome)
    {
        record.BindText(1, outcome.url);
        record.BindText(2, outcome.finalUrl);
        record.BindText(3, outcome.parent);
        record.BindInt(4, outcome.level);
        record.BindText(5, UrlOutcome::KindName(outcome.kind));
        record.BindText(6, outcome.reason);
        record.BindText(7, outcome.detail);
        record.BindInt64(8, outcome.httpStatus);
        record.BindText(9, outcome.contentType);
        record.BindText(10, outcome.path);
        record.BindInt64(11, outcome.bytes);
        const int step = record.Step();
        record.Reset();
        return step;
    }

    std::unique_ptr<StoreLock> lock;
    sqlite3* db = nullptr;
    std::unique_ptr<Statements> statements;
    std::unordered_set<std::string> readUrls; // UTF-8; the crawl's duplicate filter
    std::chrono::milliseconds commitDelay{0};
    std::chrono::steady_clock::time_point transactionStart;
    wxString where;        // the store's full path, for messages
    std::string openError; // SQLite's reason of the last failed opening step
    wxString error;        // why the store is not usable; empty while it is
    wxString notice;       // what the opening did that the user should know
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

wxString DbAccessor::Notice() const
{
    wxMutexLocker guard(s_mutexDbAccessor);
    return wxString(m_impl->notice.wc_str());
}

void DbAccessor::SetCommitDelay(int milliseconds)
{
    wxMutexLocker guard(s_mutexDbAccessor);
    m_impl->commitDelay = std::chrono::milliseconds(milliseconds);
}

bool DbAccessor::insert_table_urls(wxString parent, int deeps, const wxArrayString* urls)
{
    wxMutexLocker guard(s_mutexDbAccessor);
    if (!m_impl->Ready() || !m_impl->Begin())
        return false;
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
        const int step = insert.Step();
        insert.Reset();
        // An insert of a URL that is a row already is skipped; any other failure is the store's.
        if (step != SQLITE_DONE && (step & 0xff) != SQLITE_CONSTRAINT)
            return m_impl->OperationFailed();
    }
    return m_impl->EndOperation();
}

// Whatever waits is committed first, so that the file holds every row a level's select sees.
int DbAccessor::select_table_from_urls(int deeps, wxArrayString* urls, wxArrayString* parents)
{
    wxMutexLocker guard(s_mutexDbAccessor);
    if (!m_impl->Ready() || !m_impl->Commit())
        return 0;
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
    if (step != SQLITE_DONE) {
        m_impl->OperationFailed();
        return 0;
    }
    return static_cast<int>(urls->GetCount());
}

bool DbAccessor::update_table_urls(const data_urls* data)
{
    wxMutexLocker guard(s_mutexDbAccessor);
    if (!m_impl->Ready() || !m_impl->Begin())
        return false;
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
    const int step = update.Step();
    update.Reset();
    if (step != SQLITE_DONE && (step & 0xff) != SQLITE_CONSTRAINT)
        return m_impl->OperationFailed();
    return m_impl->EndOperation() && step == SQLITE_DONE;
}

bool DbAccessor::record_outcome(const UrlOutcome& outcome)
{
    wxMutexLocker guard(s_mutexDbAccessor);
    if (!m_impl->Ready() || !m_impl->Begin())
        return false;
    if (Impl::RecordOutcome(m_impl->statements->replaceOutcome, outcome) != SQLITE_DONE)
        return m_impl->OperationFailed();
    return m_impl->EndOperation();
}

bool DbAccessor::record_new_outcomes(std::vector<UrlOutcome>* outcomes)
{
    wxMutexLocker guard(s_mutexDbAccessor);
    if (!m_impl->Ready() || !m_impl->Begin())
        return false;
    std::size_t kept = 0;
    SqliteStatement& has = m_impl->statements->hasOutcome;
    for (std::size_t i = 0; i < outcomes->size(); ++i) {
        has.BindText(1, (*outcomes)[i].url);
        const int found = has.Step();
        has.Reset();
        if (found == SQLITE_ROW)
            continue; // the URL has an outcome already
        if (found != SQLITE_DONE ||
            Impl::RecordOutcome(m_impl->statements->firstOutcome, (*outcomes)[i]) != SQLITE_DONE)
            return m_impl->OperationFailed();
        if (kept != i)
            (*outcomes)[kept] = std::move((*outcomes)[i]);
        ++kept;
    }
    outcomes->resize(kept);
    return m_impl->EndOperation();
}
