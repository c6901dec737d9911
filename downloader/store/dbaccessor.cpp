#include "downloader/store/dbaccessor.h"

#include "downloader/store/sqlitestatement.h"
#include "downloader/store/storelock.h"
#include "downloader/util/textconv.h"
#include "downloader/util/urldigests.h"

#include <wx/filefn.h>
#include <wx/intl.h>

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// One connection is held for the store's life, with its statements prepared once. By default
// every operation is one transaction, so the file holds the same rows after each call as if it
// had been opened and closed around it; a crawl lets operations share a transaction for a short
// while (SetCommitDelay). The store is written ahead (WAL) with synchronous NORMAL: a killed
// process loses nothing committed and a power cut at most the last commits, never the file's
// consistency nor the order of commits, while commits themselves wait for no disk. A crawl
// carried on after a power cut therefore finds every page with an outcome with its links
// stored, and only requests again the URLs of the lost commits. A file SQLite reports as
// damaged is replaced by a new store when a crawl rebuilds it; a crawl that carries one on
// refuses it and leaves it as it is. Every value is bound as a parameter.

wxMutex DbAccessor::s_mutexDbAccessor;

namespace {

const char* const kDbName = "tarvine.tvn";
const char* const kLockName = "tarvine.tvn.lock";
// SQLite's side files of the store, which go with a damaged one.
const char* const kSideFiles[] = {"tarvine.tvn-wal", "tarvine.tvn-shm", "tarvine.tvn-journal"};

// Marks the file as this program's store in its header, where it is read without SQLite.
constexpr std::uint32_t kApplicationId = 0x54564E31; // "TVN1"
const char* const kSetApplicationId = "PRAGMA application_id = 1414942257;";
static_assert(kApplicationId == 1414942257u, "the pragma's value is the application id");
const char* const kJournal = "PRAGMA journal_mode = WAL;";
// Puts the header written in the log into the file itself, where a later opening reads it.
const char* const kCheckpoint = "PRAGMA wal_checkpoint(TRUNCATE);";
// The log is synced at checkpoints only. SQLite checkpoints after every 1,000 pages of log; a
// crawl rewrites the same index pages again and again, and a checkpoint every 4,000 pages
// copies each of them into the file fewer times and syncs less often (bench/site/RESULTS.md).
// A power cut may lose the commits since the last checkpoint, as before.
const char* const kLogSyncing = "PRAGMA synchronous = NORMAL; PRAGMA wal_autocheckpoint = 4000;";
const char* const kDropTable = "DROP TABLE IF EXISTS urls;";
const char* const kCreateTable =
    "CREATE TABLE urls (current_url varchar(512) NOT NULL UNIQUE PRIMARY KEY,parent_url "
    "varchar(512),link_deeps integer NOT NULL,page_title varchar(256),text_flg "
    "boolean,content_type varchar(256),file_size integer);";
const char* const kCreateIndex = "CREATE INDEX idx_url ON urls(current_url);";
const char* const kDropOutcomes = "DROP TABLE IF EXISTS outcomes;";
// A row spells out only what its parent and its path do not share with its URL: a page and
// the links on it share the site and folders at the start, a saved file's path and its URL
// the folders and name at the end. Spelled out in full they made a large part of each row.
// parent_url and path are generated when read, in the columns' earlier places, byte for byte
// (the parts are counted in bytes, as blobs, so that one may end inside a character).
const char* const kCreateOutcomes =
    "CREATE TABLE outcomes (url TEXT NOT NULL, final_url TEXT, parent_url TEXT GENERATED "
    "ALWAYS AS (CAST(substr(CAST(url AS BLOB), 1, parent_shared) || parent_rest AS TEXT)) "
    "VIRTUAL, level INTEGER NOT NULL, outcome TEXT NOT NULL, reason TEXT, detail TEXT, "
    "http_status INTEGER, content_type TEXT, path TEXT GENERATED ALWAYS AS (CAST(path_rest || "
    "substr(CAST(url AS BLOB), length(CAST(url AS BLOB)) + 1 - path_shared) AS TEXT)) VIRTUAL, "
    "bytes INTEGER, parent_shared INTEGER NOT NULL, parent_rest TEXT NOT NULL, path_shared "
    "INTEGER NOT NULL, path_rest TEXT NOT NULL);";
// Whether the outcome table is of that layout: a store of an earlier version spells its
// parents and paths out, and a crawl carried on writes them so.
const char* const kOutcomesInParts =
    "SELECT count(*) FROM pragma_table_xinfo('outcomes') WHERE name = 'parent_rest';";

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
// One row a URL. A crawl knows which URLs have a row without asking the file, so the index
// is made only when a row is to be replaced, and for a crawl carried on, which asks the file:
// a fresh crawl appends its rows instead of inserting each into a tree of long keys, which
// doubled the store's page reads and writes. A store of an earlier version has the URL as
// its primary key instead.
const char* const kIndexOutcomeUrls =
    "CREATE UNIQUE INDEX IF NOT EXISTS idx_outcome_url ON outcomes(url);";
const char* const kOutcomeUrlsIndexed =
    "SELECT count(*) FROM pragma_index_list('outcomes') WHERE \"unique\" = 1;";
// Redirects ended at final_url; only those rows are indexed, for the pending URLs' select.
const char* const kCreateFinalIndex =
    "CREATE INDEX idx_final_url ON outcomes(final_url) WHERE final_url <> '';";
const char* const kDropJob = "DROP TABLE IF EXISTS job;";
const char* const kCreateJob = "CREATE TABLE job (name TEXT NOT NULL, value TEXT NOT NULL);";
const char* const kClearJob = "DELETE FROM job;";
const char* const kInsertSetting = "INSERT INTO job (name, value) VALUES (?, ?);";
const char* const kSelectSettings = "SELECT name, value FROM job ORDER BY rowid;";
// A URL is pending while no outcome other than ?2 is recorded for it, under its own URL or as
// where a recorded URL's redirects ended (a renamed row). ?2 is 'failed' for a retry of the
// failures, else '' (which no outcome is).
const char* const kSelectPending =
    "SELECT current_url, parent_url FROM urls AS u WHERE link_deeps = ?1 "
    "AND NOT EXISTS (SELECT 1 FROM outcomes WHERE url = u.current_url AND outcome <> ?2) "
    "AND NOT EXISTS (SELECT 1 FROM outcomes WHERE final_url = u.current_url AND final_url <> '' "
    "AND outcome <> ?2) ORDER BY rowid;";
const char* const kDeepestLevel = "SELECT MAX(link_deeps) FROM urls;";
// The URL as it was queued of each row a redirect renamed, which the row no longer names: a
// crawl carried on records the row's outcome under it, as the uninterrupted crawl does.
const char* const kDropRenames = "DROP TABLE IF EXISTS renames;";
const char* const kCreateRenames =
    "CREATE TABLE renames (final_url TEXT NOT NULL PRIMARY KEY, url TEXT NOT NULL);";
const char* const kRecordRename = "INSERT OR REPLACE INTO renames (final_url, url) VALUES (?, ?);";
const char* const kQueuedUrl = "SELECT url FROM renames WHERE final_url = ?;";
// The digest of each content saved while duplicates are looked for, and where it was saved. A
// store of an earlier version gains the table when it is carried on.
const char* const kDropDigests = "DROP TABLE IF EXISTS digests;";
const char* const kCreateDigests = "CREATE TABLE IF NOT EXISTS digests (digest TEXT NOT NULL "
                                   "PRIMARY KEY, path TEXT NOT NULL) WITHOUT ROWID;";
const char* const kRecordDigest = "INSERT OR REPLACE INTO digests (digest, path) VALUES (?, ?);";
const char* const kPathOfDigest = "SELECT path FROM digests WHERE digest = ?;";
// The bytes of content transfers cut short, kept for the next attempt of their URL: where, and
// the validator and length of the answer they came with.
const char* const kDropParts = "DROP TABLE IF EXISTS parts;";
const char* const kCreateParts =
    "CREATE TABLE IF NOT EXISTS parts (url TEXT NOT NULL PRIMARY KEY, file TEXT NOT NULL, "
    "validator TEXT NOT NULL, length INTEGER NOT NULL) WITHOUT ROWID;";
const char* const kRecordPart =
    "INSERT OR REPLACE INTO parts (url, file, validator, length) VALUES (?, ?, ?, ?);";
const char* const kSelectPart = "SELECT file, validator, length FROM parts WHERE url = ?;";
const char* const kForgetPart = "DELETE FROM parts WHERE url = ?;";
const char* const kAnyPart = "SELECT count(*) FROM parts;";
// Unindexed: asked only for the few contents a crawl carried on finds at their place.
const char* const kPathSaved = "SELECT 1 FROM outcomes WHERE path = ? AND outcome = ? LIMIT 1;";
// Each URL, and whether it has an outcome.
const char* const kSeenUrls = "SELECT current_url, 0 FROM urls UNION ALL SELECT url, 1 FROM "
                              "outcomes UNION ALL SELECT url, 0 FROM renames;";
const char* const kCountTables = "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND "
                                 "name IN ('urls', 'outcomes', 'job', 'renames');";
constexpr long long kStoreTables = 4;

// Both layouts take the values in the same order: the parent and the path each as the length
// they share with the URL and the rest, or (the earlier layout) whole.
#define OUTCOME_VALUES "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13);"
#define OUTCOME_COLUMNS                                                                            \
    " INTO outcomes (url, final_url, parent_shared, parent_rest, level, outcome, reason, "         \
    "detail, http_status, content_type, path_shared, path_rest, bytes) " OUTCOME_VALUES
#define WHOLE_OUTCOME_COLUMNS                                                                      \
    " INTO outcomes (url, final_url, parent_url, level, outcome, reason, detail, http_status, "    \
    "content_type, path, bytes) VALUES (?1, ?2, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?12, ?13);"
// A URL's latest outcome replaces its earlier one (through the unique index, once made).
const char* const kReplaceOutcome = "INSERT OR REPLACE" OUTCOME_COLUMNS;
const char* const kReplaceWholeOutcome = "INSERT OR REPLACE" WHOLE_OUTCOME_COLUMNS;
// A left-out link's outcome never replaces one: an outcome of its URL recorded meanwhile made
// the unique index as it replaced, and is the later of the two.
const char* const kFirstOutcome = "INSERT OR IGNORE" OUTCOME_COLUMNS;
const char* const kFirstWholeOutcome = "INSERT OR IGNORE" WHOLE_OUTCOME_COLUMNS;
#undef WHOLE_OUTCOME_COLUMNS
#undef OUTCOME_COLUMNS
#undef OUTCOME_VALUES

// How many bytes `text` starts with that `url` starts with too.
std::size_t SharedStart(const std::string& url, const std::string& text)
{
    const std::size_t most = std::min(url.size(), text.size());
    return static_cast<std::size_t>(
        std::mismatch(url.begin(), url.begin() + most, text.begin()).first - url.begin());
}

// How many bytes `text` ends with that `url` ends with too.
std::size_t SharedEnd(const std::string& url, const std::string& text)
{
    const std::size_t most = std::min(url.size(), text.size());
    return static_cast<std::size_t>(
        std::mismatch(url.rbegin(), url.rbegin() + most, text.rbegin()).first - url.rbegin());
}

// Whether `countQuery` counts more than none; no when it cannot be asked.
bool CountsAny(sqlite3* db, const char* countQuery)
{
    SqliteStatement count(db, countQuery);
    return count.IsValid() && count.Step() == SQLITE_ROW && count.ColumnInt64(0) > 0;
}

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

bool Exists(const char* path)
{
    struct stat info;
    return ::lstat(path, &info) == 0;
}

// What a file's first bytes say it is, read without SQLite, which would make side files and
// may write to a file it opens.
enum class FileKind { NotSqlite, OtherSqlite, Store };

FileKind KindOfFile(const char* path, std::uint32_t* applicationId)
{
    unsigned char header[100] = {};
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return FileKind::NotSqlite;
    const ssize_t got = ::read(fd, header, sizeof header);
    ::close(fd);
    static const char kMagic[] = "SQLite format 3";
    if (got != static_cast<ssize_t>(sizeof header) ||
        std::memcmp(header, kMagic, sizeof kMagic) != 0)
        return FileKind::NotSqlite;
    // Big-endian at offset 68.
    *applicationId = static_cast<std::uint32_t>(header[68]) << 24 |
                     static_cast<std::uint32_t>(header[69]) << 16 |
                     static_cast<std::uint32_t>(header[70]) << 8 | header[71];
    return *applicationId == kApplicationId ? FileKind::Store : FileKind::OtherSqlite;
}

// SQLite's side files that exist now, so that those an opening made can go again.
struct SideFilesBefore
{
    SideFilesBefore()
    {
        for (std::size_t i = 0; i < sizeof kSideFiles / sizeof kSideFiles[0]; ++i)
            there[i] = Exists(kSideFiles[i]);
    }
    void RemoveNewOnes() const
    {
        for (std::size_t i = 0; i < sizeof kSideFiles / sizeof kSideFiles[0]; ++i) {
            if (!there[i])
                ::unlink(kSideFiles[i]);
        }
    }
    bool there[sizeof kSideFiles / sizeof kSideFiles[0]] = {};
};

} // namespace

