// The report file: lines that always parse, written as the JSON library writes them, whole and
// in few writes, and a continued crawl's report that drops the line a kill cut.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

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

std::string OutcomeJsonLine(const UrlOutcome& outcome)
{
    std::string line;
    AppendOutcomeJsonLine(outcome, &line);
    return line;
}

nlohmann::json TextOrNull(const std::string& text)
{
    return text.empty() ? nlohmann::json() : nlohmann::json(text);
}

// The line as the JSON library writes it, which mends text that is not UTF-8 the same way.
std::string LibraryLine(const UrlOutcome& outcome)
{
    nlohmann::ordered_json line;
    line["url"] = outcome.url;
    line["final_url"] = TextOrNull(outcome.finalUrl);
    line["parent"] = TextOrNull(outcome.parent);
    line["level"] = outcome.level;
    line["outcome"] = UrlOutcome::KindName(outcome.kind);
    line["reason"] = TextOrNull(outcome.reason);
    line["detail"] = TextOrNull(outcome.detail);
    line["http_status"] = outcome.httpStatus != 0 ? nlohmann::json(outcome.httpStatus) : nullptr;
    line["content_type"] = TextOrNull(outcome.contentType);
    line["path"] = TextOrNull(outcome.path);
    line["bytes"] = outcome.bytes >= 0 ? nlohmann::json(outcome.bytes) : nullptr;
    return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

// The same text in every text field.
UrlOutcome WithText(const std::string& text)
{
    UrlOutcome outcome;
    outcome.url = outcome.finalUrl = outcome.parent = outcome.reason = outcome.detail =
        outcome.contentType = outcome.path = text;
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

TEST(ReportFile, LinesAreTheJsonLibrarysOwn)
{
    const std::string texts[] = {
        "",
        "http://h/a b?q=1&r=\xC3\xA9#f",
        std::string("\0\x01\x08\t\n\x0B\x0C\r\x1F \"\\/\x7F", 15),
        "\xE2\x82\xAC \xF0\x9F\x98\x80 \xEF\xBF\xBF \xF4\x8F\xBF\xBF", // valid, up to U+10FFFF
        "\x80 \xBF \xC0\x80 \xC1\xBF \xF5\x80 \xFF",                   // never valid
        "\xE0\x80\x80 \xED\xA0\x80 \xF0\x8F\xBF\xBF \xF4\x90\x80\x80", // overlong, surrogate, big
        "\xE2\x82 \xE2\x82\xE2\x82\xAC \xF0\x9F\x98",                  // broken off
        "a\xE2\x82",                                                   // broken off at the end
        "\xC3",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(testing::PrintToString(text));
        EXPECT_EQ(OutcomeJsonLine(WithText(text)), LibraryLine(WithText(text)));
    }
    const struct
    {
        int level;
        long httpStatus;
        std::int64_t bytes;
    } numbers[] = {{0, 0, -1}, {1, 200, 0}, {-1, -5, 1}, {10, 404, INT64_MAX}};
    for (const auto& n : numbers) {
        UrlOutcome outcome = WithText("u");
        outcome.level = n.level;
        outcome.httpStatus = n.httpStatus;
        outcome.bytes = n.bytes;
        EXPECT_EQ(OutcomeJsonLine(outcome), LibraryLine(outcome));
    }
    // Bytes of every value in every order, mostly high ones.
    std::mt19937 random(13);
    for (int i = 0; i < 2000; ++i) {
        std::string text(random() % 12, '\0');
        for (char& byte : text)
            byte = static_cast<char>(random() % 2 ? 0x80 + random() % 0x80 : random() % 0x100);
        SCOPED_TRACE(testing::PrintToString(text));
        ASSERT_EQ(OutcomeJsonLine(WithText(text)), LibraryLine(WithText(text)));
    }
    // Plain text read eight bytes at a time, with a byte to escape or mend anywhere in it.
    const std::string special[] = {"\"",   "\\",       "\n",   std::string(1, '\0'),
                                   "\x1F", "\xC3\xA9", "\xFF", "\xE2\x82"};
    for (std::size_t length = 0; length <= 24; ++length) {
        for (std::size_t at = 0; at <= length; ++at) {
            for (const std::string& odd : special) {
                std::string text(length, 'a');
                text.insert(at, odd);
                SCOPED_TRACE(testing::PrintToString(text));
                ASSERT_EQ(OutcomeJsonLine(WithText(text)), LibraryLine(WithText(text)));
            }
        }
    }
}

// The crawl flushes before each store commit; until then, and until 64 KiB wait, lines wait.
TEST(ReportFile, LinesGoOutWholeAtAFlushOrOnceEnoughWait)
{
    crawltest::WorkDir dir;
    ReportFile report;
    std::string error;
    ASSERT_TRUE(report.Open("r.jsonl", false, &error)) << error;
    const std::string line = OutcomeJsonLine(Saved("http://h/1"));
    ASSERT_TRUE(report.Write(Saved("http://h/1")));
    EXPECT_EQ(crawltest::ReadFile("r.jsonl"), "");
    ASSERT_TRUE(report.Flush());
    EXPECT_EQ(crawltest::ReadFile("r.jsonl"), line);

    std::string many;
    while (many.size() < 64 * 1024)
        many += line;
    for (std::size_t written = 0; written < many.size(); written += line.size())
        ASSERT_TRUE(report.Write(Saved("http://h/1")));
    EXPECT_EQ(crawltest::ReadFile("r.jsonl"), line + many);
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
        ASSERT_TRUE(report.Flush());
        EXPECT_EQ(crawltest::ReadFile("r.jsonl"), c.after);
    }
    // A fresh crawl's report starts empty.
    ReportFile fresh;
    std::string error;
    ASSERT_TRUE(fresh.Open("r.jsonl", false, &error));
    EXPECT_EQ(crawltest::ReadFile("r.jsonl"), "");
}

} // namespace
