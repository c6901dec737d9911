// Whole crawls against a loopback site: which levels are fetched, what is saved where, what
// the store holds afterwards and which events arrive.
#include "downloader/engine/crawlharness.h"
#include "support/answers.h"
#include "support/loopback_server.h"

#include <algorithm>

namespace {

using crawltest::CrawlRun;
using crawltest::WorkDir;
using testsupport::LoopbackServer;
using testsupport::Route;

using testsupport::kHtml;
using testsupport::kJpeg;

// A small site three levels deep:
//   /index.html  -> a.html, img/x.jpg, <img> pic.jpg, b.html#part, frag.jpg#x, notes.txt,
//                   other.jpg on another host
//   /a.html      -> <frame> deep.html, ../top.jpg, sub/y.jpg
//   /deep.html   -> /z.jpg, a.html (seen before)
//   /notes.txt   -> a text page (parsed, never saved) linking txt.jpg
class SiteCrawl : public testing::Test
{
protected:
    // other uses localhost on the same port. It is the same server under another host name, which
    // the crawl treats as another site.
    void SetUp() override
    {
        const std::string other = "http://localhost:" + std::to_string(server.Port());
        server.AddRoutes({
            {"/index.html", 200, kHtml,
             "<html><body><a href=\"a.html\">a</a> <a href=\"img/x.jpg\">x</a>\n"
             "<img src=\"pic.jpg\"> <a href=\"b.html#part\">b</a> <a href=\"frag.jpg#x\">f</a>\n"
             "<a href=\"notes.txt\">n</a> <a href=\"" +
                 other + "/other.jpg\">o</a></body></html>"},
            {"/a.html", 200, kHtml,
             "<frame src=\"deep.html\"><a href=\"../top.jpg\">t</a><a href=\"sub/y.jpg\">y</a>"},
            {"/deep.html", 200, kHtml, "<a href=\"/z.jpg\">z</a><a href=\"a.html\">a</a>"},
            {"/notes.txt", 200, {{"Content-Type", "text/plain"}}, "<a href=\"txt.jpg\">t</a>"},
            {"/img/x.jpg", 200, kJpeg, "X-JPEG"},
            {"/pic.jpg", 200, kJpeg, "PIC"},
            {"/top.jpg", 200, kJpeg, "TOP"},
            {"/sub/y.jpg", 200, kJpeg, "Y-JPEG"},
            {"/z.jpg", 200, kJpeg, "ZZ"},
            {"/txt.jpg", 200, kJpeg, "TXT"},
            {"/other.jpg", 200, kJpeg, "OTHER"},
        });
    }

    std::string Host() const { return "127.0.0.1%3A" + std::to_string(server.Port()); }
    std::string Url(const std::string& path) const { return server.Url(path); }

