// Links as real pages write them, followed by a whole crawl: quotes of either kind, white
// space inside quotes, character references and a base.
#include "downloader/engine/crawlharness.h"
#include "support/loopback_server.h"

namespace {

using crawltest::CrawlRun;
using crawltest::WorkDir;
using testsupport::LoopbackServer;

const std::vector<std::pair<std::string, std::string>> kHtml = {{"Content-Type", "text/html"}};
const std::vector<std::pair<std::string, std::string>> kJpeg = {{"Content-Type", "image/jpeg"}};

TEST(LinkFormsCrawl, EveryContentIsFetchedUnderItsRealName)
{
    LoopbackServer server;
    WorkDir dir;
    server.AddRoutes({
        {"/s/index.html", 200, kHtml,
         "<a href='/s/a.jpg'>A</a><a href=\" my file.jpg \">M</a><img src='c.jpg'>"
         "<a href=\"&#102;&amp;g.jpg\">F</a><a href='sub/page.html'>P</a>"},
        {"/s/sub/page.html", 200, kHtml, "<base href=\"/other/\"><a href=\"d.jpg\">D</a>"},
        {"/s/a.jpg", 200, kJpeg, "A"},
        {"/s/my file.jpg", 200, kJpeg, "M"},
        {"/s/c.jpg", 200, kJpeg, "C"},
        {"/s/f&g.jpg", 200, kJpeg, "F"},
        {"/other/d.jpg", 200, kJpeg, "D"},
    });
    CrawlRun crawl;
    ASSERT_TRUE(crawl.Run(crawltest::Job(server.Url("/s/index.html"), dir.SaveDir())));

    const std::string host = "127.0.0.1%3A" + std::to_string(server.Port()) + "/";
    const std::map<std::string, std::string> expected = {
        {host + "s/a.jpg", "A"},     {host + "s/my%2520file.jpg", "M"}, {host + "s/c.jpg", "C"},
        {host + "s/f%26g.jpg", "F"}, {host + "other/d.jpg", "D"},
    };
    EXPECT_EQ(crawltest::ReadTree(dir.SaveDir()), expected);
    EXPECT_EQ(crawl.Counters().failed, 0);
}

// Pictures and films that only srcset, <picture><source>, <video> and an iframe's page lead to.
TEST(LinkFormsCrawl, EmbeddedContentsAreFetched)
{
    LoopbackServer server;
    WorkDir dir;
    server.AddRoutes({
        {"/m/index.html", 200, kHtml,
         "<img srcset=\"small.jpg 1x, big.jpg 2x\" alt=\"x\">"
         "<picture><source srcset=\"wide.jpg 800w\" media=\"(min-width: 600px)\">"
         "<source src=\"pic.jpg\"></picture>"
         "<VIDEO POSTER = \"poster.jpg\"><source src=\"film.mpg\"></VIDEO>"
         "<iframe src=\"inner.html\"></iframe>"},
        {"/m/inner.html", 200, kHtml, "<video src='clip.mpg'></video>"},
        {"/m/small.jpg", 200, kJpeg, "S"},
        {"/m/big.jpg", 200, kJpeg, "B"},
        {"/m/wide.jpg", 200, kJpeg, "W"},
        {"/m/pic.jpg", 200, kJpeg, "P"},
        {"/m/poster.jpg", 200, kJpeg, "O"},
        {"/m/film.mpg", 200, {{"Content-Type", "video/mpeg"}}, "F"},
        {"/m/clip.mpg", 200, {{"Content-Type", "video/mpeg"}}, "C"},
    });
    CrawlRun crawl;
    ASSERT_TRUE(crawl.Run(crawltest::Job(server.Url("/m/index.html"), dir.SaveDir())));

    const std::string folder = "127.0.0.1%3A" + std::to_string(server.Port()) + "/m/";
    const std::map<std::string, std::string> expected = {
        {folder + "small.jpg", "S"}, {folder + "big.jpg", "B"},    {folder + "wide.jpg", "W"},
        {folder + "pic.jpg", "P"},   {folder + "poster.jpg", "O"}, {folder + "film.mpg", "F"},
        {folder + "clip.mpg", "C"},
    };
    EXPECT_EQ(crawltest::ReadTree(dir.SaveDir()), expected);
    EXPECT_EQ(crawl.Counters().failed, 0);
}

} // namespace
