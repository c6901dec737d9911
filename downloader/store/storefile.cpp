#include "downloader/store/storefile.h"

#include "downloader/store/storelayout.h"

#include <wx/filefn.h>
#include <wx/intl.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

// A file SQLite reports as damaged is replaced by a new store when a crawl makes it anew; a
// crawl that carries one on refuses it and leaves it as it is. A crawl carried on after a power
// cut finds every page with an outcome with its links stored, and only requests again the URLs
// of the lost commits.

namespace {

const char* const kDbName = "tarvine.tvn";
const char* const kLockName = "tarvine.tvn.lock";
// SQLite's side files of the store, which go with a damaged one.
const char* const kSideFiles[] = {"tarvine.tvn-wal", "tarvine.tvn-shm", "tarvine.tvn-journal"};
constexpr std::size_t kSideFileCount = sizeof kSideFiles / sizeof kSideFiles[0];
static_assert(kSideFileCount == 3, "StoreFile notes whether each side file was there");

// Marks the file as this program's store in its header, where it is read without SQLite.
constexpr std::uint32_t kApplicationId = 0x54564E31; // "TVN1"
const char* const kSetApplicationId = "PRAGMA application_id = 1414942257;";
static_assert(kApplicationId == 1414942257u, "the pragma's value is the application id");
const char* const kJournal = "PRAGMA journal_mode = WAL;";
// Puts the header written in the log into the file itself, where a later opening reads it.
const char* const kCheckpoint = "PRAGMA wal_checkpoint(TRUNCATE);";
// The log is synced at checkpoints only. SQLite checkpoints after every 1,000 pages of log; a
// crawl rewrites the same index pages again and again, and a checkpoint every 4,000 pages
// (16 MB of log) copies each of them into the file fewer times and syncs a third as often. A
// power cut may lose the commits since the last checkpoint, as before.
const char* const kLogSyncing = "PRAGMA synchronous = NORMAL; PRAGMA wal_autocheckpoint = 4000;";

// What the file holds is checked too: a damaged page elsewhere would fail a later write of the
// crawl. SQLITE_ROW with "ok" when sound.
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

bool Exists(const char* path)
{
    struct stat info;
    return ::lstat(path, &info) == 0;
}

void RemoveStoreFiles()
{
    ::unlink(kDbName);
    for (const char* side : kSideFiles)
        ::unlink(side);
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

// The store's connection runs without SQLite's own locks: every use of it holds the store's
// lock already, and the locks SQLite took besides around each call, and around each of its
// allocations to count them, were a tenth of a crawl's instructions.
int OpenFlags(int mode)
{
    // Refused once SQLite is in use in the process: it then counts, as before.
    [[maybe_unused]] static const int uncounted = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    return mode | SQLITE_OPEN_NOMUTEX;
}

} // namespace

StoreFile::~StoreFile()
{
    CloseDatabase();
}

bool StoreFile::OpenFresh()
{
    m_where = wxGetCwd() + "/" + kDbName;
    if (!TakeLock())
        return Failed();
    Opening opening = OpenDatabase();
    if (opening == Opening::Damaged) {
        // The lock keeps every other crawl away from these files.
        CloseDatabase();
        RemoveStoreFiles();
        opening = OpenDatabase();
        if (opening == Opening::Opened)
            m_notice = wxString::Format(
                _("The URL store \"%s\" was damaged and has been replaced by a new one."), m_where);
    }
    if (opening != Opening::Opened) {
        m_error = wxString::Format(_("The URL store \"%s\" cannot be created: %s"), m_where,
                                   wxString::FromUTF8(m_openError.c_str()));
        return Failed();
    }
    return true;
}

bool StoreFile::TakeLock()
{
    m_lock = std::make_unique<StoreLock>(kLockName);
    if (m_lock->State() == StoreLock::Result::HeldElsewhere) {
        m_error = wxString::Format(_("Another crawl is using the URL store \"%s\"."), m_where);
        return false;
    }
    if (m_lock->State() != StoreLock::Result::Held) {
        m_error = wxString::Format(_("The URL store \"%s\" cannot be created: %s"), m_where,
                                   wxString(std::strerror(m_lock->Error())));
        return false;
    }
    return true;
}

// The file's kind is read before SQLite or the lock touch anything.
bool StoreFile::OpenExisting()
{
    m_carriedOn = true;
    m_where = wxGetCwd() + "/" + kDbName;
    if (!Exists(kDbName)) {
        m_error = wxString::Format(_("There is no URL store \"%s\" to carry on."), m_where);
        return Failed();
    }
    std::uint32_t applicationId = 0;
    switch (KindOfFile(kDbName, &applicationId)) {
    case FileKind::NotSqlite:
        m_error = wxString::Format(
            _("\"%s\" is not a URL store of this program (not an SQLite database)."), m_where);
        return Failed();
    case FileKind::OtherSqlite:
        m_error = applicationId != 0
                      ? wxString::Format(_("\"%s\" is another program's database, not a URL "
                                           "store of this program."),
                                         m_where)
                      : wxString::Format(_("\"%s\" cannot be carried on: it is another "
                                           "program's database, or a URL store of an earlier "
                                           "version, which did not record the crawl's "
                                           "settings."),
                                         m_where);
        return Failed();
    case FileKind::Store:
        break;
    }
    m_lockWasThere = Exists(kLockName);
    if (!TakeLock())
        return Failed();
    for (std::size_t i = 0; i < kSideFileCount; ++i)
        m_sideFilesThere[i] = Exists(kSideFiles[i]);
    if (OpenStoredDatabase())
        return true;
    AbandonOpening([] {});
    return false;
}

// The existing file under SQLite. Until it is found sound, closing it writes nothing to it
// (no checkpoint of its log).
bool StoreFile::OpenStoredDatabase()
{
    if (sqlite3_open_v2(kDbName, &m_db, OpenFlags(SQLITE_OPEN_READWRITE), nullptr) != SQLITE_OK ||
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr) != SQLITE_OK)
        return StoredDatabaseRefused();
    sqlite3_busy_timeout(m_db, 2000);
    bool hasTables = false;
    if (!HasEveryLayoutsTables(m_db, &hasTables))
        return StoredDatabaseRefused();
    if (!hasTables)
        return Refused(true, "tables are missing");
    bool sound = false;
    if (QuickCheck(m_db, &sound) != SQLITE_ROW)
        return StoredDatabaseRefused();
    if (!sound)
        return Refused(true, "the integrity check failed");
    if (sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr) != SQLITE_OK ||
        !Exec(kLogSyncing) || !Exec("BEGIN;"))
        return StoredDatabaseRefused();
    switch (MigrateToPresentLayout(m_db)) {
    case Migration::Done:
        break;
    case Migration::UnknownLayout:
        return Refused(false, "it was written by a later version of this program");
    case Migration::Failed:
        return StoredDatabaseRefused();
    }
    m_begin = std::make_unique<SqliteStatement>(m_db, "BEGIN;");
    m_commit = std::make_unique<SqliteStatement>(m_db, "COMMIT;");
    return (m_begin->IsValid() && m_commit->IsValid()) || StoredDatabaseRefused();
}

