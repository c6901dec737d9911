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

} // namespace
