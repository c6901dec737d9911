// Where pictures come from beyond a page's own tags: the style sheets a page uses, other hosts
// (a CDN) the site's pages link, and the site's sitemaps. Each crawl saves what a browser
// would show and asks nothing else.
#include "downloader/engine/crawlharness.h"
#include "support/answers.h"
#include "support/gzip.h"
#include "support/loopback_server.h"

#include <algorithm>

namespace {

using crawltest::CrawlRun;
using crawltest::WorkDir;
using testsupport::kHtml;
using testsupport::kJpeg;
using testsupport::LoopbackServer;

const testsupport::HeaderList kCss = {{"Content-Type", "text/css"}};
const testsupport::HeaderList kXml = {{"Content-Type", "application/xml"}};

std::vector<std::string> SortedRequests(const LoopbackServer& server)
{
    std::vector<std::string> requests;
    for (const testsupport::RecordedRequest& request : server.Requests())
        requests.push_back(request.method + " " + request.target);
    std::sort(requests.begin(), requests.end());
    return requests;
}

// The HEAD and GET of each path, sorted, as the requests of a crawl that saved them.
std::vector<std::string> HeadAndGet(const std::vector<std::string>& paths)
{
    std::vector<std::string> requests;
    for (const std::string& path : paths) {
        requests.push_back("GET " + path);
        requests.push_back("HEAD " + path);
    }
    std::sort(requests.begin(), requests.end());
    return requests;
}

std::string HostFolder(const LoopbackServer& server)
{
    return "127.0.0.1%3A" + std::to_string(server.Port()) + "/";
}

// Inline styles, a <style> block with its import, a linked sheet in another folder that
// imports another: their pictures are found at the level of the page's <img>, so depth 1 saves
// them all; a sheet's url() values resolve against the sheet; a font (an unlisted extension)
// is never asked, and a sheet is read but not kept while "css" is not listed.
TEST(SourcesCrawl, PicturesOfStyleSheetsAtThePageLevel)
{
    LoopbackServer server;
    WorkDir dir;
    server.AddRoutes({
        {"/s/index.html", 200, kHtml,
         "<html><head><link rel=\"stylesheet\" href=\"/css/site.css\">"
         "<style>@import \"block.css\"; body { background: url('block.jpg') }</style></head>"
         "<body><div style=\"background-image:url(inline.jpg)\"></div><img src=\"img.jpg\">"
         "</body></html>"},
        {"/css/site.css", 200, kCss,
         "/* url(commented.jpg) */ @import url(\"more/deeper.css\");\n"
         ".a { background: url(../s/sheet.jpg) } @font-face { src: url(font.woff) }"},
        {"/css/more/deeper.css", 200, kCss, ".b { background: url( deep.jpg ) }"},
        {"/s/block.css", 200, kCss, "p { background: URL(imported.jpg) }"},
    });
    const char* const pictures[] = {"/s/block.jpg", "/s/inline.jpg",      "/s/img.jpg",
                                    "/s/sheet.jpg", "/css/more/deep.jpg", "/s/imported.jpg"};
    for (const char* picture : pictures)
        server.AddRoute({picture, 200, kJpeg, picture});
    downloadThreadParam job = crawltest::Job(server.Url("/s/index.html"), dir.SaveDir());
    job.stackDeeps = 1;
    CrawlRun crawl;
    ASSERT_TRUE(crawl.Run(job));

    std::map<std::string, std::string> saved;
    std::vector<std::string> fetched = {"/s/index.html", "/css/site.css", "/css/more/deeper.css",
                                        "/s/block.css"};
    for (const char* picture : pictures) {
        saved[HostFolder(server) + std::string(picture).substr(1)] = picture;
        fetched.push_back(picture);
    }
    EXPECT_EQ(crawltest::ReadTree(dir.SaveDir()), saved);
    EXPECT_EQ(SortedRequests(server), HeadAndGet(fetched));
    EXPECT_EQ(crawl.Counters().failed, 0);
    for (const std::string& row : ReadOutcomeRows("url, level, outcome")) {
        if (row.find(".css|") != std::string::npos) {
            EXPECT_NE(row.find("|1|page"), std::string::npos) << row;
        }
    }
}

// Imports nest up to five sheets below the linked one; a sheet is kept when "css" is listed.
TEST(SourcesCrawl, ImportsNestFiveDeepAndListedSheetsAreKept)
{
    LoopbackServer server;
    WorkDir dir;
    server.AddRoute({"/index.html", 200, kHtml, "<link rel=stylesheet href=c0.css>"});
    for (int i = 0; i <= 6; ++i) {
        const std::string n = std::to_string(i);
        server.AddRoute({"/c" + n + ".css", 200, kCss,
                         "@import 'c" + std::to_string(i + 1) + ".css'; i { background: url(p" + n +
                             ".jpg) }"});
        server.AddRoute({"/p" + n + ".jpg", 200, kJpeg, "P" + n});
    }
    downloadThreadParam job = crawltest::Job(server.Url("/index.html"), dir.SaveDir());
    job.ext = wxS("jpg, css");
    CrawlRun crawl;
    ASSERT_TRUE(crawl.Run(job));

    const std::map<std::string, std::string> tree = crawltest::ReadTree(dir.SaveDir());
    for (int i = 0; i <= 6; ++i) {
        const std::string n = std::to_string(i);
        EXPECT_EQ(tree.count(HostFolder(server) + "p" + n + ".jpg"), i <= 5 ? 1u : 0u) << n;
        EXPECT_EQ(tree.count(HostFolder(server) + "c" + n + ".css"), i <= 5 ? 1u : 0u) << n;
    }
    EXPECT_EQ(server.CountRequests("HEAD", "/c6.css"), 0u);
    EXPECT_EQ(server.CountRequests("HEAD", "/p6.jpg"), 0u);
}

// Pictures on another host (a CDN): asked only with the option and only when their path ends
// in a listed extension, saved under that host's folder; a page there is never read, nor an
// answer that turns out to be a page; the prohibit list still wins.
TEST(SourcesCrawl, ContentsOfOtherHostsWithTheOption)
{
    LoopbackServer site;
    LoopbackServer cdn;
    WorkDir dir;
    cdn.AddRoutes({
        {"/p/photo.jpg", 200, kJpeg, "PHOTO"},
        {"/p/fake.jpg", 200, kHtml, "<a href=\"/p/more.jpg\">a page after all</a>"},
        {"/p/page.html", 200, kHtml, "<img src=\"/p/more.jpg\">"},
        {"/p/icon.png", 200, {{"Content-Type", "image/png"}}, "PNG"},
        {"/p/more.jpg", 200, kJpeg, "MORE"},
    });
    site.AddRoutes({
        {"/index.html", 200, kHtml,
         "<img src=\"" + cdn.Url("/p/photo.jpg") + "\"><img src=\"" + cdn.Url("/p/fake.jpg") +
             "\"><a href=\"" + cdn.Url("/p/page.html") + "\">page</a><img src=\"" +
             cdn.Url("/p/icon.png") + "\"><img src=\"own.jpg\">"},
        {"/own.jpg", 200, kJpeg, "OWN"},
    });
    struct Case
    {
        const char* name;
        bool anyHostContents;
        bool prohibitCdn;
        std::vector<std::string> cdnRequests;
    };
    const Case cases[] = {
        {"without the option", false, false, {}},
        {"with the option",
         true,
         false,
         {"GET /p/photo.jpg", "HEAD /p/fake.jpg", "HEAD /p/photo.jpg"}},
        {"prohibited", true, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorkDir work;
        cdn.ClearRequests();
        downloadThreadParam job = crawltest::Job(site.Url("/index.html"), work.SaveDir());
        job.anyHostContents = c.anyHostContents;
        job.siteProhibit = c.prohibitCdn;
        job.siteProhibitList = wxS("127.0.0.1:") + wxString::Format("%d", cdn.Port());
        CrawlRun crawl;
        ASSERT_TRUE(crawl.Run(job));
        std::map<std::string, std::string> saved = {{HostFolder(site) + "own.jpg", "OWN"}};
        if (!c.cdnRequests.empty())
            saved[HostFolder(cdn) + "p/photo.jpg"] = "PHOTO";
        EXPECT_EQ(crawltest::ReadTree(work.SaveDir()), saved);
        EXPECT_EQ(SortedRequests(cdn), c.cdnRequests);
    }
}

// With the option, the start host's sitemaps: those robots.txt names (a gzip-compressed index
// here) and /sitemap.xml; their pages and pictures at level 1; a sitemap on another host is not
// read. Without it, no sitemap is asked.
TEST(SourcesCrawl, SitemapsOfTheStartHost)
{
    LoopbackServer site;
    LoopbackServer other;
    other.AddRoute({"/elsewhere.xml", 200, kXml,
                    "<urlset><url><loc>" + site.Url("/never.html") + "</loc></url></urlset>"});
    const std::string index =
        "<?xml version=\"1.0\"?><sitemapindex "
        "xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\"><sitemap><loc>" +
        site.Url("/maps/pages.xml") + "</loc></sitemap><sitemap><loc>" +
        other.Url("/elsewhere.xml") + "</loc></sitemap></sitemapindex>";
    site.AddRoutes({
        {"/robots.txt",
         200,
         {{"Content-Type", "text/plain"}},
         "User-agent: *\nDisallow:\nSitemap: " + site.Url("/maps/index.xml.gz") + "\n"},
        {"/maps/index.xml.gz",
         200,
         {{"Content-Type", "application/gzip"}},
         testsupport::Gzip(index)},
        {"/maps/pages.xml", 200, kXml,
         "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\" "
         "xmlns:image=\"http://www.google.com/schemas/sitemap-image/1.1\"><url><loc>" +
             site.Url("/gallery.html") + "</loc><image:image><image:loc>" +
             site.Url("/pics/hero.jpg") + "</image:loc></image:image></url></urlset>"},
        {"/sitemap.xml", 200, kXml,
         "<urlset><url><loc>" + site.Url("/about.html") + "</loc></url></urlset>"},
        {"/index.html", 200, kHtml, "<p>nothing linked</p>"},
        {"/gallery.html", 200, kHtml, "<img src=\"pics/inside.jpg\">"},
        {"/about.html", 200, kHtml, "about"},
        {"/pics/hero.jpg", 200, kJpeg, "HERO"},
        {"/pics/inside.jpg", 200, kJpeg, "INSIDE"},
    });
    for (const bool sitemaps : {false, true}) {
        SCOPED_TRACE(sitemaps ? "with sitemaps" : "without");
        WorkDir dir;
        site.ClearRequests();
        downloadThreadParam job = crawltest::Job(site.Url("/index.html"), dir.SaveDir());
        job.readSitemaps = sitemaps;
        CrawlRun crawl;
        ASSERT_TRUE(crawl.Run(job));
        std::map<std::string, std::string> saved;
        if (sitemaps) {
            saved = {{HostFolder(site) + "pics/hero.jpg", "HERO"},
                     {HostFolder(site) + "pics/inside.jpg", "INSIDE"}};
        }
        EXPECT_EQ(crawltest::ReadTree(dir.SaveDir()), saved);
        EXPECT_EQ(site.CountRequests("GET", "/sitemap.xml"), sitemaps ? 1u : 0u);
        EXPECT_EQ(site.CountRequests("GET", "/robots.txt"), sitemaps ? 1u : 0u);
        EXPECT_EQ(site.CountRequests("HEAD", "/never.html"), 0u);
        EXPECT_TRUE(other.Requests().empty());
        if (sitemaps) {
            const std::vector<std::string> rows = ReadOutcomeRows("url, parent_url, level");
            EXPECT_NE(
                std::find(rows.begin(), rows.end(),
                          site.Url("/pics/hero.jpg") + "|" + site.Url("/maps/pages.xml") + "|1"),
                rows.end());
        }
    }
}

} // namespace