// An outcome kept for the next operation to write.
struct RecordedOutcome
{
    UrlOutcome outcome;
    bool replaces = false; // whether the URL had an outcome already
};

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
        if (!TakeLock())
            return false;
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

    bool TakeLock()
    {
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
        return true;
    }

    // Opens the store a crawl of this program left, with its rows; false (with the reason in
    // error, the files as they were) when there is none or it is not one that can be carried
    // on. The file's kind is read before SQLite or the lock touch anything.
    bool OpenExisting()
    {
        where = wxGetCwd() + "/" + kDbName;
        if (!Exists(kDbName)) {
            error = wxString::Format(_("There is no URL store \"%s\" to carry on."), where);
            return false;
        }
        std::uint32_t applicationId = 0;
        switch (KindOfFile(kDbName, &applicationId)) {
        case FileKind::NotSqlite:
            error = wxString::Format(
                _("\"%s\" is not a URL store of this program (not an SQLite database)."), where);
            return false;
        case FileKind::OtherSqlite:
            error = applicationId != 0
                        ? wxString::Format(_("\"%s\" is another program's database, not a URL "
                                             "store of this program."),
                                           where)
                        : wxString::Format(_("\"%s\" cannot be carried on: it is another "
                                             "program's database, or a URL store of an earlier "
                                             "version, which did not record the crawl's "
                                             "settings."),
                                           where);
            return false;
        case FileKind::Store:
            break;
        }
        const bool lockWasThere = Exists(kLockName);
        if (!TakeLock())
            return false;
        const SideFilesBefore sides;
        if (OpenStoredDatabase())
            return true;
        CloseDatabase();
        sides.RemoveNewOnes();
        if (!lockWasThere)
            ::unlink(kLockName);
        return false;
    }

    // The existing file under SQLite. Until it is found sound, closing it writes nothing to it
    // (no checkpoint of its log).
    bool OpenStoredDatabase()
    {
        if (sqlite3_open_v2(kDbName, &db, OpenFlags(SQLITE_OPEN_READWRITE), nullptr) != SQLITE_OK ||
            sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr) != SQLITE_OK)
            return StoredDatabaseRefused();
        sqlite3_busy_timeout(db, 2000);
        SqliteStatement tables(db, kCountTables);
        if (!tables.IsValid() || tables.Step() != SQLITE_ROW)
            return StoredDatabaseRefused();
        if (tables.ColumnInt64(0) != kStoreTables)
            return Refused(true, "tables are missing");
        bool sound = false;
        if (QuickCheck(db, &sound) != SQLITE_ROW)
            return StoredDatabaseRefused();
        if (!sound)
            return Refused(true, "the integrity check failed");
        if (sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr) != SQLITE_OK ||
            !Exec(db, kLogSyncing))
            return StoredDatabaseRefused();
        // A table in parts taken for the earlier layout refuses its statements.
        statements = std::make_unique<Statements>(db, CountsAny(db, kOutcomesInParts));
        if (!statements->IsValid())
            return StoredDatabaseRefused();
        return LoadSeenUrls() &&
               ((IndexOutcomeUrls() && Exec(db, kCreateDigests) && Exec(db, kCreateParts) &&
                 ((partsKept = CountsAny(db, kAnyPart)), true)) ||
                StoredDatabaseRefused());
    }

    // SQLite's reason, said as damage when it is.
    bool StoredDatabaseRefused()
    {
        const bool damaged = OpeningFailed() == Opening::Damaged;
        return Refused(damaged, openError);
    }

    bool Refused(bool damaged, const std::string& why)
    {
        const wxString reason = wxString::FromUTF8(why.c_str());
        error = damaged ? wxString::Format(_("The URL store \"%s\" is damaged (%s): it cannot "
                                             "be carried on."),
                                           where, reason)
                        : wxString::Format(_("The URL store \"%s\" cannot be opened: %s"), where,
                                           reason);
        return false;
    }

    // The duplicate filter of a crawl carried on, every URL it entered or recorded, and the
    // URLs that have an outcome.
    bool LoadSeenUrls()
    {
        SqliteStatement seen(db, kSeenUrls);
        if (!seen.IsValid())
            return StoredDatabaseRefused();
        int step = SQLITE_DONE;
        while ((step = seen.Step()) == SQLITE_ROW) {
            const std::string url = seen.ColumnText(0);
            readUrls.Insert(url);
            if (seen.ColumnInt64(1) != 0)
                outcomeUrls.Insert(url);
        }
        return step == SQLITE_DONE || StoredDatabaseRefused();
    }

    // Makes the unique index of the outcomes' URLs unless the table has one.
    bool IndexOutcomeUrls()
    {
        if (!outcomeUrlsIndexed)
            outcomeUrlsIndexed = CountsAny(db, kOutcomeUrlsIndexed) || Exec(db, kIndexOutcomeUrls);
        return outcomeUrlsIndexed;
    }

    // The store's connection runs without SQLite's own locks: every use of it holds
    // s_mutexDbAccessor already, and the locks SQLite took besides around each call, and
    // around each of its allocations to count them, were a tenth of a crawl's instructions.
    static int OpenFlags(int mode)
    {
        // Refused once SQLite is in use in the process: it then counts, as before.
        [[maybe_unused]] static const int uncounted = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        return mode | SQLITE_OPEN_NOMUTEX;
    }

    Opening OpenDatabase()
    {
        const int flags = OpenFlags(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        if (sqlite3_open_v2(kDbName, &db, flags, nullptr) != SQLITE_OK)
            return OpeningFailed();
        sqlite3_busy_timeout(db, 2000);
        // The mark goes into the file's header before the log takes the writes.
        for (const char* sql : {kSetApplicationId, kJournal, kLogSyncing, kDropTable, kCreateTable,
                                kCreateIndex, kDropOutcomes, kCreateOutcomes, kCreateFinalIndex,
                                kDropJob, kCreateJob, kDropRenames, kCreateRenames, kDropDigests,
                                kCreateDigests, kDropParts, kCreateParts, kCheckpoint}) {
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
        statements = std::make_unique<Statements>(db, true);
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
        failed = true;
        if (error.empty())
            error = wxString::Format(_("The URL store \"%s\" cannot be written: %s"), where,
                                     wxString::FromUTF8(sqlite3_errmsg(db)));
        return false;
    }

    // The text the one-column query `sql` gives for `key`; `absent` when it gives none, or when
    // the store is not usable (a failure makes it so).
    std::string TextByKey(const char* sql, const std::string& key, const std::string& absent)
    {
        if (!Ready())
            return absent;
        SqliteStatement select(db, sql);
        select.BindText(1, key);
        const int step = select.Step();
        if (step == SQLITE_ROW)
            return select.ColumnText(0);
        if (step != SQLITE_DONE)
            OperationFailed();
        return absent;
    }

    // Lock-free, for the workers' checks after each write.
    bool Ready() const { return !failed; }

    // Opens the operation's transaction unless one is open already, and writes into it first
    // the outcomes recorded since the last operation.
    bool Begin()
    {
        if (sqlite3_get_autocommit(db)) {
            transactionStart = std::chrono::steady_clock::now();
            if (!statements->Run(statements->begin))
                return OperationFailed();
        }
        return WriteRecordedOutcomes();
    }

    // Outcomes wait in memory while transactions are shared: a worker leaves its outcome
    // there without waiting for the store, and the next operation writes them all at once.
    void KeepOutcome(const UrlOutcome& outcome)
    {
        const std::lock_guard<std::mutex> guard(recordedMutex);
        const bool first = outcomeUrls.Insert(outcome.url);
        recorded.push_back({outcome, !first});
    }

    // The links whose URLs have no outcome yet, written or waiting, in their order; from here
    // on they have one.
    std::vector<const LeftOutUrl*> FirstOutcomes(const std::vector<LeftOutUrl>& links)
    {
        std::vector<const LeftOutUrl*> first;
        const std::lock_guard<std::mutex> guard(recordedMutex);
        for (const LeftOutUrl& link : links) {
            if (outcomeUrls.Insert(link.url))
                first.push_back(&link);
        }
        return first;
    }

    // Enters each URL not seen before in this crawl. False when the store failed.
    bool InsertUrls(const std::string& parent, int deeps, const wxArrayString& urls)
    {
        SqliteStatement& insert = statements->insert;
        for (const wxString& each : urls) {
            std::string url = Utf8Of(each);
            if (!readUrls.Insert(url))
                continue; // seen earlier in this crawl
            insert.BindText(1, url);
            insert.BindText(2, parent);
            insert.BindInt(3, deeps);
            insert.BindText(4, std::string());
            insert.BindInt(5, 0);
            insert.BindText(6, std::string());
            insert.BindDouble(7, -1.0);
            const int step = insert.Step();
            insert.Reset();
            // An insert of a URL that is a row already is skipped; any other failure is the
            // store's.
            if (step != SQLITE_DONE && (step & 0xff) != SQLITE_CONSTRAINT)
                return OperationFailed();
        }
        return true;
    }

    // The skipped outcomes of links sifted by FirstOutcomes. False when the store failed.
    bool WriteLeftOut(const std::string& parent, int level,
                      const std::vector<const LeftOutUrl*>& links)
    {
        UrlOutcome outcome;
        outcome.parent = parent;
        outcome.level = level;
        outcome.kind = UrlOutcome::Kind::Skipped;
        for (const LeftOutUrl* link : links) {
            outcome.url = link->url;
            outcome.reason = link->reason;
            if (RecordOutcome(statements->firstOutcome, outcome) != SQLITE_DONE)
                return OperationFailed();
            // An outcome of the URL kept since it was sifted, and written just now, is the
            // later.
            if (sqlite3_changes(db) > 0)
                Tell(outcome);
        }
        return true;
    }

    bool OutcomesRecorded()
    {
        const std::lock_guard<std::mutex> guard(recordedMutex);
        return !recorded.empty();
    }

    bool WriteRecordedOutcomes()
    {
        {
            const std::lock_guard<std::mutex> guard(recordedMutex);
            if (recorded.empty())
                return true;
            recorded.swap(writing);
        }
        const bool written =
            std::all_of(writing.begin(), writing.end(),
                        [this](const RecordedOutcome& kept) { return WriteOutcome(kept); });
        writing.clear();
        return written;
    }

    bool WriteOutcome(const RecordedOutcome& kept)
    {
        // A URL's second outcome replaces its first, which takes the index.
        if (kept.replaces && !IndexOutcomeUrls())
            return OperationFailed();
        if (RecordOutcome(statements->replaceOutcome, kept.outcome) != SQLITE_DONE)
            return OperationFailed();
        Tell(kept.outcome);
        return true;
    }

    // Ends an operation: commits unless its transaction may stay open a while longer. False
    // when a due commit failed.
    bool EndOperation()
    {
        const std::chrono::milliseconds delay(commitDelayMs);
        if (delay.count() > 0 && std::chrono::steady_clock::now() - transactionStart < delay)
            return true;
        return Commit();
    }

    // Commits the open transaction, if any (a failed statement may have rolled it back), with
    // the outcomes waiting to be written.
    bool Commit()
    {
        if (statements == nullptr)
            return true;
        if (Ready() && OutcomesRecorded() && !Begin())
            return false;
        if (sqlite3_get_autocommit(db))
            return true;
        if (FileMoved())
            return FileMovedFailure();
        if (listener != nullptr)
            listener->OnOutcomesCommitting();
        return statements->Run(statements->commit) || OperationFailed();
    }

    // SQLite commits on into a file removed or renamed under it, where no later crawl, report
    // or window finds the rows: that is a failed write, not a success.
    bool FileMoved() const
    {
        int moved = 0;
        return sqlite3_file_control(db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK &&
               moved != 0;
    }

    bool FileMovedFailure()
    {
        failed = true;
        if (error.empty())
            error = wxString::Format(
                _("The URL store \"%s\" was removed or moved while the crawl ran: the crawl's "
                  "record is lost."),
                where);
        return false;
    }

    void Tell(const UrlOutcome& outcome) const
    {
        if (listener != nullptr)
            listener->OnUrlOutcome(outcome);
    }

    struct Statements
    {
        Statements(sqlite3* db, bool inParts)
            : begin(db, "BEGIN;"), commit(db, "COMMIT;"), insert(db, kInsert), select(db, kSelect),
              update(db, kUpdate), updateInPlace(db, kUpdateInPlace),
              recordRename(db, kRecordRename),
              replaceOutcome(db, inParts ? kReplaceOutcome : kReplaceWholeOutcome),
              firstOutcome(db, inParts ? kFirstOutcome : kFirstWholeOutcome),
              selectPending(db, kSelectPending), deepestLevel(db, kDeepestLevel),
              outcomesInParts(inParts)
        {
        }
        bool IsValid() const
        {
            return begin.IsValid() && commit.IsValid() && insert.IsValid() && select.IsValid() &&
                   update.IsValid() && updateInPlace.IsValid() && recordRename.IsValid() &&
                   replaceOutcome.IsValid() && firstOutcome.IsValid() && selectPending.IsValid() &&
                   deepestLevel.IsValid();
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
        SqliteStatement recordRename;
        SqliteStatement replaceOutcome;
        SqliteStatement firstOutcome;
        SqliteStatement selectPending;
        SqliteStatement deepestLevel;
        bool outcomesInParts; // the outcome table's layout: parents and paths in parts
    };

    // Appends the rows `select` (bound already) gives: URL and parent. The number of URLs
    // afterwards, or 0 on failure.
    int SelectUrls(SqliteStatement& select, wxArrayString* urls, wxArrayString* parents)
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
            OperationFailed();
            return 0;
        }
        return static_cast<int>(urls->GetCount());
    }

    // Runs `record` (one of the outcome statements) for the outcome; SQLITE_DONE on success.
    int RecordOutcome(SqliteStatement& record, const UrlOutcome& outcome)
    {
        const bool inParts = statements->outcomesInParts;
        const std::size_t parentShared = inParts ? SharedStart(outcome.url, outcome.parent) : 0;
        const std::size_t pathShared = inParts ? SharedEnd(outcome.url, outcome.path) : 0;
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
        record.BindTextView(
            12, std::string_view(outcome.path).substr(0, outcome.path.size() - pathShared));
        record.BindInt64(13, outcome.bytes);
        const int step = record.Step();
        record.Reset();
        return step;
    }

    std::unique_ptr<StoreLock> lock;
    sqlite3* db = nullptr;
    std::unique_ptr<Statements> statements;
    UrlDigests readUrls;    // every URL the crawl met: its duplicate filter
    UrlDigests outcomeUrls; // every URL with an outcome, written or waiting
    // The table `parts` has a row, or had one in this crawl. Read without the lock: most
    // crawls keep no part, and their workers need not wait for the store to learn it.
    std::atomic<bool> partsKept{false};
    bool outcomeUrlsIndexed = false; // whether `outcomes` has its unique index of the URLs
    // Read without the store's lock too: while it is above 0, outcomes wait for the next
    // operation.
    std::atomic<int> commitDelayMs{0};
    std::atomic<bool> failed{false};       // whether the store is unusable: error says why
    std::mutex recordedMutex;              // guards recorded and, once open, outcomeUrls
    std::vector<RecordedOutcome> recorded; // outcomes not yet written
    std::vector<RecordedOutcome> writing;  // those being written, under the store's lock
    OutcomeListener* listener = nullptr;
    std::chrono::steady_clock::time_point transactionStart;
    wxString where;        // the store's full path, for messages
    std::string openError; // SQLite's reason of the last failed opening step
    wxString error;        // why the store is not usable; empty while it is
    wxString notice;       // what the opening did that the user should know
};

DbAccessor::DbAccessor(StoreOpening opening) : m_impl(std::make_unique<Impl>())
{
    wxMutexLocker guard(s_mutexDbAccessor);
    if (opening == StoreOpening::Fresh)
        m_impl->Open();
    else
        m_impl->OpenExisting();
    m_impl->failed = !m_impl->error.empty();
}

DbAccessor::~DbAccessor()
{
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
    m_impl->commitDelayMs = milliseconds;
}

void DbAccessor::SetOutcomeListener(OutcomeListener* listener)
{
    wxMutexLocker guard(s_mutexDbAccessor);
    m_impl->listener = listener;
}

bool DbAccessor::insert_table_urls(wxString parent, int deeps, const wxArrayString* urls)
{
    wxMutexLocker guard(s_mutexDbAccessor);
    if (!m_impl->Ready() || !m_impl->Begin())
        return false;
    if (urls != nullptr && !m_impl->InsertUrls(Utf8Of(parent), deeps, *urls))
        return false;
    return m_impl->EndOperation();
}

bool DbAccessor::insert_page_links(const wxString& parent, int level, const wxArrayString& urls,
                                   const std::vector<LeftOutUrl>& leftOut)
{
    // Links recorded already, from this page or another, are sifted out before the store's
    // lock is taken.
    const std::vector<const LeftOutUrl*> first = m_impl->FirstOutcomes(leftOut);
    if (urls.IsEmpty() && first.empty())
        return m_impl->Ready();
    wxMutexLocker guard(s_mutexDbAccessor);
    if (!m_impl->Ready() || !m_impl->Begin())
        return false;
    const std::string parentUtf8 = Utf8Of(parent);
    if (!m_impl->InsertUrls(parentUtf8, level, urls) ||
        !m_impl->WriteLeftOut(parentUtf8, level, first))
        return false;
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
    return m_impl->SelectUrls(select, urls, parents);
}

int DbAccessor::select_pending_urls(int deeps, bool failedToo, wxArrayString* urls,
                                    wxArrayString* parents)
{
    wxMutexLocker guard(s_mutexDbAccessor);
    if (!m_impl->Ready() || !m_impl->Commit())
        return 0;
    SqliteStatement& select = m_impl->statements->selectPending;
    select.BindInt(1, deeps);
    select.BindText(2, failedToo ? UrlOutcome::KindName(UrlOutcome::Kind::Failed) : "");
    return m_impl->SelectUrls(select, urls, parents);
}

bool DbAccessor::path_saved(const std::string& path)
{
    wxMutexLocker guard(s_mutexDbAccessor);
    if (!m_impl->Ready() || (m_impl->OutcomesRecorded() && !m_impl->Begin()))
        return false;
    SqliteStatement select(m_impl->db, kPathSaved);
    select.BindText(1, path);
    select.BindText(2, UrlOutcome::KindName(UrlOutcome::Kind::Saved));
    const int step = select.Step();
    if (step != SQLITE_ROW && step != SQLITE_DONE)
        m_impl->OperationFailed();
    return step == SQLITE_ROW;
}

std::string DbAccessor::path_of_digest(const std::string& digest)
{
    wxMutexLocker guard(s_mutexDbAccessor);
    return m_impl->TextByKey(kPathOfDigest, digest, std::string());
}

bool DbAccessor::record_digest(const std::string& digest, const std::string& path)
{
    wxMutexLocker guard(s_mutexDbAccessor);
    if (!m_impl->Ready() || !m_impl->Begin())
        return false;
    SqliteStatement insert(m_impl->db, kRecordDigest);
    insert.BindText(1, digest);
    insert.BindText(2, path);
    if (insert.Step() != SQLITE_DONE)
        return m_impl->OperationFailed();
    return m_impl->EndOperation();
}

bool DbAccessor::kept_part(const std::string& url, KeptPart* part)
{
    if (!m_impl->partsKept)
        return false;
    wxMutexLocker guard(s_mutexDbAccessor);
    if (!m_impl->Ready())
        return false;
    SqliteStatement select(m_impl->db, kSelectPart);
    select.BindText(1, url);
    const int step = select.Step();
    if (step == SQLITE_ROW) {
        part->file = select.ColumnText(0);
        part->validator = select.ColumnText(1);
        part->length = select.ColumnInt64(2);
        return true;
    }
    if (step != SQLITE_DONE)
        m_impl->OperationFailed();
    return false;
}

bool DbAccessor::record_part(const std::string& url, const KeptPart& part)
{
    wxMutexLocker guard(s_mutexDbAccessor);
    if (!m_impl->Ready() || !m_impl->Begin())
        return false;
    SqliteStatement insert(m_impl->db, kRecordPart);
    insert.BindText(1, url);
    insert.BindText(2, part.file);
    insert.BindText(3, part.validator);
    insert.BindInt64(4, part.length);
    if (insert.Step() != SQLITE_DONE)
        return m_impl->OperationFailed();
    m_impl->partsKept = true;
    // At once: the bytes that follow are kept for a crawl carried on after a kill.
    return m_impl->Commit();
}

bool DbAccessor::forget_part(const std::string& url)
{
    if (!m_impl->partsKept)
        return true;
    wxMutexLocker guard(s_mutexDbAccessor);
    if (!m_impl->Ready() || !m_impl->Begin())
        return m_impl->Ready();
    SqliteStatement remove(m_impl->db, kForgetPart);
    remove.BindText(1, url);
    if (remove.Step() != SQLITE_DONE)
        return m_impl->OperationFailed();
    return m_impl->EndOperation();
}

std::string DbAccessor::queued_url_of(const std::string& rowUrl)
{
    wxMutexLocker guard(s_mutexDbAccessor);
    return m_impl->TextByKey(kQueuedUrl, rowUrl, rowUrl);
}

int DbAccessor::deepest_level()
{
    wxMutexLocker guard(s_mutexDbAccessor);
    if (!m_impl->Ready() || !m_impl->Commit())
        return -1;
    SqliteStatement& deepest = m_impl->statements->deepestLevel;
    const int step = deepest.Step();
    // MAX of no rows is NULL.
    const int level = step == SQLITE_ROW && !deepest.ColumnText(0).empty()
                          ? static_cast<int>(deepest.ColumnInt64(0))
                          : -1;
    deepest.Reset();
    if (step != SQLITE_ROW)
        m_impl->OperationFailed();
    return level;
}

bool DbAccessor::write_settings(const StoredSettings& settings)
{
    wxMutexLocker guard(s_mutexDbAccessor);
    if (!m_impl->Ready() || !m_impl->Begin() || !Exec(m_impl->db, kClearJob))
        return m_impl->OperationFailed();
    SqliteStatement insert(m_impl->db, kInsertSetting);
    for (const auto& setting : settings) {
        insert.BindText(1, setting.first);
        insert.BindText(2, setting.second);
        const int step = insert.Step();
        insert.Reset();
        if (step != SQLITE_DONE)
            return m_impl->OperationFailed();
    }
    return m_impl->Commit();
}

bool DbAccessor::read_settings(StoredSettings* settings)
{
    wxMutexLocker guard(s_mutexDbAccessor);
    if (!m_impl->Ready() || !m_impl->Commit())
        return false;
    SqliteStatement select(m_impl->db, kSelectSettings);
    int step = SQLITE_DONE;
    while ((step = select.Step()) == SQLITE_ROW)
        settings->emplace_back(select.ColumnText(0), select.ColumnText(1));
    return step == SQLITE_DONE || m_impl->OperationFailed();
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
    if (renamed && step == SQLITE_DONE && sqlite3_changes(m_impl->db) > 0) {
        SqliteStatement& record = m_impl->statements->recordRename;
        record.BindText(1, Utf8Of(data->new_current_url));
        record.BindText(2, Utf8Of(data->current_url));
        if (!Impl::Statements::Run(record))
            return m_impl->OperationFailed();
    }
    return m_impl->EndOperation() && step == SQLITE_DONE;
}

bool DbAccessor::commit_waiting()
{
    wxMutexLocker guard(s_mutexDbAccessor);
    return m_impl->Ready() && m_impl->Commit();
}

bool DbAccessor::record_outcome(const UrlOutcome& outcome)
{
    m_impl->KeepOutcome(outcome);
    if (m_impl->commitDelayMs > 0)
        return m_impl->Ready(); // a write that fails shows in the next operation
    wxMutexLocker guard(s_mutexDbAccessor);
    return m_impl->Ready() && m_impl->Begin() && m_impl->EndOperation();
}