bool StoreFile::FinishOpening()
{
    return !InTransaction() || Exec("COMMIT;");
}

void StoreFile::AbandonOpening(const std::function<void()>& finalizeStatements)
{
    Failed();
    if (!m_carriedOn) {
        OpeningFailed();
        m_error = wxString::Format(_("The URL store \"%s\" cannot be created: %s"), m_where,
                                   wxString::FromUTF8(m_openError.c_str()));
        finalizeStatements();
        CloseDatabase();
        return;
    }
    if (m_error.empty())
        StoredDatabaseRefused();
    finalizeStatements();
    // Closing rolls the opening's transaction back.
    CloseDatabase();
    for (std::size_t i = 0; i < kSideFileCount; ++i) {
        if (!m_sideFilesThere[i])
            ::unlink(kSideFiles[i]);
    }
    if (!m_lockWasThere)
        ::unlink(kLockName);
}

// SQLite's reason, said as damage when it is.
bool StoreFile::StoredDatabaseRefused()
{
    const bool damaged = OpeningFailed() == Opening::Damaged;
    return Refused(damaged, m_openError);
}

bool StoreFile::Refused(bool damaged, const std::string& why)
{
    const wxString reason = wxString::FromUTF8(why.c_str());
    m_error =
        damaged ? wxString::Format(_("The URL store \"%s\" is damaged (%s): it cannot be "
                                     "carried on."),
                                   m_where, reason)
                : wxString::Format(_("The URL store \"%s\" cannot be opened: %s"), m_where, reason);
    return false;
}

