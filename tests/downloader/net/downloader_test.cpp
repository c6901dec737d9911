#include "downloader/net/downloader.h"

#include "support/loopback_server.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using testsupport::LoopbackServer;
using testsupport::Route;
using Clock = std::chrono::steady_clock;

class CurlEnvironment : public testing::Environment
{
public:
    void SetUp() override { Downloader::GlobalInit(); }
    void TearDown() override { Downloader::GlobalCleanup(); }
};
const auto* const s_curl = testing::AddGlobalTestEnvironment(new CurlEnvironment);

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A request record with its out-variables, aimed at one URL.
struct Request
{
    explicit Request(const std::string& target) : url(wxString::FromUTF8(target.c_str()))
    {
        param.url = &url;
        param.isText = &isText;
        param.contentType = &contentType;
        param.abortFlag = &abort;
    }
    wxString url;
    bool isText = false;
    wxString contentType = "unset";
    std::atomic<bool> abort{false};
    Downloader::downloadParam param;
};

class DownloaderTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.IsRunning());
        char dir[] = "/tmp/tarvine-downloader-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        m_dir = dir;
    }
    void TearDown() override
    {
        Downloader::SetTimeouts(30, 60);
        server.Stop();
        std::system(("rm -rf '" + m_dir + "'").c_str());
    }
    std::string SavePath(const std::string& name) const { return m_dir + "/" + name; }

    LoopbackServer server;
    Downloader downloader;

private:
    std::string m_dir;
};

TEST_F(DownloaderTest, HeaderRequestFollowsUpToThreeRedirectsAndReportsTheFinalUrl)
{
    server.AddRoute({"/final", 200, {{"Content-Type", "text/html"}}, "<html></html>"});
    server.AddRedirect("/two", "/one");
    server.AddRedirect("/one", server.Url("/final"), 301);
    server.AddRedirect("/four", "/three");
    server.AddRedirect("/three", "/two");
    server.AddRoute({"/missing", 404, {}, "gone"});
    server.AddRedirect("/to-missing", "/missing");

    Request twice(server.Url("/two"));
    EXPECT_TRUE(downloader.HeaderDownload(&twice.param));
    EXPECT_EQ(twice.url, server.Url("/final"));
    EXPECT_TRUE(twice.isText);

    Request fourTimes(server.Url("/four"));
    EXPECT_FALSE(downloader.HeaderDownload(&fourTimes.param));

    // The final URL is reported even when its status makes the request fail.
    Request toMissing(server.Url("/to-missing"));
    EXPECT_FALSE(downloader.HeaderDownload(&toMissing.param));
    EXPECT_EQ(toMissing.url, server.Url("/missing"));
}

TEST_F(DownloaderTest, HeaderRequestSendsOnlyHeadRequests)
{
    server.AddRoute({"/page.html", 200, {{"Content-Type", "text/html"}}, "<html></html>"});
    Request request(server.Url("/page.html"));
    ASSERT_TRUE(downloader.HeaderDownload(&request.param));
    EXPECT_EQ(request.param.contentLength, 13);
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].method, "HEAD");
}

TEST_F(DownloaderTest, HeaderRequestClassifiesTheContentType)
{
    struct Case
    {
        const char* type; // null: no Content-Type header
        bool isText;
    };
    const Case cases[] = {
        {"text/html; charset=UTF-8", true},
        {"TEXT/CSS", true},
        {"text", true},
        {"Text/Plain;charset=Shift_JIS", true},
        {"image/png", false},
        {"application/xhtml+xml", false},
        {nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type == nullptr ? "(none)" : c.type);
        Route route{"/typed", 200, {}, ""};
        if (c.type != nullptr)
            route.headers.push_back({"Content-Type", c.type});
        server.AddRoute(route);
        Request request(server.Url("/typed"));
        ASSERT_TRUE(downloader.HeaderDownload(&request.param));
        EXPECT_EQ(request.isText, c.isText);
        EXPECT_EQ(request.contentType, c.type == nullptr ? "" : c.type);
    }
}

TEST_F(DownloaderTest, HeaderRequestReportsMinusOneWhenNoLengthIsDeclared)
{
    Route route{"/chunked.jpg", 200, {{"Content-Type", "image/jpeg"}}, "JPEGDATA"};
    route.chunked = true;
    server.AddRoute(route);
    Request request(server.Url("/chunked.jpg"));
    request.param.contentLength = 99;
    ASSERT_TRUE(downloader.HeaderDownload(&request.param));
    EXPECT_EQ(request.param.contentLength, -1);
}

