// The report file: lines that always parse, and a continued crawl's report that drops the line
// a kill cut.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "downloader/cli/reportfile.h"
#include "downloader/engine/crawlharness.h"

namespace {

UrlOutcome Saved(const std::string& url)
{
    UrlOutcome outcome;
    outcome.url = url;
    outcome.kind = UrlOutcome::Kind::Saved;
    outcome.path = "save/x.jpg";
    outcome.bytes = 3;
    outcome.httpStatus = 200;
    return outcome;
}

TEST(ReportFile, TextThatIsNotUtf8StillGivesALineThatParses)
{
    UrlOutcome outcome = Saved("http://h/\"q\"\\\n");
    outcome.contentType = "text/\xFF\xFE";
    const std::string line = OutcomeJsonLine(outcome);
    ASSERT_EQ(line.back(), '\n');
    const nlohmann::json object = nlohmann::json::parse(line);
    EXPECT_EQ(object["url"], "http://h/\"q\"\\\n");
    EXPECT_EQ(object["content_type"], "text/\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_TRUE(object["parent"].is_null());
    EXPECT_TRUE(object["reason"].is_null());
}

TEST(ReportFile, AppendingDropsALastLineThatAKillCut)
{
    const std::string whole = OutcomeJsonLine(Saved("http://h/1"));
    const std::string added = OutcomeJsonLine(Saved("http://h/2"));
    const struct
    {
        std::string before, after;
    } cases[] = {
        {"", added},
        {whole, whole + added},
        {whole + "{\"url\":\"http://h/cu", whole + added},
        {"{\"url\":\"cut", added},
        {whole + std::string(10000, 'x'), whole + added}, // the cut line is longer than a read
    };
    crawltest::WorkDir dir;
    for (const auto& c : cases) {
        crawltest::WriteFile("r.jsonl", c.before);
        ReportFile report;
        std::string error;
        ASSERT_TRUE(report.Open("r.jsonl", true, &error)) << error;
        ASSERT_TRUE(report.Write(Saved("http://h/2")));
        EXPECT_EQ(crawltest::ReadFile("r.jsonl"), c.after);
    }
    // A fresh crawl's report starts empty.
    ReportFile fresh;
    std::string error;
    ASSERT_TRUE(fresh.Open("r.jsonl", false, &error));
    EXPECT_EQ(crawltest::ReadFile("r.jsonl"), "");
}

} // namespace
