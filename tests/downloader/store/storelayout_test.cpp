/*
 * Opens SQLite stores written in earlier layouts and checks that DbAccessor carries them on. Each
 * layout is built by hand: kCommonTables, then the layout's own outcome, digest and part tables.
 * The store is opened as an existing one, and every read (outcomes, settings, pending URLs,
 * renames, saved paths, digests, kept parts) must match what was written. New rows are then
 * written, the store is reopened, and the result is checked again, including user_version 1. A
 * store stamped with a later user_version must be refused and left untouched, with no lock file
 * left behind.
 */
#include "downloader/store/dbaccessor.h"
#include "downloader/store/recordedcrawl.h"

#include <gtest/gtest.h>

#include "support/storerows.h"

#include <sqlite3.h>

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

// Stores that earlier versions wrote, made here with their own SQL, are carried on: migrated as
// they open, with every row as it was, and written on in the present layout.

namespace {

// The tables every carried-on layout has, with a crawl's rows: d was renamed d2 by a redirect,
// e is still pending.
const char* const kCommonTables =
    "PRAGMA application_id = 1414942257; PRAGMA journal_mode = WAL;"
    "CREATE TABLE urls (current_url varchar(512) NOT NULL UNIQUE PRIMARY KEY,parent_url "
    "varchar(512),link_deeps integer NOT NULL,page_title varchar(256),text_flg "
    "boolean,content_type varchar(256),file_size integer);"
    "CREATE INDEX idx_url ON urls(current_url);"
    "CREATE TABLE job (name TEXT NOT NULL, value TEXT NOT NULL);"
    "CREATE TABLE renames (final_url TEXT NOT NULL PRIMARY KEY, url TEXT NOT NULL);"
    "INSERT INTO urls VALUES ('http://h/a', '', 0, 'A', 1, 'text/html', 1200),"
    "('http://h/b.jpg', 'http://h/a', 1, '', 0, 'image/jpeg', 5000),"
    "('http://h/c', 'http://h/a', 1, '', 0, '', -1),"
    "('http://h/d2', 'http://h/a', 1, '', 0, 'image/png', 300),"
    "('http://h/e', 'http://h/a', 1, '', 0, '', -1);"
    "INSERT INTO job VALUES ('url', 'http://h/a'), ('depth', '3');"
    "INSERT INTO renames VALUES ('http://h/d2', 'http://h/d');";

// Starts after the url column, so the keyed and appended layouts differ only in how url is
// declared. It also closes the CREATE TABLE and adds the partial index on final_url.
#define WHOLE_COLUMNS                                                                              \
    "final_url TEXT, parent_url TEXT, level INTEGER NOT NULL, outcome TEXT NOT NULL, reason "      \
    "TEXT, detail TEXT, http_status INTEGER, content_type TEXT, path TEXT, bytes INTEGER);"        \
    "CREATE INDEX idx_final_url ON outcomes(final_url) WHERE final_url <> '';"
// Five outcomes. e has none, so it stays pending. d is recorded under its queued URL, with d2 as
// its final URL, which matches the renames row.
#define WHOLE_ROWS                                                                                 \
    "INSERT INTO outcomes (url, final_url, parent_url, level, outcome, reason, detail, "           \
    "http_status, content_type, path, bytes) VALUES "                                              \
    "('http://h/a', '', '', 0, 'page', '', '', 200, 'text/html', '', 1200),"                       \
    "('http://h/b.jpg', '', 'http://h/a', 1, 'saved', '', '', 200, 'image/jpeg', "                 \
    "'/save/h/b.jpg', 5000),"                                                                      \
    "('http://h/d', 'http://h/d2', 'http://h/a', 1, 'saved', '', '', 200, 'image/png', "           \
    "'/save/h/d2', 300),"                                                                          \
    "('http://h/c', '', 'http://h/a', 1, 'failed', 'timeout', 'no answer', 0, '', '', -1),"        \
    "('http://h/a#top', '', 'http://h/a', 1, 'skipped', 'fragment', '', 0, '', '', -1);"

// Outcome rows spelt out in full, the URL the table's primary key.
const char* const kWholeKeyed =
    "CREATE TABLE outcomes (url TEXT NOT NULL PRIMARY KEY, " WHOLE_COLUMNS WHOLE_ROWS;
// Outcome rows spelt out in full, appended, with no index of the URLs.
const char* const kWholeAppended =
    "CREATE TABLE outcomes (url TEXT NOT NULL, " WHOLE_COLUMNS WHOLE_ROWS;
#undef WHOLE_ROWS
#undef WHOLE_COLUMNS

// The same rows in parts, split by hand where each stops sharing bytes with its URL, with the
// unique index a replaced outcome made.
const char* const kInParts =
    "CREATE TABLE outcomes (url TEXT NOT NULL, final_url TEXT, parent_url TEXT GENERATED "
    "ALWAYS AS (CAST(substr(CAST(url AS BLOB), 1, parent_shared) || parent_rest AS TEXT)) "
    "VIRTUAL, level INTEGER NOT NULL, outcome TEXT NOT NULL, reason TEXT, detail TEXT, "
    "http_status INTEGER, content_type TEXT, path TEXT GENERATED ALWAYS AS (CAST(path_rest || "
    "substr(CAST(url AS BLOB), length(CAST(url AS BLOB)) + 1 - path_shared) AS TEXT)) VIRTUAL, "
    "bytes INTEGER, parent_shared INTEGER NOT NULL, parent_rest TEXT NOT NULL, path_shared "
    "INTEGER NOT NULL, path_rest TEXT NOT NULL);"
    "CREATE INDEX idx_final_url ON outcomes(final_url) WHERE final_url <> '';"
    "CREATE UNIQUE INDEX idx_outcome_url ON outcomes(url);"
    "INSERT INTO outcomes (url, final_url, parent_shared, parent_rest, level, outcome, reason, "
    "detail, http_status, content_type, path_shared, path_rest, bytes) VALUES "
    "('http://h/a', '', 0, '', 0, 'page', '', '', 200, 'text/html', 0, '', 1200),"
    "('http://h/b.jpg', '', 9, 'a', 1, 'saved', '', '', 200, 'image/jpeg', 8, '/save', 5000),"
    "('http://h/d', 'http://h/d2', 9, 'a', 1, 'saved', '', '', 200, 'image/png', 0, "
    "'/save/h/d2', 300),"
    "('http://h/c', '', 9, 'a', 1, 'failed', 'timeout', 'no answer', 0, '', 0, '', -1),"
    "('http://h/a#top', '', 10, '', 1, 'skipped', 'fragment', '', 0, '', 0, '', -1);";

// A single digest, pointing at b.jpg's saved path. Only layouts that list this table should give
// it back from path_of_digest.
const char* const kDigests = "CREATE TABLE digests (digest TEXT NOT NULL PRIMARY KEY, path TEXT "
                             "NOT NULL) WITHOUT ROWID;"
                             "INSERT INTO digests VALUES ('b0b0', '/save/h/b.jpg');";
// A kept partial transfer for the pending URL e, with its validator and a length of 9000.
// kept_part finds it only in the layout that includes this table.
const char* const kParts = "CREATE TABLE parts (url TEXT NOT NULL PRIMARY KEY, file TEXT NOT NULL, "
                           "validator TEXT NOT NULL, length INTEGER NOT NULL) WITHOUT ROWID;"
                           "INSERT INTO parts VALUES ('http://h/e', '/save/.parts/1', "
                           "'\"v1\"', 9000);";

struct Layout
{
    // Shown through SCOPED_TRACE, so a failing expectation names the layout it came from.
    const char* what;
    std::vector<const char*> tables; // beside kCommonTables
    bool digests;                    // whether it kept the contents' digests
    bool parts;                      // whether it kept transfers cut short
};

// The last layout already has every table the present code uses, but its user_version is left
// unset. The test still expects 1 once the store has been opened.
const Layout kLayouts[] = {
    {"outcomes spelt out in full, keyed by their URL", {kWholeKeyed}, false, false},
    {"outcomes spelt out in full, appended", {kWholeAppended}, false, false},
    {"outcomes in parts", {kInParts}, false, false},
    {"outcomes in parts, with digests", {kInParts, kDigests}, true, false},
    {"every present table, not stamped", {kInParts, kDigests, kParts}, true, true},
};

// Runs the statements on the store file in the working directory; sqlite3_open creates the file if
// it is missing. A failing exec prints the SQL it was given.
void Sql(const char* statements)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open("tarvine.tvn", &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, statements, nullptr, nullptr, nullptr), SQLITE_OK) << statements;
    sqlite3_close(db);
}

