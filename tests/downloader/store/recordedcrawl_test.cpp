/*
 * Checks how RecordedCrawl reads back a crawl that DbAccessor::record_outcome wrote into a store
 * in the working directory. Each test first writes rows with Record, then reads them: ReadTotals
 * for counts per kind, per reason and per start URL; FailedStartLines to format the failed start
 * URLs; ReadOutcomes to deliver rows in batches to a callback. The last test checks what the read
 * functions report when there is no store, or when a file by the store's name is a different
 * SQLite database.
 */
#include "downloader/store/recordedcrawl.h"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "downloader/store/dbaccessor.h"
#include "support/tempfolder.h"

namespace {

using Kind = UrlOutcome::Kind;

// Each test works in a fresh temporary working directory.
class RecordedCrawlTest : public testing::Test
{
protected:
    // Saves the current directory and then moves into the temporary folder, so the store file that
    // DbAccessor opens and the "tarvine.tvn" opened below both land inside that folder.
    void SetUp() override
    {
        ASSERT_NE(getcwd(m_previous, sizeof m_previous), nullptr);
        ASSERT_EQ(chdir(m_dir.Path().c_str()), 0);
    }
    // Returns to the saved directory before the fixture, and m_dir with it, is destroyed, so the
    // folder is never removed while it is still the working directory.
    void TearDown() override { ASSERT_EQ(chdir(m_previous), 0); }

private:
    // If the working directory's path does not fit in 4096 bytes, getcwd returns null and the
    // assertion in SetUp stops the test.
    char m_previous[4096] = {};
    testsupport::TempFolder m_dir{"tarvine-record"};
};

UrlOutcome Outcome(const std::string& url, int level, Kind kind, const std::string& reason,
                   long status = 0, std::int64_t bytes = -1)
{
    UrlOutcome outcome;
    outcome.url = url;
    outcome.parent = level == 0 ? "" : "http://h/";
    outcome.level = level;
    outcome.kind = kind;
    outcome.reason = reason;
    outcome.detail = reason.empty() ? "" : "why " + url;
    outcome.httpStatus = status;
    outcome.bytes = bytes;
    outcome.path = kind == Kind::Saved ? "/save/h" + url.substr(8) : "";
    return outcome;
}

// Records the outcomes in vector order through one accessor, which goes out of scope before the
// test reads the store back.
void Record(const std::vector<UrlOutcome>& outcomes)
{
    DbAccessor db;
    ASSERT_TRUE(db.IsReady());
    for (const UrlOutcome& outcome : outcomes)
        ASSERT_TRUE(db.record_outcome(outcome));
}

TEST_F(RecordedCrawlTest, TotalsCountTheWholeCrawlByKindReasonAndStartUrl)
{
    Record({
        Outcome("http://h/", 0, Kind::Page, "", 200, 100),
        Outcome("http://h/gone", 0, Kind::Failed, "http-status", 404),
        Outcome("http://h/a.jpg", 1, Kind::Saved, "", 200, 5000),
        Outcome("http://h/b.jpg", 1, Kind::Saved, "", 200, 7),
        Outcome("http://h/c.png", 1, Kind::Skipped, "extension"),
        Outcome("http://h/d.png", 1, Kind::Skipped, "extension"),
        Outcome("http://h/#x", 1, Kind::Skipped, "fragment"),
        Outcome("http://h/e.jpg", 1, Kind::Failed, "http-status", 404),
        Outcome("http://h/f.jpg", 1, Kind::Failed, "http-status", 500),
        Outcome("http://h/g.jpg", 1, Kind::Failed, "timeout"),
    });
    CrawlRecordTotals totals;
    std::string why;
    ASSERT_TRUE(RecordedCrawl::ReadTotals(&totals, &why)) << why;
    // Pages, saved, skipped and failed come from the kinds: one page, two saved files whose bytes
    // add up to 5000 + 7 = 5007, three skipped (two for extension, one for fragment) and four
    // failed.
    EXPECT_EQ(totals.pages, 1);
    EXPECT_EQ(totals.saved, 2);
    EXPECT_EQ(totals.bytesSaved, 5007);
    EXPECT_EQ(totals.skipped, 3);
    EXPECT_EQ(totals.failed, 4);
    std::vector<std::string> reasons;
    // Each entry is keyed by kind, reason and HTTP status, so 404 and 500 count as separate lines.
    // The expected list is ordered by count, with the two count-2 entries ahead of the three
    // count-1 entries.
    for (const ReasonCount& counted : totals.reasons)
        reasons.push_back(std::string(UrlOutcome::KindName(counted.kind)) + " " + counted.reason +
                          " " + std::to_string(counted.httpStatus) + " " +
                          std::to_string(counted.count));
    EXPECT_EQ(reasons,
              (std::vector<std::string>{"skipped extension 0 2", "failed http-status 404 2",
                                        "skipped fragment 0 1", "failed http-status 500 1",
                                        "failed timeout 0 1"}));
    EXPECT_EQ(totals.startUrls, 2);
    EXPECT_EQ(totals.startUrlsFailed, 1);
    EXPECT_FALSE(totals.NoStartAnswered());
}

TEST_F(RecordedCrawlTest, EveryStartUrlFailedIsNamedWithItsReasonUpToAFew)
{
    std::vector<UrlOutcome> starts;
    for (int i = 0; i < 7; ++i)
        starts.push_back(Outcome("http://h/" + std::to_string(i), 0, Kind::Failed, "refused"));
    Record(starts);
    CrawlRecordTotals totals;
    std::string why;
    ASSERT_TRUE(RecordedCrawl::ReadTotals(&totals, &why)) << why;
    // All seven start URLs failed, so NoStartAnswered is true.
    EXPECT_TRUE(totals.NoStartAnswered());
    // Each line is the prefix, then the URL, the reason and the detail in parentheses. Only five
    // of the seven are named, and the remaining two are summed up as "and 2 more".
    EXPECT_EQ(FailedStartLines(totals, "  "),
              "  http://h/0: refused (why http://h/0)\n  http://h/1: refused (why http://h/1)\n"
              "  http://h/2: refused (why http://h/2)\n  http://h/3: refused (why http://h/3)\n"
              "  http://h/4: refused (why http://h/4)\n  and 2 more\n");
}

TEST_F(RecordedCrawlTest, OutcomesAreReadInTheirOrderInBatchesUntilTheReaderStops)
{
    std::vector<UrlOutcome> outcomes;
    for (int i = 0; i < 5; ++i)
        outcomes.push_back(
            Outcome("http://h/" + std::to_string(i) + ".jpg", 1, Kind::Saved, "", 200, i));
    Record(outcomes);
    std::vector<std::size_t> batches;
    std::vector<UrlOutcome> read;
    std::string why;
    ASSERT_TRUE(RecordedCrawl::ReadOutcomes(
        2,
        [&](std::vector<UrlOutcome> batch) {
            batches.push_back(batch.size());
            read.insert(read.end(), batch.begin(), batch.end());
            return true;
        },
        &why))
        << why;
    // With a batch size of 2, five rows arrive as batches of 2, 2 and 1, in the order they were
    // recorded.
    EXPECT_EQ(batches, (std::vector<std::size_t>{2, 2, 1}));
    ASSERT_EQ(read.size(), outcomes.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i].url, outcomes[i].url);
        EXPECT_EQ(read[i].parent, outcomes[i].parent);
        EXPECT_EQ(read[i].path, outcomes[i].path);
        EXPECT_EQ(read[i].kind, Kind::Saved);
        EXPECT_EQ(read[i].bytes, outcomes[i].bytes);
    }

    int calls = 0;
    // The reader returns true for the first batch (1 < 2) and false for the second, so reading
    // stops after two of the three batches. Stopping this way still counts as a successful read.
    ASSERT_TRUE(RecordedCrawl::ReadOutcomes(
        2, [&](std::vector<UrlOutcome>) { return ++calls < 2; }, &why));
    EXPECT_EQ(calls, 2);
}

// No store, or a file that is not one: nothing to read, and the reason.
TEST_F(RecordedCrawlTest, WithoutAStoreNothingIsReadAndTheReasonIsGiven)
{
    CrawlRecordTotals totals;
    std::string why;
    // No store file exists yet in the fresh folder, so reading fails and a reason is given.
    EXPECT_FALSE(RecordedCrawl::ReadTotals(&totals, &why));
    EXPECT_NE(why, "");
    sqlite3* other = nullptr;
    // Creates a plain SQLite file at the store's name, holding an outcomes table of one column.
    // ReadOutcomes refuses it with the exact message checked below.
    ASSERT_EQ(sqlite3_open("tarvine.tvn", &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "CREATE TABLE outcomes (url TEXT);", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(other);
    why.clear();
    EXPECT_FALSE(RecordedCrawl::ReadOutcomes(
        10, [](std::vector<UrlOutcome>) { return true; }, &why));
    EXPECT_EQ(why, "the file is not a store of this program");
}

} // namespace
