// tarvine-crawl carried on after a kill, after a finished crawl, and to retry the failures.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "downloader/cli/crawlprocess.h"
#include "downloader/engine/crawlharness.h"
#include "downloader/engine/rangesite.h"
#include "support/answers.h"
#include "support/loopback_server.h"

namespace {

using crawltest::Contains;
using crawltest::CrawlProcess;
using crawltest::ReadTree;
using crawltest::RunToEnd;
using crawltest::WorkDir;
using testsupport::LoopbackServer;

// Every row of the store's outcome table, all columns, in URL order.
std::vector<std::string> OutcomeRows()
{
    return ReadOutcomeRows("*");
}

// The outcome of each URL in the report of "report.jsonl", its last line holding, and that
// every line is whole.
std::map<std::string, std::string> ReportedOutcomes()
{
    std::map<std::string, std::string> outcomes;
    std::istringstream lines(crawltest::ReadFile("report.jsonl"));
    for (std::string line; std::getline(lines, line);) {
        const nlohmann::json object = nlohmann::json::parse(line, nullptr, false);
        EXPECT_FALSE(object.is_discarded()) << line;
        if (!object.is_discarded())
            outcomes[object["url"].get<std::string>()] = object["outcome"].get<std::string>();
    }
    return outcomes;
}

// The outcome of each URL in the store.
std::map<std::string, std::string> StoredOutcomes()
{
    std::map<std::string, std::string> outcomes;
    for (const std::string& row : ReadOutcomeRows("url, outcome")) {
        const std::size_t bar = row.find('|');
        outcomes[row.substr(0, bar)] = row.substr(bar + 1);
    }
    return outcomes;
}

// A site of three page levels and their contents, some linked from several pages, one through
// a redirect. Every
// request is numbered as it arrives; the one numbered KillAt is held until Release, so that
// the test kills the crawler while it waits for that answer.
class KillableSite
{
public:
    explicit KillableSite(LoopbackServer* server) : m_server(server)
    {
        const std::vector<std::pair<std::string, std::string>> pages = {
            {"/index.html", "<a href=p1.html></a><a href=p2.html></a><img src=a1.jpg>"
                            "<img src=a2.jpg><a href=a3.mp3></a><img src=skip.png><img src=r.jpg>"},
            {"/p1.html", "<img src=b1.jpg><img src=b2.jpg><a href=p3.html></a><img src=a1.jpg>"},
            {"/p2.html", "<a href=p3.html></a><img src=b3.jpg><img src=b1.jpg>"},
            {"/p3.html", "<img src=c1.jpg><img src=c2.jpg><a href=c3.wma></a>"},
        };
        for (const auto& page : pages)
            Add(server, page.first, "text/html", page.second);
        Add(server, "/skip.png", "image/png", "not in the extension list");
        server->AddHandler("/r.jpg", [this](const httplib::Request&, httplib::Response& response) {
            Hold();
            response.status = 302;
            response.set_header("Location", "/moved/r.jpg");
        });
        for (const char* content : {"/a1.jpg", "/a2.jpg", "/a3.mp3", "/b1.jpg", "/b2.jpg",
                                    "/b3.jpg", "/c1.jpg", "/c2.jpg", "/c3.wma", "/moved/r.jpg"}) {
            contents.insert(content);
            Add(server, content, "application/octet-stream",
                std::string(3000, content[1]) + content);
        }
    }
    // The server's handlers use this object: they end first.
    ~KillableSite()
    {
        Release();
        m_server->Stop();
    }

    // Holds request number `number` of the next run (0: none); the count starts again.
    void KillAt(int number)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_killAt = number;
        m_count = 0;
        m_held = false;
        m_released = false;
    }
    bool WaitForHeldRequest()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, crawltest::kCrawlBound, [this] { return m_held; });
    }
    void Release()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_released = true;
        }
        m_changed.notify_all();
    }

    std::set<std::string> contents;

