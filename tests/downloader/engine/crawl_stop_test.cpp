// Stopping a crawl, the end of a crawl, stalled servers, and a store that refuses a crawl.
#include "downloader/engine/crawlharness.h"
#include "support/answers.h"
#include "support/loopback_server.h"

#include "downloader/engine/urlglob.h"

#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/syscall.h>

#include <algorithm>
#include <filesystem>

namespace {

using crawltest::CrawlRun;
using crawltest::WorkDir;
using testsupport::LoopbackServer;

using testsupport::kJpeg;

// The nice value of each thread of this process.
std::vector<int> ThreadNiceValues()
{
    std::vector<int> values;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream file(task.path() / "stat");
        std::string line;
        std::getline(file, line);
        // The name (field 2) may hold spaces: the fields are counted from its closing bracket,
        // the state being field 3 and the nice value field 19.
        std::istringstream fields(line.substr(line.rfind(')') + 2));
        std::string field;
        for (int number = 3; number <= 19 && fields >> field; ++number) {
        }
        values.push_back(std::stoi(field));
    }
    return values;
}

TEST(CrawlStop, ACrawlThatGivesWayRunsItsThreadsBelowTheCaller)
{
    LoopbackServer server;
    WorkDir dir;
    server.AddSlowBody("/slow.jpg", 1 << 20, 1024, std::chrono::milliseconds(100), "image/jpeg");
    server.AddRoute({"/index.html", 200, {{"Content-Type", "text/html"}}, "<a href=slow.jpg></a>"});
    CrawlRun crawl;
    downloadThreadParam job = crawltest::Job(server.Url("/index.html"), dir.SaveDir());
    job.lowerPriority = 3;
    const int callerNice = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
    ASSERT_TRUE(crawl.Start(job));
    // A worker is in the slow transfer.
    ASSERT_TRUE(server.WaitForRequests("GET", "", 2, std::chrono::seconds(30)));
    const std::vector<int> nice = ThreadNiceValues();
    crawl.Stop();
    ASSERT_TRUE(crawl.WaitGone());

    // The driver and the worker (and the resolver threads the worker may start) give way; the
    // caller's thread does not.
    const int lowered = std::min(callerNice + 3, 19);
    EXPECT_GE(std::count(nice.begin(), nice.end(), lowered), 2);
    EXPECT_GE(std::count(nice.begin(), nice.end(), callerNice), 1);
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
    // The page and three slow bodies.
    ASSERT_TRUE(server.WaitForRequests("GET", "", 4, std::chrono::seconds(30)));

    crawl.Stop();
    ASSERT_TRUE(crawl.WaitGone());
    // The crawl has ended only when no worker runs, and nothing is asked for after it.
    EXPECT_EQ(DownContentThread::GetCount(), 0);
    const std::size_t requestsAtEnd = server.Requests().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(server.Requests().size(), requestsAtEnd);

    EXPECT_EQ(crawl.crawl.End(), CrawlEnd::Stopped);
    EXPECT_EQ(crawl.events.Count(ID_DOWNLOAD_COMPLETE), 0);
    EXPECT_TRUE(crawltest::ReadTree(dir.SaveDir()).empty());
}

// The threads of this process, as the kernel lists them.
std::size_t ProcessThreads()
{
    std::size_t count = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(dir))
            count += entry->d_name[0] != '.' ? 1 : 0;
        closedir(dir);
    }
    return count;
}