// Opens the store read-only so a query never creates it. It returns -1 when opening, preparing or
// stepping gives no row. sqlite3_finalize and sqlite3_close both accept the null handles left by
// an earlier failure.
long long SqlNumber(const char* query)
{
    sqlite3* db = nullptr;
    sqlite3_stmt* select = nullptr;
    long long number = -1;
    if (sqlite3_open_v2("tarvine.tvn", &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, query, -1, &select, nullptr) == SQLITE_OK &&
        sqlite3_step(select) == SQLITE_ROW)
        number = sqlite3_column_int64(select, 0);
    sqlite3_finalize(select);
    sqlite3_close(db);
    return number;
}

// Every recorded outcome in the order recorded, as the window's log and the summary read them.
std::vector<std::string> RecordedOutcomes()
{
    std::vector<std::string> lines;
    std::string why;
    // A batch size of 100 takes every row of these small stores in one call. Each line joins
    // eleven fields with '|', so an empty field shows as two bars side by side.
    const bool read = RecordedCrawl::ReadOutcomes(
        100,
        [&lines](std::vector<UrlOutcome> batch) {
            for (const UrlOutcome& o : batch)
                lines.push_back(o.url + "|" + o.finalUrl + "|" + o.parent + "|" +
                                std::to_string(o.level) + "|" + UrlOutcome::KindName(o.kind) + "|" +
                                o.reason + "|" + o.detail + "|" + std::to_string(o.httpStatus) +
                                "|" + o.contentType + "|" + o.path + "|" + std::to_string(o.bytes));
            return true;
        },
        &why);
    EXPECT_TRUE(read) << why;
    return lines;
}