private:
    void Add(LoopbackServer* server, const std::string& path, const std::string& type,
             const std::string& body)
    {
        server->AddHandler(
            path, [this, type, body](const httplib::Request&, httplib::Response& response) {
                Hold();
                response.status = 200;
                response.set_content(body, type);
            });
    }

    void Hold()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (++m_count != m_killAt)
            return;
        m_held = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_released; });
    }

    LoopbackServer* m_server;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_killAt = 0;
    int m_count = 0;
    bool m_held = false;
    bool m_released = false;
};

// How often each content was requested with GET in `requests`.
std::map<std::string, int> ContentGets(const std::vector<testsupport::RecordedRequest>& requests,
                                       const std::set<std::string>& contents)
{
    std::map<std::string, int> gets;
    for (const auto& request : requests) {
        if (request.method == "GET" && contents.count(request.path))
            ++gets[request.path];
    }
    return gets;
}

std::vector<std::string> With(std::vector<std::string> args, const std::string& more)
{
    args.insert(args.end() - 1, more);
    return args;
}

// One worker, so that no other answer is on its way when the crawler is killed: every
// content whose answer the server sent was received.
TEST(CrawlResume, AKilledCrawlCarriedOnEndsAsAnUninterruptedOne)
{
    LoopbackServer server;
    KillableSite site(&server);
    const std::vector<std::string> args = {
        "-q", "-d", "save",     "-t",           "1",
        "-l", "-1", "--report", "report.jsonl", server.Url("/index.html")};

    std::map<std::string, std::string> tree;
    std::map<std::string, StoreRow> rows;
    std::vector<std::string> outcomes;
    int requests = 0;
    std::string counts; // "N files saved (B bytes), P pages parsed, "
    {
        WorkDir dir;
        ASSERT_EQ(RunToEnd(args), 0) << CrawlProcess::Err();
        const std::string summary = CrawlProcess::Err();
        counts = summary.substr(summary.find('\n') + 1);
        counts = counts.substr(0, counts.find("parsed, ") + 8);
        tree = ReadTree(dir.SaveDir());
        rows = crawltest::ReadStore();
        outcomes = OutcomeRows();
        requests = static_cast<int>(server.Requests().size());
    }
    ASSERT_EQ(tree.size(), site.contents.size());

    // At the top page's header request, within the pages of each level, at the end; and the
    // crawl carried on killed again.
    const std::vector<std::vector<int>> kills = {{1},
                                                 {2},
                                                 {requests / 3},
                                                 {requests / 2},
                                                 {requests * 3 / 4},
                                                 {requests - 1},
                                                 {requests / 3, 3},
                                                 {2, 2, 2}};
    for (const std::vector<int>& killAt : kills) {
        SCOPED_TRACE(testing::Message() << "killed at request " << testing::PrintToString(killAt)
                                        << " of " << requests);
        WorkDir dir;
        std::vector<testsupport::RecordedRequest> log;
        for (std::size_t run = 0; run < killAt.size(); ++run) {
            server.ClearLog();
            site.KillAt(killAt[run]);
            {
                CrawlProcess killed(run == 0 ? args : With(args, "--continue"));
                ASSERT_TRUE(site.WaitForHeldRequest());
                killed.Signal(SIGKILL);
                EXPECT_EQ(killed.Wait(), 128 + SIGKILL);
            }
            site.Release();
            // The held request was never answered.
            std::vector<testsupport::RecordedRequest> killedLog = server.Requests();
            ASSERT_EQ(static_cast<int>(killedLog.size()), killAt[run]);
            log.insert(log.end(), killedLog.begin(), killedLog.end() - 1);
        }

        site.KillAt(0);
        server.ClearLog();
        ASSERT_EQ(RunToEnd(With(args, "--continue")), 0) << CrawlProcess::Err();
        const std::vector<testsupport::RecordedRequest> resumed = server.Requests();
        log.insert(log.end(), resumed.begin(), resumed.end());

        EXPECT_EQ(ReadTree(dir.SaveDir()), tree);
        // The summary counts the crawl as a whole, then what this last run did.
        const std::string summary = CrawlProcess::Err();
        EXPECT_TRUE(Contains(summary, "Download Completed.\nThe whole crawl: " + counts))
            << summary << "\nexpected: " << counts;
        EXPECT_TRUE(Contains(summary, "\nThis run: ")) << summary;
        EXPECT_EQ(crawltest::ReadStore(), rows);
        EXPECT_EQ(OutcomeRows(), outcomes);
        // The report of every run is one file, whole, that ends with each URL's outcome.
        EXPECT_EQ(ReportedOutcomes(), StoredOutcomes());
        for (const auto& gets : ContentGets(log, site.contents))
            EXPECT_EQ(gets.second, 1) << gets.first;
    }
}

