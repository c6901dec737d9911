// Stopping a crawl, stalled servers, and a store that refuses a crawl.
#include "downloader/engine/crawlharness.h"
#include "support/loopback_server.h"

namespace {

using crawltest::CrawlRun;
using crawltest::WorkDir;
using testsupport::LoopbackServer;

const std::vector<std::pair<std::string, std::string>> kJpeg = {{"Content-Type", "image/jpeg"}};

// Waits (bounded) until the server has seen `count` requests of `method` for any path.
bool WaitForRequests(const LoopbackServer& server, const std::string& method, std::size_t count)
{
    for (int i = 0; i < 3000; ++i) {
        std::size_t seen = 0;
        for (const auto& request : server.Requests())
            seen += request.method == method ? 1 : 0;
        if (seen >= count)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(CrawlStop, StopEndsRunningTransfersAndLeavesNoPartialFile)
{
    LoopbackServer server;
    WorkDir dir;
    std::string links;
    for (int i = 0; i < 8; ++i) {
        const std::string name = "/slow" + std::to_string(i) + ".jpg";
        // Far longer than any test may run: only the stop can end these transfers.
        server.AddSlowBody(name, 1 << 20, 1024, std::chrono::milliseconds(100), "image/jpeg");
        links += "<a href=\"" + name + "\"></a>";
    }
    server.AddRoute({"/index.html", 200, {{"Content-Type", "text/html"}}, links});
    CrawlRun crawl;
    downloadThreadParam job = crawltest::Job(server.Url("/index.html"), dir.SaveDir());
    job.threadCounts = 3;
    ASSERT_TRUE(crawl.Start(job));
    ASSERT_TRUE(WaitForRequests(server, "GET", 4)); // the page and three slow bodies

    DownloadThread::StopCrawl(&crawl.monitor);
    // The stop request returns only when no worker runs.
    EXPECT_EQ(DownContentThread::GetCount(), 0);
    const std::size_t requestsAtStop = server.Requests().size();
    ASSERT_TRUE(crawl.WaitGone());

    EXPECT_EQ(server.Requests().size(), requestsAtStop);
    EXPECT_EQ(crawl.events.Count(ID_DOWNLOAD_COMPLETE), 0);
    EXPECT_TRUE(crawltest::ReadTree(dir.SaveDir()).empty());
}

TEST(CrawlStop, StopAfterTheEndIsHarmlessAndTheNextCrawlRuns)
{
    LoopbackServer server;
    server.AddRoute({"/a.jpg", 200, kJpeg, "A"});
    WorkDir dir;
    CrawlRun crawl;
    ASSERT_TRUE(crawl.Run(crawltest::Job(server.Url("/a.jpg"), dir.SaveDir())));
    DownloadThread::StopCrawl(&crawl.monitor);
    DownloadThread::StopCrawl(nullptr);
    EXPECT_EQ(crawl.events.Count(ID_DOWNLOAD_COMPLETE), 1);

    // The same monitor serves the next crawl, which starts from a clean state.
    std::remove(
        (dir.SaveDir() + "/127.0.0.1%3A" + std::to_string(server.Port()) + "/a.jpg").c_str());
    ASSERT_TRUE(crawl.Run(crawltest::Job(server.Url("/a.jpg"), dir.SaveDir())));
    EXPECT_EQ(crawl.events.Count(ID_DOWNLOAD_COMPLETE), 2);
    EXPECT_EQ(crawl.monitor.Snapshot().filesSaved, 1);
}

TEST(CrawlStop, StalledServerDoesNotHangTheCrawl)
{
    Downloader::SetTimeouts(2, 2);
    LoopbackServer server;
    server.AddStall("/stall.jpg");
    server.AddStall("/stall.html");
    server.AddRoute({"/ok.jpg", 200, kJpeg, "OK"});
    WorkDir dir;
    CrawlRun crawl;
    const bool ended =
        crawl.Run(crawltest::Job(server.Url("/{stall.jpg,stall.html,ok.jpg}"), dir.SaveDir()));
    Downloader::SetTimeouts(30, 60);
    ASSERT_TRUE(ended);

    EXPECT_EQ(crawl.events.Count(ID_DOWNLOAD_COMPLETE), 1);
    EXPECT_EQ(crawl.monitor.Snapshot().failed, 2);
    EXPECT_EQ(crawltest::ReadTree(dir.SaveDir()).size(), 1u);
}

TEST(CrawlStop, StoreThatCannotBeCreatedRefusesTheCrawl)
{
    LoopbackServer server;
    server.AddRoute({"/a.jpg", 200, kJpeg, "A"});
    WorkDir dir;
    ASSERT_EQ(mkdir("tarvine.tvn", 0777), 0); // a folder where the store's file belongs

    CrawlRun crawl;
    EXPECT_FALSE(crawl.Start(crawltest::Job(server.Url("/a.jpg"), dir.SaveDir())));
    EXPECT_FALSE(crawl.Why().empty());
    EXPECT_TRUE(crawl.Gone());
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_TRUE(crawl.events.Entries().empty());
}

} // namespace