TEST_F(DownloaderTest, HeaderRequestFailsOnAnyStatusButOk)
{
    server.AddRoute({"/partial", 206, {}, "x"});
    server.AddRoute({"/error", 500, {}, "x"});
    server.AddRoute({"/moved-nowhere", 301, {}, ""});
    for (const char* path : {"/partial", "/error", "/moved-nowhere", "/not-there"}) {
        SCOPED_TRACE(path);
        Request request(server.Url(path));
        EXPECT_FALSE(downloader.HeaderDownload(&request.param));
    }
}

TEST_F(DownloaderTest, RefererIsSentOnlyWhenGiven)
{
    server.AddRoute({"/a.jpg", 200, {{"Content-Type", "image/jpeg"}}, "JPEG"});
    Request withReferer(server.Url("/a.jpg"));
    withReferer.param.referer = server.Url("/index.html");
    withReferer.param.saveFile = SavePath("a.jpg");
    ASSERT_TRUE(downloader.HeaderDownload(&withReferer.param));
    ASSERT_TRUE(downloader.BodyDownload(&withReferer.param));
    Request without(server.Url("/a.jpg"));
    without.param.port = 8080; // no proxy: the port is ignored
    ASSERT_TRUE(downloader.HeaderDownload(&without.param));

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].Header("Referer"), server.Url("/index.html"));
    EXPECT_EQ(requests[1].Header("Referer"), server.Url("/index.html"));
    EXPECT_FALSE(requests[2].HasHeader("Referer"));
    EXPECT_EQ(requests[0].Header("User-Agent"),
              "Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 6.0; Trident/4.0)");
}

TEST_F(DownloaderTest, ProxyReceivesTheRequestForTheWholeUrl)
{
    // The loopback server plays the proxy: it gets the absolute URL as its target.
    server.AddRoute({"http://far.invalid/a.jpg", 200, {{"Content-Type", "image/jpeg"}}, "JPEG"});
    Request request("http://far.invalid/a.jpg");
    request.param.proxy = "127.0.0.1";
    request.param.port = server.Port();
    ASSERT_TRUE(downloader.HeaderDownload(&request.param));
    EXPECT_EQ(server.CountRequests("HEAD", "http://far.invalid/a.jpg"), 1u);
}

TEST_F(DownloaderTest, BodyRequestWritesTheBodyIntoTheFile)
{
    std::string body(100000, '\0');
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<char>(i * 7);
    server.AddRoute({"/big.bin", 200, {{"Content-Type", "application/octet-stream"}}, body});
    const std::string file = SavePath("big.bin");
    {
        std::ofstream(file) << std::string(200000, 'o');
    } // truncated first
    Request request(server.Url("/big.bin"));
    request.param.saveFile = file;
    ASSERT_TRUE(downloader.BodyDownload(&request.param));
    EXPECT_EQ(ReadFile(file), body);
    EXPECT_EQ(server.CountRequests("GET", "/big.bin"), 1u);
}

TEST_F(DownloaderTest, BodyRequestFillsMemoryInsteadWhenAsked)
{
    const std::string page = "<html>" + std::string(300000, 'p') + "</html>";
    server.AddRoute({"/page.html", 200, {{"Content-Type", "text/html"}}, page});
    server.AddRoute({"/gone.html", 404, {{"Content-Type", "text/html"}}, "<h1>ERROR PAGE</h1>"});
    std::string body = "left over";
    Request request(server.Url("/page.html"));
    request.param.saveFile = SavePath("unused.html");
    request.param.body = &body;
    ASSERT_TRUE(downloader.BodyDownload(&request.param));
    EXPECT_EQ(body, page);
    EXPECT_NE(access(SavePath("unused.html").c_str(), F_OK), 0);

    Request gone(server.Url("/gone.html"));
    gone.param.body = &body;
    EXPECT_FALSE(downloader.BodyDownload(&gone.param));
    EXPECT_EQ(body.find("ERROR PAGE"), std::string::npos);
}