TEST(CrawlStop, ACrawlHasEndedOnlyWhenEveryThreadItStartedIsGone)
{
    LoopbackServer server;
    std::string links;
    for (int i = 0; i < 20; ++i)
        links += "<a href=\"/p" + std::to_string(i) + ".html\"></a>";
    server.AddRoute({"/index.html", 200, {{"Content-Type", "text/html"}}, links});
    for (int i = 0; i < 20; ++i)
        server.AddRoute({"/p" + std::to_string(i) + ".html", 200, {{"Content-Type", "text/html"}},
                         "no links"});
    WorkDir dir;
    CrawlRun warmUp; // the server's and the libraries' own threads are there from here on
    ASSERT_TRUE(warmUp.Run(crawltest::Job(server.Url("/index.html"), dir.SaveDir())));
    const std::size_t before = ProcessThreads();

    for (int run = 0; run < 10; ++run) {
        SCOPED_TRACE(run);
        CrawlRun crawl;
        downloadThreadParam job = crawltest::Job(server.Url("/index.html"), dir.SaveDir());
        job.threadCounts = 10;
        ASSERT_TRUE(crawl.Run(job));
        EXPECT_EQ(crawl.crawl.End(), CrawlEnd::Completed);
        EXPECT_EQ(ProcessThreads(), before);
    }
}

TEST(CrawlStop, StopWorksWhileAVeryLargePatternIsExpandedAndEntered)
{
    LoopbackServer server;
    WorkDir dir;
    const std::string digits(6, '0');
    const std::string pattern =
        server.Url("/x[" + digits + "-" + std::to_string(kGlobMaxUrls - 1) + "].jpg");
    CrawlRun crawl;
    ASSERT_TRUE(crawl.Start(crawltest::Job(pattern, dir.SaveDir())));
    crawl.Stop();
    ASSERT_TRUE(crawl.WaitGone());

    EXPECT_EQ(crawl.crawl.End(), CrawlEnd::Stopped);
    EXPECT_LT(crawltest::ReadStore().size(), static_cast<std::size_t>(kGlobMaxUrls));
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_TRUE(crawl.events.Entries().empty());
}

TEST(CrawlStop, AStoreThatCannotBeWrittenEndsTheCrawlAsFailedWithTheReason)
{
    LoopbackServer server;
    WorkDir dir;
    CrawlRun crawl;
    // Twenty thousand start URLs: the driver is still expanding them when the store is taken.
    ASSERT_TRUE(crawl.Start(crawltest::Job(server.Url("/x[00000-19999].jpg"), dir.SaveDir())));
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open("tarvine.tvn", &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr), SQLITE_OK);
    const bool ended = crawl.WaitGone();
    sqlite3_exec(other, "ROLLBACK;", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    ASSERT_TRUE(ended);

    EXPECT_EQ(crawl.crawl.End(), CrawlEnd::Failed);
    EXPECT_NE(crawl.crawl.Reason().Find("locked"), wxNOT_FOUND) << crawl.crawl.Reason();
    EXPECT_EQ(crawl.events.Count(ID_DOWNLOAD_COMPLETE), 0);
    EXPECT_TRUE(server.Requests().empty());
}

TEST(CrawlStop, StopAfterTheEndIsHarmlessAndTheNextCrawlRuns)
{
    LoopbackServer server;
    server.AddRoute({"/a.jpg", 200, kJpeg, "A"});
    WorkDir dir;
    CrawlRun crawl;
    ASSERT_TRUE(crawl.Run(crawltest::Job(server.Url("/a.jpg"), dir.SaveDir())));
    EXPECT_EQ(crawl.crawl.End(), CrawlEnd::Completed);
    crawl.Stop();
    EXPECT_EQ(crawl.crawl.End(), CrawlEnd::Completed);
    EXPECT_EQ(crawl.events.Count(ID_DOWNLOAD_COMPLETE), 1);

    // The same crawl object serves the next crawl, which starts from a clean state.
    std::remove(
        (dir.SaveDir() + "/127.0.0.1%3A" + std::to_string(server.Port()) + "/a.jpg").c_str());
    ASSERT_TRUE(crawl.Run(crawltest::Job(server.Url("/a.jpg"), dir.SaveDir())));
    EXPECT_EQ(crawl.events.Count(ID_DOWNLOAD_COMPLETE), 2);
    EXPECT_EQ(crawl.Counters().filesSaved, 1);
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
    EXPECT_EQ(crawl.Counters().failed, 2);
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
    EXPECT_EQ(crawl.crawl.End(), CrawlEnd::NotStarted);
    EXPECT_TRUE(crawl.Gone());
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_TRUE(crawl.events.Entries().empty());
}

} // namespace
