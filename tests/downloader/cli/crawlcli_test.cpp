// tarvine-crawl as a user runs it: exit statuses, summary, saved tree, signals.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <memory>
#include <sstream>

#include <nlohmann/json.hpp>

#include "downloader/cli/crawlprocess.h"
#include "downloader/engine/crawlharness.h"
#include "downloader/engine/wholefile.h"
#include "support/answers.h"
#include "support/loopback_server.h"

namespace {

using crawltest::Contains;
using crawltest::CrawlProcess;
using crawltest::RunToEnd;
using crawltest::WorkDir;
using testsupport::LoopbackServer;

using testsupport::kJpeg;

// A page links to two media files and one PNG. The PNG is left out by extension, as the outcome
// test below reports. The two saved files hold 4 and 3 bytes, which gives the 7 in the summary.
TEST(CrawlCli, CrawlsTheSiteAndSummarises)
{
    LoopbackServer server;
    server.AddRoutes({
        {"/index.html",
         200,
         {{"Content-Type", "text/html"}},
         "<a href=\"a.jpg\"></a><img src=\"b/c.mp3\"><a href=\"skip.png\"></a>"},
        {"/a.jpg", 200, kJpeg, "AAAA"},
        {"/b/c.mp3", 200, {{"Content-Type", "audio/mpeg"}}, "MP3"},
        {"/skip.png", 200, {{"Content-Type", "image/png"}}, "PNG"},
    });
    WorkDir dir;
    ASSERT_EQ(RunToEnd({"-d", "save", "-t", "2", server.Url("/index.html")}), 0)
        << CrawlProcess::Err();

    // The saved tree starts with a folder named after host and port, with the colon written as
    // "%3A".
    const std::string host = "127.0.0.1%3A" + std::to_string(server.Port());
    const std::map<std::string, std::string> expected = {{host + "/a.jpg", "AAAA"},
                                                         {host + "/b/c.mp3", "MP3"}};
    EXPECT_EQ(crawltest::ReadTree(dir.SaveDir()), expected);
    const std::string err = CrawlProcess::Err();
    EXPECT_TRUE(Contains(err, "Download Completed.\n2 files saved (7 bytes), 1 pages parsed, "
                              "1 skipped, 0 failed, 0 retried, deepest level 1"))
        << err;
    // Off a terminal, progress comes as plain lines, one as each level starts: level 1 starts
    // once the top page is parsed, its files may still be coming.
    EXPECT_TRUE(Contains(err, "level 1, 1 pages parsed, ")) << err;
    // The store holds one row for each of the four URLs met: the page and its three links.
    EXPECT_EQ(crawltest::ReadStore().size(), 4u);

    // Quiet: the summary alone.
    ASSERT_EQ(RunToEnd({"-q", "-d", "save", server.Url("/index.html")}), 0);
    EXPECT_EQ(CrawlProcess::Err().rfind("Download Completed.\n0 files saved", 0), 0u)
        << CrawlProcess::Err();
}

// A crawl needs wx's base library alone: the window toolkit would cost every run about 15 MiB
// of memory and tens of milliseconds of loading.
TEST(CrawlCli, LoadsNoWindowToolkit)
{
    // ldd runs on the built executable. The pclose deleter closes the pipe on every way out,
    // including a failed assertion.
    const std::unique_ptr<FILE, int (*)(FILE*)> ldd(popen("ldd " TARVINE_CRAWL_EXE, "r"), pclose);
    ASSERT_NE(ldd, nullptr);
    std::string libraries;
    char buffer[4096];
    // The loop reads until fread returns 0, which gathers ldd's whole output.
    for (std::size_t got; (got = fread(buffer, 1, sizeof buffer, ldd.get())) > 0;)
        libraries.append(buffer, got);
    EXPECT_TRUE(Contains(libraries, "libwx_baseu")) << libraries;
    EXPECT_FALSE(Contains(libraries, "libwx_gtk")) << libraries;
    EXPECT_FALSE(Contains(libraries, "libgtk")) << libraries;
}

TEST(CrawlCli, UsageErrorsExitWithTwo)
{
    WorkDir dir;
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"http://site.test/"},
        {"-d", "save", "-t", "65", "http://site.test/"},
        {"-d", "save", "--bogus", "http://site.test/"},
        {"-d", "save", "http://site.test/a[1-"},
        {"-d", "save", "http://site.test/{a,b"},
        {"-d", "save", "--srcset", "biggest", "http://site.test/"},
        {"-d", "save", "http://site.test/[1-1001][1-1000]"},
    };
    // Every usage error must exit with 2 and carry the program's prefix.
    for (const auto& args : cases) {
        EXPECT_EQ(RunToEnd(args), 2);
        EXPECT_TRUE(Contains(CrawlProcess::Err(), "tarvine-crawl: ")) << CrawlProcess::Err();
    }
    EXPECT_TRUE(Contains(CrawlProcess::Err(), "bad URL pattern at column 26: the pattern stands "
                                              "for more than 1000000 URLs"))
        << CrawlProcess::Err();
    // --version and --help write to stdout and exit with 0.
    EXPECT_EQ(RunToEnd({"--version"}), 0);
    EXPECT_EQ(CrawlProcess::Out(), "tarvine-crawl 2.0.1\n");
    EXPECT_EQ(RunToEnd({"--help"}), 0);
    EXPECT_TRUE(Contains(CrawlProcess::Out(), "Usage: tarvine-crawl"));
    // None of these runs may create the store file in the working folder.
    EXPECT_FALSE(crawltest::ReadTree(dir.Path()).count("tarvine.tvn"));
}