StoreFile::Opening StoreFile::OpenDatabase()
{
    const int flags = OpenFlags(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    if (sqlite3_open_v2(kDbName, &m_db, flags, nullptr) != SQLITE_OK)
        return OpeningFailed();
    sqlite3_busy_timeout(m_db, 2000);
    // The mark goes into the file's header before the log takes the writes.
    if (!Exec(kSetApplicationId) || !Exec(kJournal) || !Exec(kLogSyncing) ||
        !MakePresentLayout(m_db) || !Exec(kCheckpoint))
        return OpeningFailed();
    bool sound = false;
    if (QuickCheck(m_db, &sound) != SQLITE_ROW)
        return OpeningFailed();
    if (!sound) {
        m_openError = "the file is damaged";
        return Opening::Damaged;
    }
    m_begin = std::make_unique<SqliteStatement>(m_db, "BEGIN;");
    m_commit = std::make_unique<SqliteStatement>(m_db, "COMMIT;");
    return m_begin->IsValid() && m_commit->IsValid() ? Opening::Opened : OpeningFailed();
}

// Keeps SQLite's reason and says whether it was damage.
StoreFile::Opening StoreFile::OpeningFailed()
{
    m_openError = m_db != nullptr ? sqlite3_errmsg(m_db) : "out of memory";
    return m_db != nullptr && IsDamage(sqlite3_errcode(m_db)) ? Opening::Damaged : Opening::Failed;
}

void StoreFile::CloseDatabase()
{
    m_begin.reset();
    m_commit.reset();
    sqlite3_close(m_db);
    m_db = nullptr;
}

bool StoreFile::Failed()
{
    m_failed = true;
    return false;
}

bool StoreFile::OperationFailed()
{
    if (m_error.empty())
        m_error = wxString::Format(_("The URL store \"%s\" cannot be written: %s"), m_where,
                                   wxString::FromUTF8(sqlite3_errmsg(m_db)));
    return Failed();
}

bool StoreFile::Exec(const char* sql)
{
    return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

std::string StoreFile::TextByKey(const char* sql, const std::string& key, const std::string& absent)
{
    if (!Ready())
        return absent;
    SqliteStatement select(m_db, sql);
    select.BindText(1, key);
    const int step = select.Step();
    if (step == SQLITE_ROW)
        return select.ColumnText(0);
    if (step != SQLITE_DONE)
        OperationFailed();
    return absent;
}

bool StoreFile::Begin()
{
    if (!sqlite3_get_autocommit(m_db))
        return true;
    m_transactionStart = std::chrono::steady_clock::now();
    const bool begun = m_begin->Step() == SQLITE_DONE;
    m_begin->Reset();
    return begun || OperationFailed();
}

void StoreFile::EndOperation()
{
    const std::chrono::milliseconds delay(m_commitDelayMs);
    if (delay.count() <= 0 || std::chrono::steady_clock::now() - m_transactionStart >= delay)
        m_commitDue = true;
}

bool StoreFile::Commit()
{
    m_commitDue = false;
    if (!InTransaction())
        return true;
    if (FileMoved())
        return FileMovedFailure();
    const bool committed = m_commit->Step() == SQLITE_DONE;
    m_commit->Reset();
    return committed || OperationFailed();
}

// SQLite commits on into a file removed or renamed under it, where no later crawl, report or
// window finds the rows: that is a failed write, not a success.
bool StoreFile::FileMoved() const
{
    int moved = 0;
    return sqlite3_file_control(m_db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK &&
           moved != 0;
}

bool StoreFile::FileMovedFailure()
{
    if (m_error.empty())
        m_error = wxString::Format(_("The URL store \"%s\" was removed or moved while the crawl "
                                     "ran: the crawl's record is lost."),
                                   m_where);
    return Failed();
}
