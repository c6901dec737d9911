// The bytes a crawl receives, counted as they arrive, and the rate the front ends show.
#include "downloader/engine/crawlharness.h"
#include "support/loopback_server.h"

#include "downloader/engine/transferrate.h"

namespace {

using crawltest::CrawlRun;
using crawltest::WorkDir;
using testsupport::LoopbackServer;

// Polls the counters (bounded) until `done` holds for them.
template <class Done> bool WaitForCounters(const CrawlRun& crawl, Done done)
{
    for (int i = 0; i < 3000; ++i) {
        if (done(crawl.Counters()))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(CrawlProgress, ALongTransferShowsGrowingBytesBeforeItIsSaved)
{
    LoopbackServer server;
    WorkDir dir;
    const std::string page = "<a href=\"big.jpg\">big</a>";
    constexpr std::size_t kBig = 100000; // 2 KB every 20 ms: about a second
    server.AddRoute({"/index.html", 200, {{"Content-Type", "text/html"}}, page});
    server.AddSlowBody("/big.jpg", kBig, 2000, std::chrono::milliseconds(20), "image/jpeg");
    CrawlRun crawl;
    ASSERT_TRUE(crawl.Start(crawltest::Job(server.Url("/index.html"), dir.SaveDir())));

    std::int64_t first = 0;
    ASSERT_TRUE(WaitForCounters(crawl, [&](const CrawlCounters& c) {
        first = c.bytesReceived;
        return c.bytesReceived > static_cast<std::int64_t>(page.size());
    })) << "no bytes of the picture counted";
    ASSERT_TRUE(WaitForCounters(crawl, [&](const CrawlCounters& c) {
        EXPECT_EQ(c.filesSaved, 0) << "saved before the bytes were seen to grow";
        return c.bytesReceived > first || c.filesSaved > 0;
    }));
    EXPECT_LT(first, static_cast<std::int64_t>(page.size() + kBig)) << "counted only at the end";

    ASSERT_TRUE(crawl.WaitGone());
    const CrawlCounters end = crawl.Counters();
    EXPECT_EQ(end.filesSaved, 1);
    // Every body byte once as it came over the wire: the picture's, and the page's, which is
    // asked compressed and may arrive a few bytes shorter or longer; none of the header
    // requests.
    EXPECT_GT(end.bytesReceived, static_cast<std::int64_t>(kBig));
    EXPECT_LE(end.bytesReceived, static_cast<std::int64_t>(kBig + page.size() + 64));
}

TEST(TransferRate, IsTheGrowthOverTheLastSeconds)
{
    const struct
    {
        const char* name;
        std::vector<std::pair<std::int64_t, double>> samples; // bytes, seconds
        double expected;
    } cases[] = {
        {"no sample", {}, 0},
        {"one sample", {{5000, 1}}, 0},
        {"steady", {{0, 0}, {1000, 1}, {2000, 2}}, 1000},
        {"only the last seconds count",
         {{0, 0}, {100, 10}, {1100, 11}, {2100, 12}, {3100, 13}},
         1000},
        {"a count that drops is a new crawl", {{90000, 0}, {0, 1}, {500, 2}}, 500},
        {"a stalled transfer", {{0, 0}, {4000, 1}, {4000, 5}, {4000, 9}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TransferRate rate;
        for (const auto& [bytes, seconds] : c.samples)
            rate.Add(bytes, seconds);
        EXPECT_DOUBLE_EQ(rate.BytesPerSecond(), c.expected);
    }
}

} // namespace