// Bad connection settings end the program before any request; secrets stay out of the output.
TEST(CrawlCli, ConnectionSettingsAreCheckedFirstAndSecretsNeverShown)
{
    // bad.txt's second line has a name but no value, so it has 6 fields. good.txt has valid
    // cookies but no certificate, which makes it fail as --ca-certificate.
    WorkDir dir;
    LoopbackServer server;
    server.AddRoutes({{"/index.html", 200, {{"Content-Type", "text/html"}}, "<a href=a.jpg></a>"},
                      {"/a.jpg", 200, kJpeg, "A"}});
    crawltest::WriteFile("bad.txt", "# cookies\n127.0.0.1\tFALSE\t/\tFALSE\t0\tsid\n");
    crawltest::WriteFile("good.txt", "127.0.0.1\tFALSE\t/\tFALSE\t0\tsid\ts3cretcookie\n");
    const std::string url = server.Url("/index.html");
    struct Case
    {
        std::vector<std::string> args;
        std::string reason;
    };
    const Case cases[] = {
        {{"--load-cookies", "bad.txt"},
         "tarvine-crawl: bad.txt line 2: expected 7 fields separated by tabs, found 6"},
        {{"--load-cookies", "none.txt"}, "none.txt: cannot be read"},
        {{"--ca-certificate", "good.txt"}, "good.txt: holds no PEM certificate"},
        {{"--tries", "0"}, "--tries"},
        {{"--wait", "-0.5"}, "--wait"},
        {{"--header", "X-Secret s3cretheader"}, "no colon"},
    };
    // Each bad setting must exit with 2 and name its cause without echoing the cookie value or the
    // header value.
    for (const Case& c : cases) {
        std::vector<std::string> args = {"-d", "save"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(url);
        EXPECT_EQ(RunToEnd(args), 2);
        EXPECT_TRUE(Contains(CrawlProcess::Err(), c.reason)) << CrawlProcess::Err();
        EXPECT_FALSE(Contains(CrawlProcess::Err(), "s3cret")) << CrawlProcess::Err();
    }
    // No case may have sent a request: all settings are checked before the crawl starts.
    EXPECT_TRUE(server.Requests().empty());

    // A valid run with the same secrets: the cookie and header reach the server but never appear
    // in the output, and turning off certificate checks prints a warning.
    EXPECT_EQ(RunToEnd({"-q", "-d", "save", "--no-check-certificate", "--load-cookies", "good.txt",
                        "--header", "X-Secret: s3cretheader", url}),
              0);
    const std::string output = CrawlProcess::Out() + CrawlProcess::Err();
    EXPECT_TRUE(Contains(output, "warning: server certificates are not checked")) << output;
    EXPECT_FALSE(Contains(output, "s3cret")) << output;
    EXPECT_EQ(server.Requests().back().Header("Cookie"), "sid=s3cretcookie");
    EXPECT_EQ(server.Requests().back().Header("X-Secret"), "s3cretheader");
}

// Three ways to fail before any request: a save directory under a plain file, a report path under
// a plain file, and a folder standing where the store file "tarvine.tvn" should be.
TEST(CrawlCli, CrawlThatCannotStartExitsWithOne)
{
    LoopbackServer server;
    server.AddRoute({"/a.jpg", 200, kJpeg, "A"});
    WorkDir dir;

    crawltest::WriteFile("plain-file", "x");
    EXPECT_EQ(RunToEnd({"-d", "plain-file/save", server.Url("/a.jpg")}), 1);
    EXPECT_TRUE(Contains(CrawlProcess::Err(), "save directory")) << CrawlProcess::Err();
    EXPECT_EQ(RunToEnd({"-d", "save", "--report", "plain-file/r.jsonl", server.Url("/a.jpg")}), 1);
    EXPECT_TRUE(Contains(CrawlProcess::Err(), "the report file plain-file/r.jsonl cannot be "
                                              "written: Not a directory"))
        << CrawlProcess::Err();

    ASSERT_EQ(mkdir("tarvine.tvn", 0777), 0);
    EXPECT_EQ(RunToEnd({"-d", "save", server.Url("/a.jpg")}), 1);
    EXPECT_NE(CrawlProcess::Err(), "");
    EXPECT_TRUE(server.Requests().empty());
}

// A crawl stalled on a URL that never answers holds the store. A second crawl in the same folder
// must exit with 1 before even sending its HEAD request.
TEST(CrawlCli, StoreInUseByAnotherCrawlRefusesToStart)
{
    LoopbackServer server;
    server.AddStall("/stall.jpg");
    server.AddRoute({"/a.jpg", 200, kJpeg, "A"});
    WorkDir dir;
    crawltest::CrawlRun running;
    ASSERT_TRUE(running.Start(crawltest::Job(server.Url("/stall.jpg"), dir.SaveDir())));

    EXPECT_EQ(RunToEnd({"-d", "save", server.Url("/a.jpg")}), 1);
    EXPECT_NE(CrawlProcess::Err(), "");
    EXPECT_EQ(server.CountRequests("HEAD", "/a.jpg"), 0u);

    // The first crawl is stopped and awaited, so it does not outlive the test's folder and server.
    running.Stop();
    ASSERT_TRUE(running.WaitGone());
}

// A body served slowly keeps the crawl downloading when the signal arrives. Both SIGINT and
// SIGTERM must end it with 130 and leave nothing in the save folder.
TEST(CrawlCli, SignalStopsTheCrawlWithOneHundredThirty)
{
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        LoopbackServer server;
        server.AddSlowBody("/slow.jpg", 1 << 20, 1024, std::chrono::milliseconds(100),
                           "image/jpeg");
        WorkDir dir;
        CrawlProcess crawl({"-d", "save", server.Url("/slow.jpg")});
        // The signal is sent only after the GET is seen, so the crawl is surely mid-download.
        ASSERT_TRUE(server.WaitForRequests("GET", "/slow.jpg", 1, std::chrono::seconds(30)));
        crawl.Signal(signal);
        EXPECT_EQ(crawl.Wait(), 130);
        EXPECT_TRUE(Contains(CrawlProcess::Err(), "Download Canceled.")) << CrawlProcess::Err();
        EXPECT_TRUE(crawltest::ReadTree(dir.SaveDir()).empty());
    }
}

