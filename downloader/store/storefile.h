#pragma once

#include <wx/string.h>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "downloader/store/sqlitestatement.h"
#include "downloader/store/storelock.h"

// The file "tarvine.tvn" in the working directory under SQLite: opened fresh or carried on,
// locked against other processes, checked, replaced when damaged, brought to the present
// layout, and its transactions. One connection for the store's life. By default every
// operation is one transaction; a crawl lets operations share one for a short while
// (SetCommitDelay). Written ahead (WAL) with synchronous NORMAL: a killed process loses nothing
// committed and a power cut at most the last commits, never the file's consistency nor the
// order of commits, while commits themselves wait for no disk.
//
// Not thread-safe: its owner calls it under the store's lock, except Ready() and CommitsWait().
// Statements prepared on Db() must be finalized before the file closes.
class StoreFile
{
public:
    StoreFile() = default;
    ~StoreFile();
    StoreFile(const StoreFile&) = delete;
    StoreFile& operator=(const StoreFile&) = delete;

    // Makes a new store, its tables empty; a file SQLite finds damaged is replaced by a new one
    // and Notice() says so. False (ErrorText() says why) when it cannot.
    bool OpenFresh();
    // Opens the store a crawl of this program left, with its rows, a store of an earlier
    // layout migrated. False (ErrorText() says why, the files as they were) when there is none,
    // the file is another program's, of a version that cannot be carried on, or damaged. The
    // opening stays in one transaction until FinishOpening(), so that a refusal after it
    // changes nothing either.
    bool OpenExisting();
    // The opening is complete: the migration and whatever the owner prepared are committed.
    // False when the commit failed: the owner then abandons the opening.
    bool FinishOpening();
    // The owner could not prepare its part of an opened file: the file is refused and closed as
    // OpenFresh's or OpenExisting's failures are, with SQLite's reason, once
    // `finalizeStatements` has finalized every statement prepared on it.
    void AbandonOpening(const std::function<void()>& finalizeStatements);

    sqlite3* Db() const { return m_db; }
    // Lock-free, for the workers' checks after each write.
    bool Ready() const { return !m_failed; }
    wxString ErrorText() const { return m_error; } // why not ready; empty while ready
    wxString Notice() const { return m_notice; }   // a damaged store was replaced; else empty

    // An operation failed in a way a crawl cannot go on after (not a URL seen before): the
    // store is unusable from here, and ErrorText says why. Always false.
    bool OperationFailed();
    bool Exec(const char* sql);
    // The text the one-column query `sql` gives for `key`; `absent` when it gives none, or when
    // the store is not usable (a failure makes it so).
    std::string TextByKey(const char* sql, const std::string& key, const std::string& absent);

    // Lets operations share one transaction for up to `milliseconds` (0: each commits).
    void SetCommitDelay(int milliseconds) { m_commitDelayMs = milliseconds; }
    // Lock-free: whether operations share transactions.
    bool CommitsWait() const { return m_commitDelayMs > 0; }
    // Opens the operation's transaction unless one is open already.
    bool Begin();
    bool InTransaction() const { return m_db != nullptr && !sqlite3_get_autocommit(m_db); }
    // Ends an operation: its transaction is due to be committed unless it may stay open a
    // while longer.
    void EndOperation();
    // Lock-free: whether an operation ended a transaction that is due.
    bool CommitDue() const { return m_commitDue; }
    // Commits the open transaction, if any (a failed statement may have rolled it back).
    bool Commit();

private:
    enum class Opening { Opened, Damaged, Failed };

    bool TakeLock();
    Opening OpenDatabase();
    bool OpenStoredDatabase();
    Opening OpeningFailed();
    bool StoredDatabaseRefused();
    bool Refused(bool damaged, const std::string& why);
    void CloseDatabase();
    bool FileMoved() const;
    bool FileMovedFailure();
    bool Failed(); // marks the store unusable; always false

    std::unique_ptr<StoreLock> m_lock;
    sqlite3* m_db = nullptr;
    std::unique_ptr<SqliteStatement> m_begin;
    std::unique_ptr<SqliteStatement> m_commit;
    bool m_carriedOn = false;      // opened by OpenExisting
    bool m_lockWasThere = false;   // the lock file existed before OpenExisting
    bool m_sideFilesThere[3] = {}; // which of SQLite's side files existed before OpenExisting
    std::atomic<int> m_commitDelayMs{0};
    std::atomic<bool> m_commitDue{false};
    std::chrono::steady_clock::time_point m_transactionStart;
    std::atomic<bool> m_failed{false}; // whether the store is unusable: m_error says why
    wxString m_where;                  // the store's full path, for messages
    std::string m_openError;           // SQLite's reason of the last failed opening step
    wxString m_error;
    wxString m_notice;
};