// A big file killed half-way is asked for the rest by the crawl carried on, and saved whole.
TEST(CrawlResume, ABigFileKilledHalfWayIsAskedForTheRest)
{
    WorkDir dir;
    LoopbackServer server;
    crawltest::RangeSite video(&server, crawltest::RangeSite::Ranges::Honoured, true);
    const std::vector<std::string> args = {"-q", "-d", "save", server.Url("/video.mpg")};
    {
        CrawlProcess killed(args);
        ASSERT_TRUE(video.WaitForCut());
        std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the bytes reach the file
        killed.Signal(SIGKILL);
        EXPECT_EQ(killed.Wait(), 128 + SIGKILL);
    }
    ASSERT_EQ(RunToEnd(With(args, "--continue")), 0) << CrawlProcess::Err();

    const std::string saved = "save/127.0.0.1%3A" + std::to_string(server.Port()) + "/video.mpg";
    EXPECT_TRUE(crawltest::ReadFile(saved) == video.Served());
    const std::vector<std::string> asked = video.RangesAsked();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_TRUE(asked[1].rfind("bytes=", 0) == 0 && Contains(asked[1], "- \"vA\"")) << asked[1];
    EXPECT_GE(std::stoll(asked[1].substr(6)), 1 << 20);
    EXPECT_LT(video.BytesSent(), 9u << 20);
    EXPECT_TRUE(ReadTree("tarvine.tvn.parts").empty());
}