// A store file of 3000 'x' bytes is not a database. The crawl replaces it, says so, still saves
// the file, and leaves a store that passes the integrity check.
TEST(CrawlCli, ADamagedStoreIsReplacedAndTheCrawlSaysSo)
{
    LoopbackServer server;
    server.AddRoute({"/a.jpg", 200, kJpeg, "A"});
    WorkDir dir;
    crawltest::WriteFile("tarvine.tvn", std::string(3000, 'x'));

    ASSERT_EQ(RunToEnd({"-d", "save", server.Url("/a.jpg")}), 0) << CrawlProcess::Err();
    EXPECT_TRUE(Contains(CrawlProcess::Err(), "was damaged and has been replaced"))
        << CrawlProcess::Err();
    EXPECT_EQ(crawltest::ReadTree(dir.SaveDir()).size(), 1u);
    EXPECT_EQ(StoreIntegrityCheck(), "ok");

    // The next crawl finds a sound store and says nothing about it.
    ASSERT_EQ(RunToEnd({"-d", "save", server.Url("/a.jpg")}), 0) << CrawlProcess::Err();
    EXPECT_FALSE(Contains(CrawlProcess::Err(), "damaged")) << CrawlProcess::Err();
}

// The top page has 30000 links plus links to 300 pages of 400 links each. Killing at delays from 0
// to 1200 ms after the top request lands the kill at different points of the store's writing.
TEST(CrawlCli, TheStoreSurvivesAKillOfTheCrawler)
{
    // Pages full of links keep the store writing large transactions while the crawl runs; the
    // top page's are more than SQLite's page cache holds.
    LoopbackServer server;
    constexpr int kPages = 300;
    std::string index;
    for (int link = 0; link < 30000; ++link)
        index += "<a href=\"/top/x" + std::to_string(link) + ".gif\"></a>";
    for (int page = 0; page < kPages; ++page) {
        const std::string path = "/p" + std::to_string(page) + ".html";
        index += "<a href=\"" + path + "\"></a>";
        std::string links;
        for (int link = 0; link < 400; ++link)
            links +=
                "<a href=\"/p" + std::to_string(page) + "/x" + std::to_string(link) + ".gif\"></a>";
        server.AddRoute({path, 200, {{"Content-Type", "text/html"}}, links});
    }
    server.AddRoute({"/index.html", 200, {{"Content-Type", "text/html"}}, index});
    WorkDir dir;

    for (const int delayMs : {0, 100, 200, 300, 500, 800, 1200}) {
        SCOPED_TRACE(delayMs);
        // ClearLog makes WaitForRequests wait for this run's request, not one from an earlier
        // loop.
        server.ClearLog();
        CrawlProcess crawl({"-q", "-d", "save", server.Url("/index.html")});
        ASSERT_TRUE(server.WaitForRequests("GET", "/index.html", 1, std::chrono::seconds(30)));
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        crawl.Signal(SIGKILL);
        // A process killed by a signal is awaited as 128 plus the signal number.
        EXPECT_EQ(crawl.Wait(), 128 + SIGKILL);
        EXPECT_EQ(StoreIntegrityCheck(), "ok");
    }
    // The store left by the last kill serves the next crawl as it is.
    server.AddRoute({"/a.jpg", 200, kJpeg, "A"});
    ASSERT_EQ(RunToEnd({"-d", "save", server.Url("/a.jpg")}), 0) << CrawlProcess::Err();
    EXPECT_FALSE(Contains(CrawlProcess::Err(), "damaged")) << CrawlProcess::Err();
}

} // namespace

