// What a crawl keeps: the extension and size rules, files that are already there, and that a
// content is saved whole or not at all.
#include "downloader/engine/crawlharness.h"
#include "support/answers.h"
#include "support/loopback_server.h"

namespace {

using crawltest::CrawlRun;
using crawltest::WorkDir;
using testsupport::LoopbackServer;

using testsupport::kJpeg;

// Host is this server's folder name below the save folder, with the port's colon written as %3A.
class ContentCrawl : public testing::Test
{
protected:
    std::string Host() const { return "127.0.0.1%3A" + std::to_string(server.Port()); }
    std::string Url(const std::string& path) const { return server.Url(path); }
    std::string Saved(const std::string& path) const { return Host() + "/" + path; }

    LoopbackServer server;
    WorkDir dir;
    CrawlRun crawl;
};

// ten.jpg is 10 bytes and twenty.jpg is 20. chunked.jpg is sent without a length, and UPPER.JPG is
// 5 bytes. page.html is served as image/gif, and t.txt as plain text. The cases show that
// extensions match regardless of case and that a lower bound, even 0, drops a body of unknown
// length while an upper bound lets it pass.
TEST_F(ContentCrawl, ExtensionAndSizeRulesDecideWhatIsSaved)
{
    server.AddRoutes({
        {"/s/index.html",
         200,
         {{"Content-Type", "text/html"}},
         "<a href=\"ten.jpg\"></a><a href=\"twenty.jpg\"></a><a href=\"chunked.jpg\"></a>"
         "<a href=\"UPPER.JPG\"></a><a href=\"q.jpg?x=1\"></a><a href=\"page.html\"></a>"
         "<a href=\"t.txt\"></a><a href=\"data.bin\"></a>"},
        {"/s/ten.jpg", 200, kJpeg, "0123456789"},
        {"/s/twenty.jpg", 200, kJpeg, "01234567890123456789"},
        {"/s/chunked.jpg", 200, kJpeg, "CHUNKED", true},
        {"/s/UPPER.JPG", 200, kJpeg, "UPPER"},
        {"/s/q.jpg?x=1", 200, kJpeg, "QUERY"},
        {"/s/page.html", 200, {{"Content-Type", "image/gif"}}, "GIF"},
        {"/s/t.txt", 200, {{"Content-Type", "text/plain"}}, "plain text"},
        {"/s/data.bin", 200, {{"Content-Type", "application/octet-stream"}}, "BIN"},
    });
    struct Case
    {
        const char* name;
        const char* ext;
        int lower; // -1: bound off
        int upper; // -1: bound off
        int levels;
        std::vector<std::string> saved; // below the host folder
    };
    // In the level case, the lower bound of 15 leaves only twenty.jpg (20 bytes). Keeping one
    // folder level turns "s/twenty.jpg" into the single name "s%2Ftwenty.jpg" directly below the
    // host folder. The extension list " HTML,, txt , bin" shows that spaces, case and empty
    // entries are tolerated.
    const Case cases[] = {
        {"no bounds",
         "jpg",
         -1,
         -1,
         -1,
         {"s/ten.jpg", "s/twenty.jpg", "s/chunked.jpg", "s/UPPER.JPG"}},
        {"lower bound equal passes, no length fails",
         "jpg",
         10,
         -1,
         -1,
         {"s/ten.jpg", "s/twenty.jpg"}},
        {"lower bound 0 still drops no length",
         "jpg",
         0,
         -1,
         -1,
         {"s/ten.jpg", "s/twenty.jpg", "s/UPPER.JPG"}},
        {"upper bound equal passes, no length passes",
         "jpg",
         -1,
         10,
         -1,
         {"s/ten.jpg", "s/chunked.jpg", "s/UPPER.JPG"}},
        {"by type, not by name", " HTML,, txt , bin", -1, -1, -1, {"s/page.html", "s/data.bin"}},
        {"one folder level", "jpg", 15, -1, 1, {"s%2Ftwenty.jpg"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorkDir caseDir;
        server.ClearLog();
        downloadThreadParam job = crawltest::Job(Url("/s/index.html"), caseDir.SaveDir());
        job.ext = c.ext;
        // Each bound is on only through its flag. A -1 still lands in the size field but is
        // ignored.
        job.fileSizeLower = c.lower >= 0;
        job.lowerSize = c.lower;
        job.fileSizeUpper = c.upper >= 0;
        job.upperSize = c.upper;
        job.hierarchicalNum = c.levels;
        CrawlRun run;
        ASSERT_TRUE(run.Run(job));

        const auto tree = crawltest::ReadTree(caseDir.SaveDir());
        std::vector<std::string> saved;
        for (const auto& file : tree)
            saved.push_back(file.first);
        std::vector<std::string> expected;
        for (const std::string& path : c.saved)
            expected.push_back(Saved(path));
        // ReadTree returns a map with sorted keys, so the expected list is sorted to compare
        // equal.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(saved, expected);
        // A rejected content costs one header request and no body.
        EXPECT_EQ(server.CountRequests("GET", "/s/data.bin"), job.ext.Contains("bin") ? 1u : 0u);
        // A text page is parsed, never saved, whatever the list says.
        EXPECT_EQ(server.CountRequests("GET", "/s/t.txt"), 1u);
    }
}

// A file already at the save path keeps its old contents. The crawl makes the header request but
// no body request, and counts the URL as skipped. mkdir must return 0, so the host folder must not
// exist yet in the fresh work folder.
TEST_F(ContentCrawl, FileAlreadyThereIsNotFetchedAgain)
{
    server.AddRoute({"/a.jpg", 200, kJpeg, "NEW"});
    ASSERT_EQ(mkdir((dir.SaveDir() + "/" + Host()).c_str(), 0777), 0);
    crawltest::WriteFile(dir.SaveDir() + "/" + Saved("a.jpg"), "OLD");

    ASSERT_TRUE(crawl.Run(crawltest::Job(Url("/a.jpg"), dir.SaveDir())));

    EXPECT_EQ(crawltest::ReadFile(dir.SaveDir() + "/" + Saved("a.jpg")), "OLD");
    EXPECT_EQ(server.CountRequests("HEAD", "/a.jpg"), 1u);
    EXPECT_EQ(server.CountRequests("GET", "/a.jpg"), 0u);
    // Its fetch is announced all the same.
    EXPECT_EQ(crawl.events.Texts(ID_DOWNLOAD_CURRENT_URL), std::vector<std::string>{Url("/a.jpg")});
    EXPECT_EQ(crawl.Counters().skipped, 1);
}

// error.jpg gets a good header answer, but its body request gets 404. cut.jpg declares 100 bytes
// but sends 7, and returning false from the provider ends the body early. Both count as failed
// with no partial file, and only good.jpg of the three brace-expanded start URLs is saved.
TEST_F(ContentCrawl, FailedBodyLeavesNoFile)
{
    // An error page behind a good header, and a body cut off half-way.
    server.AddHandler("/error.jpg",
                      [](const httplib::Request& request, httplib::Response& response) {
                          if (request.method == "HEAD") {
                              response.set_content("IMAGE", "image/jpeg");
                              return;
                          }
                          response.status = 404;
                          response.set_content("not here", "text/html");
                      });
    server.AddHandler("/cut.jpg", [](const httplib::Request&, httplib::Response& response) {
        response.set_content_provider(100, "image/jpeg",
                                      [](size_t, size_t, httplib::DataSink& sink) {
                                          sink.write("PARTIAL", 7);
                                          return false;
                                      });
    });
    server.AddRoute({"/good.jpg", 200, kJpeg, "GOOD"});
    ASSERT_TRUE(crawl.Run(crawltest::Job(Url("/{error,cut,good}.jpg"), dir.SaveDir())));

    const std::map<std::string, std::string> expected = {{Saved("good.jpg"), "GOOD"}};
    EXPECT_EQ(crawltest::ReadTree(dir.SaveDir()), expected);
    EXPECT_EQ(server.CountRequests("GET", "/error.jpg"), 1u);
    EXPECT_EQ(crawl.Counters().failed, 2);
    EXPECT_EQ(crawl.Counters().filesSaved, 1);
}

// The upper bound is 1000. longer.jpg (3,000,000 bytes) and the endless unbounded.jpg (8 << 20 =
// 8,388,608 bytes) are skipped for size. The 204, the 206 and the body with a 50-byte
// Content-Length but 100 bytes sent make the 3 failures. closed-early.jpg and good.jpg are saved.
TEST_F(ContentCrawl, BodiesThatBreakTheHeaderAnswersWordAreNotSaved)
{
    // Each header answer is good; each body answer fails on its own or breaks the upper bound,
    // but two: a header answer's length is only advice, and a body that declares no length of
    // its own ends at the close (closed-early).
    const std::string hundred(100, 'h');
    testsupport::Route closedEarly{"/closed-early.jpg", 200, kJpeg, std::string(20, 'c')};
    closedEarly.noLength = true;
    testsupport::Route headOnly{"", 200, kJpeg, hundred};
    // Each call reuses headOnly with only its path changed. Every URL's header answer is therefore
    // the same 100-byte JPEG, which passes the bound.
    const auto byMethod = [&](testsupport::Route get) {
        headOnly.path = get.path;
        server.AddRouteByMethod(headOnly, get);
    };
    byMethod({"/longer.jpg", 200, kJpeg, std::string(3000000, 'l')});
    byMethod({"/no-content.jpg", 204, {}, ""});
    byMethod({"/partial.jpg", 206, kJpeg, "PART"});
    // kJpeg[0] is the first header pair of kJpeg, added after the explicit Content-Length.
    byMethod({"/two-lengths.jpg", 200, {{"Content-Length", "50"}, kJpeg[0]}, hundred});
    byMethod(closedEarly);
    server.AddEndlessBody("/unbounded.jpg", 8 << 20, "image/jpeg");
    // huge.html is larger than the in-memory cap by 1024 bytes. Its link is never followed, so
    // linked.jpg gets no header request.
    server.AddEndlessBody("/huge.html", Downloader::kMaxBodyInMemory + 1024, "text/html",
                          "<a href=\"linked.jpg\"></a>");
    server.AddRoute({"/linked.jpg", 200, kJpeg, "LINKED"});
    server.AddRoute({"/good.jpg", 200, kJpeg, "GOOD"});
    downloadThreadParam job = crawltest::Job(
        Url("/{longer,no-content,partial,two-lengths,closed-early,unbounded,good}.jpg"),
        dir.SaveDir());
    job.fileSizeUpper = true;
    job.upperSize = 1000;
    ASSERT_TRUE(crawl.Run(job));
    WorkDir pageDir;
    CrawlRun page;
    ASSERT_TRUE(page.Run(crawltest::Job(Url("/huge.html"), pageDir.SaveDir())));

    const std::map<std::string, std::string> expected = {
        {Saved("good.jpg"), "GOOD"}, {Saved("closed-early.jpg"), std::string(20, 'c')}};
    EXPECT_EQ(crawltest::ReadTree(dir.SaveDir()), expected);
    const CrawlCounters counters = crawl.Counters();
    EXPECT_EQ(counters.filesSaved, 2);
    EXPECT_EQ(counters.skipped, 2); // longer and unbounded: size
    EXPECT_EQ(counters.failed, 3);
    // A page past its cap fails, and its links are not used.
    EXPECT_EQ(page.Counters().failed, 1);
    EXPECT_EQ(page.Counters().pagesParsed, 0);
    EXPECT_EQ(server.CountRequests("HEAD", "/linked.jpg"), 0u);
}

// A header answer's length is advice: the body's own decides whether it is whole, and the size
// rule holds on it as well.
TEST_F(ContentCrawl, BodyLongerOrShorterThanItsHeaderAnswerSaidIsJudgedByItsOwnLength)
{
    const std::string picture(700, 'p');
    const std::string small(68, 's');
    server.AddRouteByMethod({"/understated.jpg", 200, kJpeg, small},
                            {"/understated.jpg", 200, kJpeg, picture});
    server.AddRouteByMethod({"/overstated.jpg", 200, kJpeg, picture},
                            {"/overstated.jpg", 200, kJpeg, small});
    struct Case
    {
        const char* name;
        int lower; // -1: bound off
        int upper; // -1: bound off
        std::map<std::string, std::string> saved;
        std::vector<std::string> outcomes;
    };
    const Case cases[] = {
        {"no bounds: each saved whole",
         -1,
         -1,
         {{Saved("overstated.jpg"), small}, {Saved("understated.jpg"), picture}},
         {Url("/overstated.jpg") + "|saved||", Url("/understated.jpg") + "|saved||"}},
        // Each bound holds on the header answer's length before the body request, and on the
        // body's own.
        {"upper bound",
         -1,
         500,
         {},
         {Url("/overstated.jpg") + "|skipped|too-large|",
          Url("/understated.jpg") +
              "|skipped|too-large|the answer declares 700 bytes, more than 500"}},
        {"lower bound",
         100,
         -1,
         {},
         {Url("/overstated.jpg") + "|skipped|too-small|68 bytes arrived",
          Url("/understated.jpg") + "|skipped|too-small|"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorkDir caseDir;
        downloadThreadParam job =
            crawltest::Job(Url("/{understated,overstated}.jpg"), caseDir.SaveDir());
        job.fileSizeLower = c.lower >= 0;
        job.lowerSize = c.lower;
        job.fileSizeUpper = c.upper >= 0;
        job.upperSize = c.upper;
        CrawlRun run;
        ASSERT_TRUE(run.Run(job));
        EXPECT_EQ(crawltest::ReadTree(caseDir.SaveDir()), c.saved);
        EXPECT_EQ(ReadOutcomeRows("url, outcome, reason, detail"), c.outcomes);
    }
}

TEST_F(ContentCrawl, BodyRequestSentToAnotherHostIsJudgedAndSavedByWhereItEnded)
{
    const std::string otherHost = "localhost%3A" + std::to_string(server.Port());
    server.AddRouteByMethod(
        {"/moved.jpg", 200, kJpeg, "HEAD"},
        {"/moved.jpg",
         302,
         {{"Location", "http://localhost:" + std::to_string(server.Port()) + "/elsewhere.jpg"}},
         ""});
    server.AddRoute({"/elsewhere.jpg", 200, kJpeg, "ELSEWHERE"});
    // The same-site rule turns it away; without the rule it lands under the other host.
    ASSERT_TRUE(crawl.Run(crawltest::Job(Url("/moved.jpg"), dir.SaveDir())));
    EXPECT_TRUE(crawltest::ReadTree(dir.SaveDir()).empty());
    EXPECT_EQ(crawl.Counters().skipped, 1);

    WorkDir openDir;
    CrawlRun open;
    downloadThreadParam job = crawltest::Job(Url("/moved.jpg"), openDir.SaveDir());
    job.skipAnotherSite = false;
    ASSERT_TRUE(open.Run(job));
    const std::map<std::string, std::string> expected = {
        {otherHost + "/elsewhere.jpg", "ELSEWHERE"}};
    EXPECT_EQ(crawltest::ReadTree(openDir.SaveDir()), expected);
}

// Each of the six routes delays 100 ms, so requests overlap. Bounding MaxInFlight by 2 from both
// sides shows that two workers were in use and never more.
TEST_F(ContentCrawl, AtMostTheThreadCountOfWorkersRunAtOnce)
{
    for (int i = 1; i <= 6; ++i) {
        testsupport::Route route{"/w" + std::to_string(i) + ".jpg", 200, kJpeg, "W"};
        route.delayMs = 100;
        server.AddRoute(route);
    }
    downloadThreadParam job = crawltest::Job(Url("/w[1-6].jpg"), dir.SaveDir());
    job.threadCounts = 2;
    ASSERT_TRUE(crawl.Run(job));

    EXPECT_EQ(crawltest::ReadTree(dir.SaveDir()).size(), 6u);
    EXPECT_LE(server.MaxInFlight(), 2);
    EXPECT_GE(server.MaxInFlight(), 2);
}

// {dup,dup} gives two header requests but one store row. "/img[1-" does not parse, yet the crawl
// ends with one completion and an empty store. ü arrives as the UTF-8 bytes C3 BC. It is saved as
// "%25C3%25BC.jpg", with the percent sign itself escaped. The 606-character path is kept in full.
TEST_F(ContentCrawl, StartUrlsComeFromThePattern)
{
    // A start URL listed twice is fetched twice but has one row; a malformed pattern ends the
    // crawl at once as complete; non-ASCII text is sent percent-encoded as UTF-8, and a long
    // URL is not cut.
    server.AddRoute({"/dup.jpg", 200, kJpeg, "DUP"});
    downloadThreadParam job = crawltest::Job(Url("/{dup,dup}.jpg"), dir.SaveDir());
    job.threadCounts = 1;
    ASSERT_TRUE(crawl.Run(job));
    EXPECT_EQ(server.CountRequests("HEAD", "/dup.jpg"), 2u);
    EXPECT_EQ(crawltest::ReadStore().size(), 1u);

    WorkDir malformedDir;
    CrawlRun malformed;
    ASSERT_TRUE(malformed.Run(crawltest::Job(Url("/img[1-"), malformedDir.SaveDir())));
    EXPECT_EQ(malformed.events.Count(ID_DOWNLOAD_COMPLETE), 1);
    EXPECT_TRUE(crawltest::ReadStore().empty());

    const std::string longPath =
        std::string(200, 'a') + "/" + std::string(200, 'b') + "/" + std::string(200, 'c') + ".jpg";
    server.AddRoute({"/\xC3\xBC.jpg", 200, kJpeg, "UML"});
    server.AddRoute({"/" + longPath, 200, kJpeg, "LONG"});
    WorkDir wideDir;
    CrawlRun wide;
    ASSERT_TRUE(
        wide.Run(crawltest::Job(Url("/{\xC3\xBC.jpg," + longPath + "}"), wideDir.SaveDir())));
    EXPECT_EQ(server.CountRequests("GET", "/\xC3\xBC.jpg"), 1u);
    EXPECT_EQ(server.CountRequests("GET", "/" + longPath), 1u);
    EXPECT_EQ(crawltest::ReadFile(wideDir.SaveDir() + "/" + Saved("%25C3%25BC.jpg")), "UML");
    EXPECT_EQ(crawltest::ReadFile(wideDir.SaveDir() + "/" + Saved(longPath)), "LONG");
}

} // namespace