const std::vector<std::string> kRowsAsWritten = {
    "http://h/a|||0|page|||200|text/html||1200",
    "http://h/b.jpg||http://h/a|1|saved|||200|image/jpeg|/save/h/b.jpg|5000",
    "http://h/d|http://h/d2|http://h/a|1|saved|||200|image/png|/save/h/d2|300",
    "http://h/c||http://h/a|1|failed|timeout|no answer|0|||-1",
    "http://h/a#top||http://h/a|1|skipped|fragment||0|||-1",
};

// Turns UTF-8 literals into a wxArrayString, so they can be compared directly with DbAccessor's
// results.
wxArrayString List(std::initializer_list<const char*> items)
{
    wxArrayString list;
    for (const char* item : items)
        list.Add(wxString::FromUTF8(item));
    return list;
}

// Returns only the URLs; the parents that select_pending_urls fills in are thrown away. With
// failedToo false, only e (which has no outcome) is pending. With it true, the failed c is pending
// as well.
wxArrayString Pending(DbAccessor& db, bool failedToo)
{
    wxArrayString urls;
    wxArrayString parents;
    db.select_pending_urls(1, failedToo, &urls, &parents);
    return urls;
}

// Sets only the URL, the parent a, level 1 and the kind. Rows written from it read back with
// status 0, an empty content type and path, and bytes -1.
UrlOutcome Outcome(const char* url, UrlOutcome::Kind kind)
{
    UrlOutcome outcome;
    outcome.url = url;
    outcome.parent = "http://h/a";
    outcome.level = 1;
    outcome.kind = kind;
    return outcome;
}

// Each test works in a fresh folder under $TMPDIR (or /tmp).
class StoreLayoutTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(getcwd(m_previous, sizeof m_previous), nullptr);
        // An unset or empty TMPDIR falls back to /tmp.
        const char* tmp = std::getenv("TMPDIR");
        std::string dir =
            std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/tarvine-layout-XXXXXX";
        // mkdtemp overwrites the trailing XXXXXX in place, through the string's writable buffer,
        // with a name that did not exist before.
        ASSERT_NE(mkdtemp(dir.data()), nullptr);
        m_dir = dir;
        ASSERT_EQ(chdir(m_dir.c_str()), 0);
    }
    void TearDown() override
    {
        ASSERT_EQ(chdir(m_previous), 0);
        // Runs only after chdir has left the folder, and removes it with everything the test wrote
        // inside it.
        std::system(("rm -rf '" + m_dir + "'").c_str());
    }

    std::string m_dir;

private:
    char m_previous[PATH_MAX];
};

} // namespace