// Every URL the crawl meets gets its outcome, the same in the store and in the report; -v
// names each failure as it happens, and the summary counts skips and failures by reason.
TEST(CrawlCli, EveryUrlHasItsOutcomeInTheStoreAndTheReport)
{
    // Trace of the expected outcomes: big.jpg's 200 bytes exceed --max-size 100, tiny.jpg's 1 byte
    // is below --min-size 2, and have.jpg already holds "OLD". robots.txt disallows /private,
    // gone.jpg has no route and gets a 404, and other.test falls outside the site. The bare "#top"
    // link and robots.txt itself appear in no report line, so the count is 11.
    LoopbackServer server;
    server.AddRoutes({
        {"/index.html",
         200,
         {{"Content-Type", "text/html"}},
         "<a href=a.jpg></a><a href=b.png></a><a href=gone.jpg></a><a href=big.jpg></a>"
         "<a href=tiny.jpg></a><a href=have.jpg></a><a href=private.jpg></a>"
         "<a href=sub.html#top></a><a href=#top></a><a href=http://other.test/o.jpg></a>"
         "<a href=mailto:me@site.test></a>"},
        {"/a.jpg", 200, kJpeg, "AAAA"},
        {"/b.png", 200, {{"Content-Type", "image/png"}}, "PNG"},
        {"/big.jpg", 200, kJpeg, std::string(200, 'B')},
        {"/tiny.jpg", 200, kJpeg, "T"},
        {"/have.jpg", 200, kJpeg, "NEW"},
        {"/robots.txt", 200, {{"Content-Type", "text/plain"}}, "User-agent: *\nDisallow: /private"},
    });
    WorkDir dir;
    const std::string host = "127.0.0.1%3A" + std::to_string(server.Port());
    // The host folder is made first so that have.jpg can already exist when the crawl starts.
    ASSERT_TRUE(MakeFolders(wxString::FromUTF8(dir.SaveDir() + "/" + host)));
    crawltest::WriteFile("save/" + host + "/have.jpg", "OLD");

    ASSERT_EQ(RunToEnd({"-q", "-v", "--robots", "--min-size", "2", "--max-size", "100", "--report",
                        "report.jsonl", "-d", "save", server.Url("/index.html")}),
              0)
        << CrawlProcess::Err();

    const std::string top = server.Url("/index.html");
    struct Expected
    {
        std::string url, outcome, reason;
        long httpStatus;
        std::string path;
    };
    const std::vector<Expected> expected = {
        {top, "page", "", 200, ""},
        {server.Url("/a.jpg"), "saved", "", 200, "save/" + host + "/a.jpg"},
        {server.Url("/b.png"), "skipped", "extension", 200, ""},
        {server.Url("/gone.jpg"), "failed", "http-status", 404, ""},
        {server.Url("/big.jpg"), "skipped", "too-large", 200, ""},
        {server.Url("/tiny.jpg"), "skipped", "too-small", 200, ""},
        {server.Url("/have.jpg"), "skipped", "already-there", 200, ""},
        {server.Url("/private.jpg"), "skipped", "robots", 0, ""},
        {server.Url("/sub.html#top"), "skipped", "fragment", 0, ""},
        {"http://other.test/o.jpg", "skipped", "site-rule", 0, ""},
        {"mailto:me@site.test", "skipped", "not-http", 0, ""},
    };
    // The report is keyed by URL. A line that is missing, extra or repeated changes the size
    // checked below.
    std::map<std::string, nlohmann::json> report;
    std::istringstream lines(crawltest::ReadFile("report.jsonl"));
    for (std::string line; std::getline(lines, line);) {
        const nlohmann::json object = nlohmann::json::parse(line);
        report[object["url"].get<std::string>()] = object;
    }
    ASSERT_EQ(report.size(), expected.size()) << crawltest::ReadFile("report.jsonl");
    std::vector<std::string> storeRows;
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.url);
        ASSERT_TRUE(report.count(e.url));
        const nlohmann::json& line = report[e.url];
        EXPECT_EQ(line["outcome"], e.outcome);
        EXPECT_EQ(line["reason"], e.reason.empty() ? nlohmann::json() : nlohmann::json(e.reason));
        EXPECT_EQ(line["http_status"],
                  e.httpStatus != 0 ? nlohmann::json(e.httpStatus) : nlohmann::json());
        EXPECT_EQ(line["path"], e.path.empty() ? nlohmann::json() : nlohmann::json(e.path));
        EXPECT_EQ(line["parent"], e.url == top ? nlohmann::json() : nlohmann::json(top));
        EXPECT_EQ(line["level"], e.url == top ? 0 : 1);
        // A null byte count is written as "-1", as it is in the store's row form.
        const std::string bytes =
            line["bytes"].is_null() ? "-1" : std::to_string(line["bytes"].get<long long>());
        // Each store row has the form url|outcome|reason|level|bytes. The rows are sorted and
        // compared with what the store holds.
        storeRows.push_back(e.url + "|" + e.outcome + "|" + e.reason + "|" +
                            std::to_string(e.url == top ? 0 : 1) + "|" + bytes);
    }
    EXPECT_EQ(report[server.Url("/a.jpg")]["bytes"], 4);
    EXPECT_EQ(report[server.Url("/gone.jpg")]["detail"], "HTTP 404 Not Found");
    std::sort(storeRows.begin(), storeRows.end());
    EXPECT_EQ(ReadOutcomeRows(), storeRows);
    EXPECT_EQ(crawltest::ReadFile("save/" + host + "/have.jpg"), "OLD");

    // Quiet and verbose: the failure's line and the summary, no progress lines.
    const std::string err = CrawlProcess::Err();
    // With -q and -v, stderr must begin with the failure's own line, followed directly by the
    // summary, so that no progress line comes between them.
    EXPECT_EQ(err.rfind("failed " + server.Url("/gone.jpg") +
                            ": HTTP 404 Not Found\n"
                            "Download Completed.\n",
                        0),
              0u)
        << err;
    EXPECT_TRUE(Contains(err, "\nSkipped or left out: "));
    for (const char* reason : {"extension 1", "too-large 1", "too-small 1", "already-there 1",
                               "robots 1", "fragment 1", "site-rule 1", "not-http 1"})
        EXPECT_TRUE(Contains(err, reason)) << reason << "\n" << err;
    EXPECT_TRUE(Contains(err, "\nFailed: HTTP 404 1\n")) << err;
}