    LoopbackServer server;
    WorkDir dir;
    CrawlRun crawl;
};

// At depth 0, only the start page gets a header request and nothing is saved. At depth 1, the
// start page's links get header requests, and its images are saved. The links of a.html and
// notes.txt are not followed. At -1 there is no limit: all six images are saved, z.jpg among them
// at depth 3.
TEST_F(SiteCrawl, SavesTheContentsOfEachLevelUpToTheDepth)
{
    struct Case
    {
        int depth;
        std::vector<std::string> saved;     // below the host folder
        std::vector<std::string> requested; // paths that got a header request
        std::vector<std::string> untouched; // paths never requested
    };
    const Case cases[] = {
        {0, {}, {"/index.html"}, {"/a.html", "/img/x.jpg", "/pic.jpg", "/notes.txt"}},
        {1,
         {"img/x.jpg", "pic.jpg"},
         {"/index.html", "/a.html", "/img/x.jpg", "/pic.jpg", "/notes.txt"},
         {"/deep.html", "/top.jpg", "/sub/y.jpg", "/txt.jpg"}},
        {-1,
         {"img/x.jpg", "pic.jpg", "top.jpg", "sub/y.jpg", "z.jpg", "txt.jpg"},
         {"/index.html", "/a.html", "/deep.html", "/notes.txt", "/z.jpg"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("depth " + std::to_string(c.depth));
        WorkDir caseDir;
        server.ClearLog();
        downloadThreadParam job = crawltest::Job(Url("/index.html"), caseDir.SaveDir());
        job.stackDeeps = c.depth;
        CrawlRun run;
        ASSERT_TRUE(run.Run(job));

        const auto tree = crawltest::ReadTree(caseDir.SaveDir());
        EXPECT_EQ(tree.size(), c.saved.size());
        for (const std::string& path : c.saved)
            EXPECT_EQ(tree.count(Host() + "/" + path), 1u) << path;
        for (const std::string& path : c.requested)
            EXPECT_EQ(server.CountRequests("HEAD", path), 1u) << path;
        for (const std::string& path : c.untouched)
            EXPECT_EQ(server.CountRequests("HEAD", path), 0u) << path;
        // Fragments and the other site are never entered at any depth.
        for (const char* path : {"/b.html", "/frag.jpg", "/other.jpg"})
            EXPECT_EQ(server.CountRequests("HEAD", path), 0u) << path;
        EXPECT_EQ(run.events.Count(ID_DOWNLOAD_COMPLETE), 1);
    }
}

// Every URL gets exactly a header request, then a body request, so 10 paths give 10 current-URL
// events. a.html, linked from index.html and deep.html, is fetched once. The four parsed pages are
// index, a, deep and notes.txt. The saved bytes are 6 + 3 + 3 + 6 + 2 + 3 = 23. The level reached
// is z.jpg's depth, 3.
TEST_F(SiteCrawl, FetchesEachUrlOnceHeaderFirstAndKeepsNoPage)
{
    ASSERT_TRUE(crawl.Run(crawltest::Job(Url("/index.html"), dir.SaveDir())));

    const auto tree = crawltest::ReadTree(dir.SaveDir());
    const std::map<std::string, std::string> expected = {
        {Host() + "/img/x.jpg", "X-JPEG"}, {Host() + "/pic.jpg", "PIC"},
        {Host() + "/top.jpg", "TOP"},      {Host() + "/sub/y.jpg", "Y-JPEG"},
        {Host() + "/z.jpg", "ZZ"},         {Host() + "/txt.jpg", "TXT"},
    };
    EXPECT_EQ(tree, expected);

    // Every URL: one header request, then one body request, with the page it was found on as
    // referer; a.html is linked twice but fetched once.
    std::map<std::string, std::vector<std::string>> methods;
    for (const auto& request : server.Requests())
        methods[request.path].push_back(request.method);
    for (const char* path : {"/index.html", "/a.html", "/deep.html", "/notes.txt", "/img/x.jpg",
                             "/pic.jpg", "/top.jpg", "/sub/y.jpg", "/z.jpg", "/txt.jpg"}) {
        EXPECT_EQ(methods[path], (std::vector<std::string>{"HEAD", "GET"})) << path;
    }
    for (const auto& request : server.Requests()) {
        if (request.path == "/img/x.jpg" || request.path == "/a.html") {
            EXPECT_EQ(request.Header("Referer"), Url("/index.html")) << request.path;
        }
        if (request.path == "/index.html") {
            // The start page was found on no page, so it has no Referer at all.
            EXPECT_FALSE(request.HasHeader("Referer"));
        }
    }

    // Events: every body fetch announced with its URL, completion once and last.
    const auto entries = crawl.events.Entries();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back().id, ID_DOWNLOAD_COMPLETE);
    EXPECT_EQ(entries.back().text, "");
    EXPECT_EQ(crawl.events.Count(ID_DOWNLOAD_COMPLETE), 1);
    EXPECT_EQ(crawl.events.Count(ID_DOWNLOAD_CURRENT_URL), 10);

    const CrawlCounters counters = crawl.Counters();
    EXPECT_EQ(counters.pagesParsed, 4);
    EXPECT_EQ(counters.filesSaved, 6);
    EXPECT_EQ(counters.bytesSaved, 6 + 3 + 3 + 6 + 2 + 3);
    EXPECT_EQ(counters.failed, 0);
    EXPECT_EQ(counters.level, 3);
}

// The store has one row per URL found: the 10 fetched paths. Each row records its parent page, its
// link depth, whether it was text, and the type and size from its header answer. y.jpg sits at
// depth 2 with a.html as its parent and 6 bytes.
TEST_F(SiteCrawl, StoreHoldsEveryUrlFoundWithWhatItsHeaderSaid)
{
    ASSERT_TRUE(crawl.Run(crawltest::Job(Url("/index.html"), dir.SaveDir())));

    const auto rows = crawltest::ReadStore();
    ASSERT_EQ(rows.count(Url("/index.html")), 1u);
    const StoreRow& index = rows.at(Url("/index.html"));
    EXPECT_EQ(index.parent_url, "");
    EXPECT_EQ(index.link_deeps, 0);
    EXPECT_EQ(index.text_flg, 1);
    EXPECT_EQ(index.content_type, "text/html");

    ASSERT_EQ(rows.count(Url("/sub/y.jpg")), 1u);
    const StoreRow& y = rows.at(Url("/sub/y.jpg"));
    EXPECT_EQ(y.parent_url, Url("/a.html"));
    EXPECT_EQ(y.link_deeps, 2);
    EXPECT_EQ(y.text_flg, 0);
    EXPECT_EQ(y.content_type, "image/jpeg");
    EXPECT_EQ(y.file_size, 6);

    EXPECT_EQ(rows.at(Url("/z.jpg")).link_deeps, 3);
    EXPECT_EQ(rows.at(Url("/notes.txt")).text_flg, 1);
    // The page seen twice keeps its first depth; fragments and the other site have no row.
    EXPECT_EQ(rows.at(Url("/a.html")).link_deeps, 1);
    for (const auto& row : rows)
        EXPECT_EQ(row.first.find('#'), std::string::npos) << row.first;
    EXPECT_EQ(rows.size(), 10u);
}

// With depth 1 and the same-site rule off, other.jpg is saved under the localhost host folder.
TEST_F(SiteCrawl, AnotherSiteIsFollowedOnlyWhenAllowed)
{
    downloadThreadParam job = crawltest::Job(Url("/index.html"), dir.SaveDir());
    job.stackDeeps = 1;
    job.skipAnotherSite = false;
    ASSERT_TRUE(crawl.Run(job));
    EXPECT_EQ(crawltest::ReadFile(dir.SaveDir() + "/localhost%3A" + std::to_string(server.Port()) +
                                  "/other.jpg"),
              "OTHER");
}

// old.jpg's content is saved at /moved/new.jpg. The link rel.jpg on the page reached through /go
// resolves to /dir/rel.jpg at depth 2. The store and the current-URL events use only the final
// URLs.
TEST_F(SiteCrawl, RedirectsAreFollowedToTheirFinalUrl)
{
    server.AddRoutes({
        {"/start.html", 200, kHtml, "<a href=\"old.jpg\">o</a><a href=\"go\">g</a>"},
        {"/moved/new.jpg", 200, kJpeg, "NEW"},
        {"/dir/landing.html", 200, kHtml, "<a href=\"rel.jpg\">r</a>"},
        {"/dir/rel.jpg", 200, kJpeg, "REL"},
    });
    server.AddRedirect("/old.jpg", "/moved/new.jpg");
    server.AddRedirect("/go", "/dir/landing.html", 301);
    ASSERT_TRUE(crawl.Run(crawltest::Job(Url("/start.html"), dir.SaveDir())));

    // The content lies at the final URL's path; the page's links resolve against its final URL.
    const std::map<std::string, std::string> expected = {{Host() + "/moved/new.jpg", "NEW"},
                                                         {Host() + "/dir/rel.jpg", "REL"}};
    EXPECT_EQ(crawltest::ReadTree(dir.SaveDir()), expected);

    // The rows were re-keyed to the final URLs, keeping their depth and parent.
    const auto rows = crawltest::ReadStore();
    EXPECT_EQ(rows.count(Url("/old.jpg")), 0u);
    EXPECT_EQ(rows.count(Url("/go")), 0u);
    ASSERT_EQ(rows.count(Url("/moved/new.jpg")), 1u);
    EXPECT_EQ(rows.at(Url("/moved/new.jpg")).link_deeps, 1);
    EXPECT_EQ(rows.at(Url("/moved/new.jpg")).parent_url, Url("/start.html"));
    EXPECT_EQ(rows.at(Url("/dir/landing.html")).text_flg, 1);
    EXPECT_EQ(rows.at(Url("/dir/rel.jpg")).link_deeps, 2);

    const auto urls = crawl.events.Texts(ID_DOWNLOAD_CURRENT_URL);
    EXPECT_NE(std::find(urls.begin(), urls.end(), Url("/moved/new.jpg")), urls.end());
    EXPECT_EQ(std::find(urls.begin(), urls.end(), Url("/old.jpg")), urls.end());
}

// Every request kind meets a redirect to the other host name of the same server: the header
// request, the body request of a content and of a page, the GET that replaces a refused header
// request, and robots.txt; one more leads to another scheme. Whichever rule forbids that
// host, no request reaches it, and each URL is skipped with the target it was led to.
TEST_F(SiteCrawl, NoRedirectOfAnyRequestReachesAHostTheRulesForbid)
{
    const std::string otherHost = "localhost:" + std::to_string(server.Port());
    const std::string other = "http://" + otherHost;
    const auto movedAway = [&](const std::string& path, const std::string& target) {
        return testsupport::Route{path, 302, {{"Location", target}}, ""};
    };
    server.AddRoutes({
        {"/r/start.html", 200, kHtml,
         "<a href=\"head.jpg\"></a><a href=\"get.jpg\"></a><a href=\"refused.jpg\"></a>"
         "<a href=\"page.html\"></a><a href=\"file.jpg\"></a>"},
        {"/r/away.jpg", 200, kJpeg, "AWAY"},
        {"/r/away.html", 200, kHtml, "<a href=\"away.jpg\"></a>"},
    });
    server.AddRedirect("/r/head.jpg", other + "/r/away.jpg");
    server.AddRouteByMethod({"/r/get.jpg", 200, kJpeg, "JPEG"},
                            movedAway("/r/get.jpg", other + "/r/away.jpg?get"));
    server.AddRouteByMethod({"/r/refused.jpg", 405, {}, ""},
                            movedAway("/r/refused.jpg", other + "/r/away.jpg?refused"));
    server.AddRouteByMethod({"/r/page.html", 200, kHtml, "PAGE"},
                            movedAway("/r/page.html", other + "/r/away.html"));
    server.AddRedirect("/r/file.jpg", "file:///etc/passwd");
    // The other host's robots.txt forbids all: asked, it would leave nothing to save.
    server.AddHandler("/robots.txt",
                      [&](const httplib::Request& request, httplib::Response& response) {
                          if (request.get_header_value("Host") == otherHost) {
                              response.set_content("User-agent: *\nDisallow: /\n", "text/plain");
                              return;
                          }
                          response.status = 302;
                          response.set_header("Location", other + "/robots.txt");
                      });
    const std::vector<std::string> outcomes = {
        Url("/r/file.jpg") + "|skipped|not-http|file:///etc/passwd",
        Url("/r/get.jpg") + "|skipped|site-rule|" + other + "/r/away.jpg?get",
        Url("/r/head.jpg") + "|skipped|site-rule|" + other + "/r/away.jpg",
        Url("/r/page.html") + "|skipped|site-rule|" + other + "/r/away.html",
        Url("/r/refused.jpg") + "|skipped|site-rule|" + other + "/r/away.jpg?refused",
        Url("/r/start.html") + "|page||",
    };
    struct Case
    {
        const char* name;
        bool anySite;
        const char* prohibit;
    };
    // Kept in a named string so the c_str pointers stored in the cases stay valid through the
    // loop.
    const std::string prohibit = otherHost;
    const Case cases[] = {{"same-site rule", false, ""}, {"prohibit list", true, prohibit.c_str()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorkDir caseDir;
        server.ClearLog();
        downloadThreadParam job = crawltest::Job(Url("/r/start.html"), caseDir.SaveDir());
        job.skipAnotherSite = !c.anySite;
        // The prohibit flag is on only for a non-empty list; the same-site case passes "".
        job.siteProhibit = *c.prohibit != '\0';
        job.siteProhibitList = c.prohibit;
        job.obeyRobots = true;
        job.tries = 1;
        CrawlRun run;
        ASSERT_TRUE(run.Run(job));
        // Checked on every recorded request, so no request kind, robots.txt included, reached the
        // other host.
        for (const auto& received : server.Requests())
            EXPECT_NE(received.Header("Host"), otherHost)
                << received.method << " " << received.target;
        // The start page is still parsed in both cases, so robots.txt being led to the forbidden
        // host does not block the crawl. file.jpg is skipped as not-http whichever rule is active.
        EXPECT_EQ(ReadOutcomeRows("url, outcome, reason, detail"), outcomes);
        EXPECT_TRUE(crawltest::ReadTree(caseDir.SaveDir()).empty());
    }
}

// hop0 needs 11 redirects to reach hop11, which is more than 10, so it fails. hop1 needs exactly
// 10 and is saved, which is why hop11 gets one header request. loop.jpg fails when its own URL
// comes back after one redirect.
TEST_F(SiteCrawl, RedirectChainsEndAtTheTenthHopOrAtALoop)
{
    for (int i = 0; i < 11; ++i)
        server.AddRedirect("/hop" + std::to_string(i) + ".jpg",
                           "/hop" + std::to_string(i + 1) + ".jpg");
    server.AddRoute({"/hop11.jpg", 200, kJpeg, "END"});
    server.AddRedirect("/loop.jpg", "/loop-back.jpg");
    server.AddRedirect("/loop-back.jpg", "/loop.jpg");
    ASSERT_TRUE(crawl.Run(crawltest::Job(Url("/{hop0,hop1,loop}.jpg"), dir.SaveDir())));
    const std::vector<std::string> outcomes = {
        Url("/hop0.jpg") + "|failed|too-many-redirects|more than 10 redirects",
        Url("/hop1.jpg") + "|saved||",
        Url("/loop.jpg") + "|failed|too-many-redirects|a redirect loop: " + Url("/loop.jpg") +
            " again",
    };
    EXPECT_EQ(ReadOutcomeRows("url, outcome, reason, detail"), outcomes);
    EXPECT_EQ(server.CountRequests("HEAD", "/hop11.jpg"), 1u);
    EXPECT_EQ(server.CountRequests("HEAD", "/loop.jpg"), 1u);
    EXPECT_EQ(crawltest::ReadTree(dir.SaveDir()).size(), 1u);
}

} // namespace