// A process that has ended: its side files are a killed crawl's leftovers.
pid_t EndedProcess()
{
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

TEST(CrawlResume, AFinishedCrawlCarriedOnRequestsNothingAndSaysWhichSettingsDiffer)
{
    LoopbackServer server;
    KillableSite site(&server);
    WorkDir dir;
    const std::vector<std::string> args = {"-q", "-d", "save",
                                           "-l", "-1", server.Url("/index.html")};
    ASSERT_EQ(RunToEnd(args), 0) << CrawlProcess::Err();
    const auto tree = ReadTree(dir.SaveDir());
    const std::string folder =
        dir.SaveDir() + "/127.0.0.1%3A" + std::to_string(server.Port()) + "/";
    const std::string dead = ".tarvine-" + std::to_string(EndedProcess()) + "-0.part";
    const std::string alive = ".tarvine-" + std::to_string(getpid()) + "-0.part";
    crawltest::WriteFile(folder + dead, "cut");
    crawltest::WriteFile(folder + alive, "being copied");
    server.ClearLog();

    std::vector<std::string> changed = With(args, "--continue");
    changed[4] = "2";
    ASSERT_EQ(RunToEnd(changed), 0) << CrawlProcess::Err();
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_TRUE(Contains(CrawlProcess::Err(), "differ from the given ones in: depth."))
        << CrawlProcess::Err();
    // Only the leftover of a process that no longer runs goes.
    auto expected = tree;
    expected["127.0.0.1%3A" + std::to_string(server.Port()) + "/" + alive] = "being copied";
    EXPECT_EQ(ReadTree(dir.SaveDir()), expected);
}

TEST(CrawlResume, RetryFailedRequestsOnlyTheFailures)
{
    LoopbackServer server;
    server.AddRoutes({
        {"/index.html", 200, testsupport::kHtml,
         "<img src=ok.jpg><img src=bad.jpg><a href=later.html></a>"},
        {"/ok.jpg", 200, testsupport::kJpeg, "OK"},
        {"/new.jpg", 200, testsupport::kJpeg, "NEW"},
    });
    server.AddAnswersInTurn("/bad.jpg",
                            {{"", 404, {}, "gone"}, {"", 200, testsupport::kJpeg, "BAD"}});
    server.AddAnswersInTurn("/later.html", {{"", 503, {}, "busy"},
                                            {"", 200, testsupport::kHtml,
                                             "<img src=new.jpg><img "
                                             "src=ok.jpg>"}});
    WorkDir dir;
    const std::vector<std::string> args = {"-q",      "-d", "save",
                                           "--tries", "1",  server.Url("/index.html")};
    ASSERT_EQ(RunToEnd(args), 0) << CrawlProcess::Err();
    const std::string host = "127.0.0.1%3A" + std::to_string(server.Port());
    EXPECT_EQ(ReadTree(dir.SaveDir()),
              (std::map<std::string, std::string>{{host + "/ok.jpg", "OK"}}));
    server.ClearLog();

    ASSERT_EQ(RunToEnd(With(args, "--retry-failed")), 0) << CrawlProcess::Err();
    std::multiset<std::string> requested;
    for (const auto& request : server.Requests())
        requested.insert(request.method + " " + request.path);
    EXPECT_EQ(requested,
              (std::multiset<std::string>{"HEAD /bad.jpg", "GET /bad.jpg", "HEAD /later.html",
                                          "GET /later.html", "HEAD /new.jpg", "GET /new.jpg"}));
    EXPECT_EQ(ReadTree(dir.SaveDir()),
              (std::map<std::string, std::string>{{host + "/ok.jpg", "OK"},
                                                  {host + "/bad.jpg", "BAD"},
                                                  {host + "/new.jpg", "NEW"}}));

    // Nothing failed any more: a second retry requests nothing.
    server.ClearLog();
    ASSERT_EQ(RunToEnd(With(args, "--retry-failed")), 0) << CrawlProcess::Err();
    EXPECT_TRUE(server.Requests().empty());
}

TEST(CrawlResume, NothingToCarryOnExitsWithOneAndLeavesTheFileAsItWas)
{
    LoopbackServer server;
    server.AddRoute({"/a.jpg", 200, {{"Content-Type", "image/jpeg"}}, "A"});
    WorkDir dir;
    struct Case
    {
        const char* what;
        const char* store; // the file's bytes; null: no file
        const char* reason;
    };
    const Case cases[] = {
        {"no store", nullptr, "There is no URL store"},
        {"not a store", "name,size\nx,1\n", "not a URL store of this program"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.store != nullptr)
            crawltest::WriteFile("tarvine.tvn", c.store);
        EXPECT_EQ(RunToEnd({"-d", "save", "--retry-failed", server.Url("/a.jpg")}), 1);
        EXPECT_TRUE(Contains(CrawlProcess::Err(), c.reason)) << CrawlProcess::Err();
        const auto files = ReadTree(dir.Path());
        EXPECT_EQ(files.count("tarvine.tvn") ? files.at("tarvine.tvn") : "(none)",
                  c.store != nullptr ? c.store : "(none)");
        EXPECT_EQ(files.size(), c.store != nullptr ? 3u : 2u); // with cli.out and cli.err
    }
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_EQ(RunToEnd({"-d", "save", "--continue", "--retry-failed", server.Url("/a.jpg")}), 2);
}

} // namespace