// A page that only scripts fill says so in its outcome and in the summary, at the last level
// too; links of other schemes are reported as not-http, a data: URI not at all.
TEST(CrawlCli, PagesBuiltByScriptAndLinksOfOtherSchemes)
{
    // app.html has only a "#main" link and three scripts (two files and one inline), so it is
    // reported as script-built. busy.html also has three scripts but one link to follow. With "-l
    // 1", more.html, the data: link and the fragment link appear in no report line.
    const std::vector<std::pair<std::string, std::string>> html = {{"Content-Type", "text/html"}};
    const std::string scripts = "<script src=a.js></script><script src=b.js></script><script>"
                                "go()</script>";
    LoopbackServer server;
    server.AddRoutes({
        {"/index.html", 200, html,
         "<a href=app.html>a</a><a href=busy.html>b</a><a href=\"javascript:go()\">g</a>"
         "<a href=\"tel:+100\">t</a><a href=\"data:text/plain,hi\">d</a>"},
        {"/app.html", 200, html, "<a href=\"#main\">skip</a><div id=root></div>" + scripts},
        {"/busy.html", 200, html, "<a href=more.html>more</a>" + scripts},
    });
    WorkDir dir;
    ASSERT_EQ(RunToEnd({"-q", "-l", "1", "--report", "report.jsonl", "-d", "save",
                        server.Url("/index.html")}),
              0)
        << CrawlProcess::Err();

    std::vector<std::string> lines;
    std::istringstream report(crawltest::ReadFile("report.jsonl"));
    for (std::string line; std::getline(report, line);) {
        const nlohmann::json object = nlohmann::json::parse(line);
        lines.push_back(object["url"].get<std::string>() + " " +
                        object["outcome"].get<std::string>() + " " +
                        (object["reason"].is_null() ? "-" : object["reason"].get<std::string>()));
        // Only the script-built line carries this detail text.
        if (object["reason"] == "script-built") {
            EXPECT_TRUE(
                Contains(object["detail"].get<std::string>(), "may be built by JavaScript"));
        }
    }
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{server.Url("/app.html") + " page script-built",
                                               server.Url("/busy.html") + " page -",
                                               server.Url("/index.html") + " page -",
                                               "javascript:go() skipped not-http",
                                               "tel:+100 skipped not-http"}));
    EXPECT_TRUE(Contains(CrawlProcess::Err(), "\nPages that may be built by JavaScript (no link to "
                                              "follow, 3 or more scripts): 1\n"))
        << CrawlProcess::Err();
}