TEST_F(DownloaderTest, BodyRequestIntoAMissingFolderFailsWithoutARequest)
{
    server.AddRoute({"/a.jpg", 200, {{"Content-Type", "image/jpeg"}}, "JPEG"});
    Request request(server.Url("/a.jpg"));
    request.param.saveFile = SavePath("no/such/folder/a.jpg");
    EXPECT_FALSE(downloader.BodyDownload(&request.param));
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(DownloaderTest, BodyRequestFailsOnAnErrorStatusWithoutSavingTheErrorPage)
{
    server.AddRoute({"/gone.jpg", 404, {{"Content-Type", "text/html"}}, "<h1>ERROR PAGE</h1>"});
    server.AddRoute({"/broken.jpg", 500, {{"Content-Type", "text/html"}}, "<h1>ERROR PAGE</h1>"});
    for (const char* path : {"/gone.jpg", "/broken.jpg"}) {
        SCOPED_TRACE(path);
        const std::string file = SavePath("error.jpg");
        Request request(server.Url(path));
        request.param.saveFile = file;
        EXPECT_FALSE(downloader.BodyDownload(&request.param));
        EXPECT_EQ(ReadFile(file).find("ERROR PAGE"), std::string::npos);
    }
}

TEST_F(DownloaderTest, LongUrlReachesTheServerWhole)
{
    const std::string path = "/" + std::string(400, 'a') + ".jpg?q=" + std::string(100, 'b');
    server.AddRoute({path, 200, {{"Content-Type", "image/jpeg"}}, "JPEG"});
    Request request(server.Url(path));
    request.param.referer = server.Url("/" + std::string(300, 'r'));
    request.param.saveFile = SavePath("long.jpg");
    ASSERT_TRUE(downloader.HeaderDownload(&request.param));
    ASSERT_TRUE(downloader.BodyDownload(&request.param));
    for (const auto& received : server.Requests()) {
        EXPECT_EQ(received.target, path);
        EXPECT_EQ(received.Header("Referer"), server.Url("/" + std::string(300, 'r')));
    }
}

TEST_F(DownloaderTest, OnlyHttpIsFetchedAlsoAfterRedirects)
{
    const std::string secret = SavePath("secret.txt");
    {
        std::ofstream(secret) << "SECRET";
    }
    server.AddRedirect("/to-file", "file://" + secret);
    const std::string targets[] = {"file://" + secret,
                                   "ftp://127.0.0.1:" + std::to_string(server.Port()) + "/x",
                                   server.Url("/to-file")};
    for (const std::string& target : targets) {
        SCOPED_TRACE(target);
        Request request(target);
        request.param.saveFile = SavePath("out.txt");
        EXPECT_FALSE(downloader.HeaderDownload(&request.param));
        EXPECT_FALSE(downloader.BodyDownload(&request.param));
        EXPECT_EQ(ReadFile(SavePath("out.txt")).find("SECRET"), std::string::npos);
    }
}

TEST_F(DownloaderTest, StalledServerIsGivenUpAfterTheLowSpeedLimit)
{
    Downloader::SetTimeouts(5, 1);
    server.AddStall("/stall");
    server.AddSlowBody("/dries-up", 1000000, 10, std::chrono::milliseconds(3000));
    const auto start = Clock::now();
    Request header(server.Url("/stall"));
    EXPECT_FALSE(downloader.HeaderDownload(&header.param));
    Request body(server.Url("/dries-up"));
    body.param.saveFile = SavePath("slow.bin");
    EXPECT_FALSE(downloader.BodyDownload(&body.param));
    EXPECT_LT(SecondsSince(start), 30);
}

TEST_F(DownloaderTest, RaisedAbortFlagEndsASlowTransferPromptly)
{
    // 10 bytes every 100 ms is fast enough for the low-speed limit: only the flag ends it.
    server.AddSlowBody("/slow.bin", 10000, 10, std::chrono::milliseconds(100));
    Request request(server.Url("/slow.bin"));
    request.param.saveFile = SavePath("slow.bin");
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        request.abort = true;
    });
    const auto start = Clock::now();
    EXPECT_FALSE(downloader.BodyDownload(&request.param));
    const double seconds = SecondsSince(start);
    stopper.join();
    EXPECT_LT(seconds, 30);
    EXPECT_LT(ReadFile(SavePath("slow.bin")).size(), 10000u);

    // A flag already raised sends nothing.
    server.ClearLog();
    EXPECT_FALSE(downloader.HeaderDownload(&request.param));
    EXPECT_FALSE(downloader.BodyDownload(&request.param));
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(DownloaderTest, HeaderAndBodyRequestsShareOneConnection)
{
    server.AddRoute({"/a.jpg", 200, {{"Content-Type", "image/jpeg"}}, "JPEG"});
    Request request(server.Url("/a.jpg"));
    request.param.saveFile = SavePath("a.jpg");
    ASSERT_TRUE(downloader.HeaderDownload(&request.param));
    ASSERT_TRUE(downloader.BodyDownload(&request.param));
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "HEAD");
    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_EQ(requests[0].remotePort, requests[1].remotePort);
}

TEST_F(DownloaderTest, ManyThreadsFetchAtOnce)
{
    server.AddRoute({"/a.jpg", 200, {{"Content-Type", "image/jpeg"}}, "JPEG", false, 20});
    std::atomic<int> succeeded{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            Downloader own;
            for (int i = 0; i < 10; ++i) {
                Request request(server.Url("/a.jpg"));
                request.param.saveFile = SavePath("t" + std::to_string(t) + ".jpg");
                if (own.HeaderDownload(&request.param) && own.BodyDownload(&request.param) &&
                    ReadFile(SavePath("t" + std::to_string(t) + ".jpg")) == "JPEG")
                    ++succeeded;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(succeeded, 80);
    EXPECT_GT(server.MaxInFlight(), 1);
}

} // namespace
