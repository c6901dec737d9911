/*
 * Reads and writes the store's side tables through statements prepared on the StoreFile's
 * connection: the ordered name/value rows of `job`, the digest-to-path rows of `digests` and the
 * per-URL rows of `parts`. Each method prepares its own SqliteStatement. A step that ends in
 * neither a row nor SQLITE_DONE goes to StoreFile::OperationFailed, which marks the whole store
 * unusable and returns false. LoadPartsKept sets m_partsKept from a row count, and RecordPart
 * raises it, so PartsKept() answers without a query.
 */
#include "downloader/store/sidetables.h"

#include "downloader/store/sqlitestatement.h"
#include "downloader/store/storefile.h"

namespace {

const char* const kClearJob = "DELETE FROM job;";
const char* const kInsertSetting = "INSERT INTO job (name, value) VALUES (?, ?);";
const char* const kSelectSettings = "SELECT name, value FROM job ORDER BY rowid;";
const char* const kRecordDigest = "INSERT OR REPLACE INTO digests (digest, path) VALUES (?, ?);";
const char* const kPathOfDigest = "SELECT path FROM digests WHERE digest = ?;";
const char* const kRecordPart =
    "INSERT OR REPLACE INTO parts (url, file, validator, length) VALUES (?, ?, ?, ?);";
const char* const kSelectPart = "SELECT file, validator, length FROM parts WHERE url = ?;";
const char* const kForgetPart = "DELETE FROM parts WHERE url = ?;";
const char* const kAnyPart = "SELECT count(*) FROM parts;";

} // namespace

bool SideTables::LoadPartsKept()
{
    SqliteStatement count(m_file.Db(), kAnyPart);
    if (!count.IsValid() || count.Step() != SQLITE_ROW)
        return false;
    // A failure above only returns false; it does not mark the store unusable.
    m_partsKept = count.ColumnInt64(0) > 0;
    return true;
}

bool SideTables::WriteSettings(const StoredSettings& settings)
{
    // The old rows go first, so a shorter list leaves none behind; an empty list just clears the
    // table.
    if (!m_file.Exec(kClearJob))
        return m_file.OperationFailed();
    SqliteStatement insert(m_file.Db(), kInsertSetting);
    for (const auto& setting : settings) {
        insert.BindText(1, setting.first);
        insert.BindText(2, setting.second);
        const int step = insert.Step();
        // Reset before the check, so the bindings to the caller's strings are dropped after every
        // step, failed or not.
        insert.Reset();
        if (step != SQLITE_DONE)
            return m_file.OperationFailed();
    }
    return true;
}

bool SideTables::ReadSettings(StoredSettings* settings)
{
    SqliteStatement select(m_file.Db(), kSelectSettings);
    int step = SQLITE_DONE;
    // Rows are appended to what *settings already holds, in rowid order, which is the order
    // WriteSettings inserted them.
    while ((step = select.Step()) == SQLITE_ROW)
        settings->emplace_back(select.ColumnText(0), select.ColumnText(1));
    return step == SQLITE_DONE || m_file.OperationFailed();
}

std::string SideTables::PathOfDigest(const std::string& digest)
{
    return m_file.TextByKey(kPathOfDigest, digest, std::string());
}

bool SideTables::RecordDigest(const std::string& digest, const std::string& path)
{
    SqliteStatement insert(m_file.Db(), kRecordDigest);
    insert.BindText(1, digest);
    insert.BindText(2, path);
    // A digest recorded again points to the newest path.
    return insert.Step() == SQLITE_DONE || m_file.OperationFailed();
}

bool SideTables::KeptPart(const std::string& url, StoredPart* part)
{
    SqliteStatement select(m_file.Db(), kSelectPart);
    select.BindText(1, url);
    const int step = select.Step();
    if (step == SQLITE_ROW) {
        part->file = select.ColumnText(0);
        part->validator = select.ColumnText(1);
        part->length = select.ColumnInt64(2);
        return true;
    }
    // A failed step marks the store unusable yet returns false like a URL with no part; *part is
    // then left untouched.
    if (step != SQLITE_DONE)
        m_file.OperationFailed();
    return false;
}

bool SideTables::RecordPart(const std::string& url, const StoredPart& part)
{
    SqliteStatement insert(m_file.Db(), kRecordPart);
    insert.BindText(1, url);
    insert.BindText(2, part.file);
    insert.BindText(3, part.validator);
    insert.BindInt64(4, part.length);
    if (insert.Step() != SQLITE_DONE)
        return m_file.OperationFailed();
    // Raised only once the row is in, so PartsKept() never reports a part whose write failed.
    m_partsKept = true;
    return true;
}

bool SideTables::ForgetPart(const std::string& url)
{
    SqliteStatement remove(m_file.Db(), kForgetPart);
    remove.BindText(1, url);
    // m_partsKept stays true after the last row goes, since PartsKept also covers parts kept
    // earlier in this crawl.
    return remove.Step() == SQLITE_DONE || m_file.OperationFailed();
}