// A report that can no longer be written (the disk is full) ends the crawl as failed.
TEST(CrawlCli, AReportThatCanNoLongerBeWrittenFailsTheCrawl)
{
    // Writing to /dev/full fails with "No space left on device", so the crawl must exit with 1 and
    // end with "Download Failed.".
    LoopbackServer server;
    server.AddRoute({"/a.jpg", 200, kJpeg, "A"});
    WorkDir dir;
    EXPECT_EQ(RunToEnd({"-q", "-d", "save", "--report", "/dev/full", server.Url("/a.jpg")}), 1);
    EXPECT_TRUE(Contains(CrawlProcess::Err(), "tarvine-crawl: the report file /dev/full cannot be "
                                              "written: No space left on device\n"
                                              "Download Failed.\n"))
        << CrawlProcess::Err();
}

// A port on which nothing listens: a server's, after it stopped.
int ClosedPort()
{
    // The server stops when it goes out of scope on return, so the port it had is left with no
    // listener.
    LoopbackServer gone;
    return gone.Port();
}

// A script tells a crawl that fetched nothing from one that fetched something, whatever
// became of the other URLs.
TEST(CrawlCli, ExitsWithThreeWhenNoStartUrlCouldBeFetched)
{
    // Status 3 means no start URL got an answer. One answered start URL, even one that is skipped
    // or whose links all fail, gives 0.
    LoopbackServer server;
    server.AddRoutes({
        {"/index.html", 200, {{"Content-Type", "text/html"}}, "<img src=gone.jpg>"},
        {"/a.jpg", 200, kJpeg, "A"},
        {"/skip.png", 200, {{"Content-Type", "image/png"}}, "PNG"},
    });
    // Connecting to the closed port is refused.
    const std::string refused = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/";
    struct Case
    {
        std::vector<std::string> starts;
        int status;
        std::vector<std::string> said; // in the output, in this order
    };
    // The seven brace URLs all get a 404. The message names five of them and ends with "and 2
    // more", since 7 - 5 = 2.
    const std::vector<Case> cases = {
        {{refused}, 3, {"no start URL could be fetched:\n  " + refused + ": refused ("}},
        {{server.Url("/missing.jpg")},
         3,
         {"no start URL could be fetched:\n  " + server.Url("/missing.jpg") +
              ": http-status (HTTP 404",
          "Download Completed.\n"}},
        {{server.Url("/{a,b,c,d,e,f,g}.html")}, 3, {": http-status (HTTP 404", "  and 2 more\n"}},
        // One start URL answered is enough, and so is a page whose every link failed, or a
        // start URL that was answered and skipped.
        {{server.Url("/{missing,a}.jpg")}, 0, {"1 files saved", "1 failed"}},
        {{server.Url("/index.html")}, 0, {"1 pages parsed", "Failed: HTTP 404 1"}},
        {{server.Url("/skip.png")}, 0, {"1 skipped"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.starts[0]);
        WorkDir dir;
        // "--tries 1" keeps failures from being retried.
        std::vector<std::string> args = {"-q", "--tries", "1", "-d", "save"};
        args.insert(args.end(), c.starts.begin(), c.starts.end());
        EXPECT_EQ(RunToEnd(args), c.status) << CrawlProcess::Err();
        const std::string err = CrawlProcess::Err();
        // Each search starts where the previous text was found, so the texts must appear in the
        // listed order.
        std::size_t at = 0;
        for (const std::string& text : c.said) {
            at = err.find(text, at);
            EXPECT_NE(at, std::string::npos) << text << " in\n" << err;
        }
        // The "no start URL" message appears exactly when the status is 3.
        EXPECT_EQ(Contains(err, "no start URL"), c.status == 3) << err;
    }
}

// SQLite writes on into a file removed under it: the crawl must say that its record is lost.
TEST(CrawlCli, AStoreRemovedWhileTheCrawlRunsFailsIt)
{
    // The handler removes the store while it serves a.jpg, so the crawl's later writes go to a
    // file that is no longer there. The crawl must exit with 1 and report this.
    LoopbackServer server;
    server.AddRoute({"/index.html", 200, {{"Content-Type", "text/html"}}, "<img src=a.jpg>"});
    server.AddHandler("/a.jpg", [](const httplib::Request&, httplib::Response& response) {
        unlink("tarvine.tvn"); // the test's working folder is the crawl's
        response.set_content("A", "image/jpeg");
    });
    WorkDir dir;
    EXPECT_EQ(RunToEnd({"-q", "-d", "save", server.Url("/index.html")}), 1);
    const std::string err = CrawlProcess::Err();
    EXPECT_TRUE(Contains(err, "tarvine.tvn\" was removed or moved while the crawl ran")) << err;
    EXPECT_TRUE(Contains(err, "Download Failed.\n")) << err;
}
