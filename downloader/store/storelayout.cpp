#include "downloader/store/storelayout.h"

#include "downloader/store/outcomeparts.h"
#include "downloader/store/sqlitestatement.h"

#include <string>

namespace {

const char* const kCreateUrls =
    "CREATE TABLE urls (current_url varchar(512) NOT NULL UNIQUE PRIMARY KEY,parent_url "
    "varchar(512),link_deeps integer NOT NULL,page_title varchar(256),text_flg "
    "boolean,content_type varchar(256),file_size integer);"
    "CREATE INDEX idx_url ON urls(current_url);";
// One row a URL, appended: the unique index of the URLs is made only once a row is to be
// replaced (see OutcomeTable). parent_url and path are generated from their parts when read, in
// the columns' earlier places, byte for byte (the parts are counted in bytes, as blobs).
#define OUTCOMES_COLUMNS                                                                           \
    " (url TEXT NOT NULL, final_url TEXT, parent_url TEXT GENERATED ALWAYS AS "                    \
    "(CAST(substr(CAST(url AS BLOB), 1, parent_shared) || parent_rest AS TEXT)) VIRTUAL, level "   \
    "INTEGER NOT NULL, outcome TEXT NOT NULL, reason TEXT, detail TEXT, http_status INTEGER, "     \
    "content_type TEXT, path TEXT GENERATED ALWAYS AS (CAST(path_rest || substr(CAST(url AS "      \
    "BLOB), length(CAST(url AS BLOB)) + 1 - path_shared) AS TEXT)) VIRTUAL, bytes INTEGER, "       \
    "parent_shared INTEGER NOT NULL, parent_rest TEXT NOT NULL, path_shared INTEGER NOT NULL, "    \
    "path_rest TEXT NOT NULL);"
// Redirects ended at final_url; only those rows are indexed, for the pending URLs' select.
#define FINAL_URL_INDEX "CREATE INDEX idx_final_url ON outcomes(final_url) WHERE final_url <> '';"
const char* const kCreateOutcomes = "CREATE TABLE outcomes" OUTCOMES_COLUMNS FINAL_URL_INDEX;
const char* const kCreateJob = "CREATE TABLE job (name TEXT NOT NULL, value TEXT NOT NULL);";
// The URL as it was queued of each row a redirect renamed.
const char* const kCreateRenames =
    "CREATE TABLE renames (final_url TEXT NOT NULL PRIMARY KEY, url TEXT NOT NULL);";
// The tables that came later: earlier layouts gain them empty.
const char* const kCreateLaterTables =
    "CREATE TABLE IF NOT EXISTS digests (digest TEXT NOT NULL PRIMARY KEY, path TEXT NOT NULL) "
    "WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS parts (url TEXT NOT NULL PRIMARY KEY, file TEXT NOT NULL, "
    "validator TEXT NOT NULL, length INTEGER NOT NULL) WITHOUT ROWID;";
const char* const kDropTables = "DROP TABLE IF EXISTS urls; DROP TABLE IF EXISTS outcomes; "
                                "DROP TABLE IF EXISTS job; DROP TABLE IF EXISTS renames; "
                                "DROP TABLE IF EXISTS digests; DROP TABLE IF EXISTS parts;";
const char* const kStampPresentLayout = "PRAGMA user_version = 1;";
static_assert(kPresentLayout == 1, "the stamp names the present layout");

const char* const kCountLayoutsTables = "SELECT count(*) FROM sqlite_master WHERE type = 'table' "
                                        "AND name IN ('urls', 'outcomes', 'job', 'renames');";
constexpr long long kLayoutsTables = 4;

// Earlier versions spelt the outcomes' parents and paths out in full (some with the URL as the
// table's primary key). Their rows move to a table of the present layout in their order, each
// split where it stops sharing bytes with its URL; the other columns are copied as they are.
// substr of an empty blob is NULL, where the table wants an empty rest.
const char* const kOutcomesInParts =
    "SELECT count(*) FROM pragma_table_xinfo('outcomes') WHERE name = 'parent_rest';";
const char* const kSplitOutcomeRows =
    "CREATE TABLE outcomes_in_parts" OUTCOMES_COLUMNS
    "INSERT INTO outcomes_in_parts (url, final_url, level, outcome, reason, detail, "
    "http_status, content_type, bytes, parent_shared, parent_rest, path_shared, path_rest) "
    "SELECT url, final_url, level, outcome, reason, detail, http_status, content_type, bytes, "
    "ps, ifnull(CAST(substr(p, ps + 1) AS TEXT), ''), pe, "
    "ifnull(CAST(substr(f, 1, length(f) - pe) AS TEXT), '') "
    "FROM (SELECT *, shared_start(url, p) AS ps, shared_end(url, f) AS pe FROM (SELECT rowid AS "
    "r, url, final_url, level, outcome, reason, detail, http_status, content_type, bytes, "
    "CAST(ifnull(parent_url, '') AS BLOB) AS p, CAST(ifnull(path, '') AS BLOB) AS f FROM "
    "outcomes)) ORDER BY r;"
    "DROP TABLE outcomes;"
    "ALTER TABLE outcomes_in_parts RENAME TO outcomes;" FINAL_URL_INDEX;
#undef FINAL_URL_INDEX
#undef OUTCOMES_COLUMNS

bool Exec(sqlite3* db, const char* sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool ReadNumber(sqlite3* db, const char* query, long long* number)
{
    SqliteStatement read(db, query);
    if (!read.IsValid() || read.Step() != SQLITE_ROW)
        return false;
    *number = read.ColumnInt64(0);
    return true;
}

// The steps from a store no version stamped (user_version 0) to the present layout.
bool FromUnstampedLayout(sqlite3* db)
{
    long long inParts = 0;
    if (!ReadNumber(db, kOutcomesInParts, &inParts))
        return false;
    if (inParts == 0 && (!AddSharedPartFunctions(db) || !Exec(db, kSplitOutcomeRows)))
        return false;
    return Exec(db, kCreateLaterTables) && Exec(db, kStampPresentLayout);
}

} // namespace

bool MakePresentLayout(sqlite3* db)
{
    for (const char* sql : {kDropTables, kCreateUrls, kCreateOutcomes, kCreateJob, kCreateRenames,
                            kCreateLaterTables, kStampPresentLayout}) {
        if (!Exec(db, sql))
            return false;
    }
    return true;
}

bool HasEveryLayoutsTables(sqlite3* db, bool* hasThem)
{
    long long tables = 0;
    if (!ReadNumber(db, kCountLayoutsTables, &tables))
        return false;
    *hasThem = tables == kLayoutsTables;
    return true;
}

Migration MigrateToPresentLayout(sqlite3* db)
{
    long long layout = 0;
    if (!ReadNumber(db, "PRAGMA user_version;", &layout))
        return Migration::Failed;
    if (layout == kPresentLayout)
        return Migration::Done;
    if (layout != 0)
        return Migration::UnknownLayout;
    return FromUnstampedLayout(db) ? Migration::Done : Migration::Failed;
}