TEST_F(StoreLayoutTest, AStoreOfEachEarlierLayoutIsMigratedAndCarriedOn)
{
    using Kind = UrlOutcome::Kind;
    for (const Layout& layout : kLayouts) {
        SCOPED_TRACE(layout.what);
        // The wildcard also removes the WAL side files, since kCommonTables puts the store in WAL
        // mode. That way each layout starts from nothing.
        std::system("rm -f tarvine.tvn*");
        Sql(kCommonTables);
        for (const char* tables : layout.tables)
            Sql(tables);
        {
            // Opening an existing store is where the migration happens. It must succeed without
            // raising a notice, and every row must read back exactly as it was written.
            DbAccessor db(StoreOpening::Existing);
            ASSERT_TRUE(db.IsReady()) << db.ErrorText();
            EXPECT_TRUE(db.Notice().empty());
            EXPECT_EQ(RecordedOutcomes(), kRowsAsWritten);
            StoredSettings settings;
            ASSERT_TRUE(db.read_settings(&settings));
            EXPECT_EQ(settings, (StoredSettings{{"url", "http://h/a"}, {"depth", "3"}}));
            EXPECT_EQ(Pending(db, false), List({"http://h/e"}));
            EXPECT_EQ(Pending(db, true), List({"http://h/c", "http://h/e"}));
            // The renames row maps the final URL d2 back to the URL that was queued, d.
            EXPECT_EQ(db.queued_url_of("http://h/d2"), "http://h/d");
            EXPECT_TRUE(db.path_saved("/save/h/b.jpg"));
            EXPECT_TRUE(db.path_saved("/save/h/d2"));
            EXPECT_EQ(db.deepest_level(), 1);
            EXPECT_EQ(db.path_of_digest("b0b0"), layout.digests ? "/save/h/b.jpg" : "");
            DbAccessor::KeptPart part;
            // Only the layout that includes the parts table has a kept part for e.
            EXPECT_EQ(db.kept_part("http://h/e", &part), layout.parts);

            // Written on: only new URLs are entered, a URL's new outcome replaces its old one,
            // a link left out before is not recorded again.
            const wxArrayString links =
                List({"http://h/a", "http://h/d", "http://h/d2", "http://h/a#top", "http://h/f"});
            // Only the URL f among these links is new.
            ASSERT_TRUE(db.insert_table_urls("http://h/e", 2, &links));
            // c's failed outcome is replaced. After reopening, its row is read after a#top instead
            // of in its old place.
            ASSERT_TRUE(db.record_outcome(Outcome("http://h/c", Kind::Saved)));
            ASSERT_TRUE(db.record_outcome(Outcome("http://h/e", Kind::Page)));
            // a#top was already recorded as a skipped fragment and still shows up only once. e#x
            // is new and is recorded under parent e at level 2.
            ASSERT_TRUE(db.insert_page_links(
                "http://h/e", 2, {},
                {{"http://h/a#top", "fragment"}, {"http://h/e#x", "fragment"}}));
            ASSERT_TRUE(db.record_digest("e0e0", "/save/h/e.jpg"));
            ASSERT_TRUE(db.record_part("http://h/f", {"/save/.parts/2", "\"v2\"", 700}));
        }
        // Once the accessor has been closed, every earlier layout has been stamped with
        // user_version 1.
        EXPECT_EQ(SqlNumber("PRAGMA user_version;"), 1);
        EXPECT_EQ(ReadStoreRows().size(), 6u);

        DbAccessor again(StoreOpening::Existing);
        ASSERT_TRUE(again.IsReady()) << again.ErrorText();
        EXPECT_EQ(
            RecordedOutcomes(),
            (std::vector<std::string>{kRowsAsWritten[0], kRowsAsWritten[1], kRowsAsWritten[2],
                                      kRowsAsWritten[4], "http://h/c||http://h/a|1|saved|||0|||-1",
                                      "http://h/e||http://h/a|1|page|||0|||-1",
                                      "http://h/e#x||http://h/e|2|skipped|fragment||0|||-1"}));
        // The digest and the part written before closing must survive the reopen.
        EXPECT_EQ(again.path_of_digest("e0e0"), "/save/h/e.jpg");
        DbAccessor::KeptPart part;
        ASSERT_TRUE(again.kept_part("http://h/f", &part));
        EXPECT_EQ(part.validator, "\"v2\"");
        // With c now saved and e now a page, nothing is pending, even when failed URLs are
        // included.
        EXPECT_EQ(Pending(again, true), wxArrayString());
    }
}

TEST_F(StoreLayoutTest, AStoreOfALaterLayoutIsRefusedAndLeftAsItWas)
{
    Sql(kCommonTables);
    Sql(kInParts);
    // A version above the one this code writes.
    Sql("PRAGMA user_version = 2;");
    {
        DbAccessor db(StoreOpening::Existing);
        EXPECT_FALSE(db.IsReady());
        EXPECT_NE(db.ErrorText().Find("later version"), wxNOT_FOUND) << db.ErrorText();
    }
    // The refusal leaves the version as it was and creates no digests table, so no migration step
    // ran.
    EXPECT_EQ(SqlNumber("PRAGMA user_version;"), 2);
    EXPECT_EQ(SqlNumber("SELECT count(*) FROM sqlite_master WHERE name = 'digests';"), 0);
    // access returns -1 because no lock file is left behind after the refusal.
    EXPECT_EQ(access("tarvine.tvn.lock", F_OK), -1);
}
