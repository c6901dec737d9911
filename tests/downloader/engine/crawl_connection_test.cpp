// How a crawl meets real servers: the shared cookie jar (set by a page, or preloaded from a
// cookies file), the agent and header lines, robots.txt, the per-host pause and its stop, and
// certificates trusted through a CA file.
#include <httplib.h>

#include <cstdlib>
#include <fstream>
#include <mutex>

#include "downloader/engine/crawlharness.h"
#include "support/answers.h"
#include "support/loopback_server.h"

namespace {

using crawltest::CrawlRun;
using crawltest::WorkDir;
using testsupport::LoopbackServer;
using testsupport::RecordedRequest;

using testsupport::kHtml;
using testsupport::kJpeg;

// Serves `body` as a JPEG only to requests whose Cookie header holds every one of `cookies`;
// others get 403.
LoopbackServer::Handler ServeWithCookies(std::vector<std::string> cookies, std::string body)
{
    // The handler captures its own copies of the cookie list and body. Each cookie is matched as a
    // substring of the raw Cookie header, so "sid=s3cret" is also found inside a longer pair. An
    // empty list lets every request through.
    return [cookies, body](const httplib::Request& request, httplib::Response& response) {
        const std::string sent = request.get_header_value("Cookie");
        for (const std::string& cookie : cookies) {
            // One missing cookie is enough to answer 403 with no body. A crawl that did not send
            // the cookie therefore saves nothing for this URL.
            if (sent.find(cookie) == std::string::npos) {
                response.status = 403;
                return;
            }
        }
        // Reached only when every listed cookie was found in the header.
        response.set_content(body, "image/jpeg");
    };
}

// Each test gets its own loopback server, work folder and crawl runner. The helpers only build
// URLs, job defaults and save paths for this server's port.
class ConnectionCrawl : public testing::Test
{
protected:
    std::string Url(const std::string& path) const { return server.Url(path); }
    std::string Saved(const std::string& path) const
    {
        return "127.0.0.1%3A" + std::to_string(server.Port()) + "/" + path;
    }
    // Starts from the harness's default job for this server's URL, saving into the fixture folder.
    // Tests then change only the fields they check.
    downloadThreadParam Job(const std::string& path) const
    {
        return crawltest::Job(Url(path), dir.SaveDir());
    }
    std::map<std::string, std::string> Tree() const { return crawltest::ReadTree(dir.SaveDir()); }

    LoopbackServer server;
    WorkDir dir;
    CrawlRun crawl;
};

TEST_F(ConnectionCrawl, CookieSetByThePageIsSentBackWithAgentAndHeaders)
{
    server.AddRoute({"/c/index.html",
                     200,
                     {{"Content-Type", "text/html"}, {"Set-Cookie", "sid=s3cret; Path=/"}},
                     "<a href=\"member.jpg\"></a>"});
    server.AddHandler("/c/member.jpg", ServeWithCookies({"sid=s3cret"}, "MEMBER"));
    downloadThreadParam job = Job("/c/index.html");
    job.headers.Add(wxS("X-Token: t0k"));
    job.headers.Add(wxS("user-agent: TestAgent/1.0"));
    // The agent field is set after the header lines. The checks below still expect the header
    // line's value, so the field does not override it.
    job.userAgent = wxS("Replaced/0");
    ASSERT_TRUE(crawl.Run(job));

    // Only member.jpg is expected: index.html is a page and is parsed, not saved.
    EXPECT_EQ(Tree(), (std::map<std::string, std::string>{{Saved("c/member.jpg"), "MEMBER"}}));
    for (const RecordedRequest& request : server.Requests()) {
        SCOPED_TRACE(request.method + " " + request.path);
        EXPECT_EQ(request.Header("User-Agent"), "TestAgent/1.0");
        // A count of one means the agent is not sent twice, once from the header lines and once
        // from the field.
        EXPECT_EQ(request.headers.count("User-Agent"), 1u);
        EXPECT_EQ(request.Header("X-Token"), "t0k");
    }
}

// The file uses the Netscape format of seven tab-separated fields. The "#HttpOnly_" line is a
// cookie, not a comment, and its path /f covers /f/member.jpg. member.jpg needs both the plain and
// the HttpOnly cookie, while the cookie for path /other must stay unsent.
TEST_F(ConnectionCrawl, CookiesFilePreloadsTheJar)
{
    server.AddRoute({"/f/index.html", 200, kHtml, "<a href=\"member.jpg\"></a>"});
    server.AddHandler("/f/member.jpg",
                      ServeWithCookies({"plain=fromfile", "guarded=httponly"}, "FROMFILE"));
    const std::string cookies = dir.Path() + "/cookies.txt";
    // The temporary stream is flushed and closed at the end of this statement, before the crawl
    // opens the file.
    std::ofstream(cookies) << "# Netscape HTTP Cookie File\n"
                              "127.0.0.1\tFALSE\t/\tFALSE\t0\tplain\tfromfile\n"
                              "#HttpOnly_127.0.0.1\tFALSE\t/f\tFALSE\t0\tguarded\thttponly\n"
                              "127.0.0.1\tFALSE\t/other\tFALSE\t0\telsewhere\tno\n";
    downloadThreadParam job = Job("/f/index.html");
    job.cookiesFile = wxString::FromUTF8(cookies);
    ASSERT_TRUE(crawl.Run(job));

    EXPECT_EQ(Tree(), (std::map<std::string, std::string>{{Saved("f/member.jpg"), "FROMFILE"}}));
    // The last recorded request carries no cookie whose path is /other.
    EXPECT_EQ(server.Requests().back().Header("Cookie").find("elsewhere"), std::string::npos);
}

TEST_F(ConnectionCrawl, BadCookiesOrCaFileStopsTheCrawlBeforeAnyRequest)
{
    server.AddRoute({"/index.html", 200, kHtml, "x"});
    const std::string cookies = dir.Path() + "/bad.txt";
    std::ofstream(cookies) << "# comment\nnot a cookie line\n";
    struct Case
    {
        const char* name;
        std::string cookiesFile;
        std::string caFile;
        std::string why;
    };
    const Case cases[] = {
        {"malformed cookies file", cookies, "",
         cookies + " line 2: expected 7 fields separated by tabs, found 1"},
        {"missing CA file", "", dir.Path() + "/none.pem",
         dir.Path() + "/none.pem: cannot be read (No such file or directory)"},
        {"CA file without a certificate", "", cookies, cookies + ": holds no PEM certificate"},
    };
    // Each case needs a fresh runner, because a refused Start leaves nothing to reuse, and Why
    // gives that run's reason.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        downloadThreadParam job = Job("/index.html");
        job.cookiesFile = wxString::FromUTF8(c.cookiesFile);
        job.caFile = wxString::FromUTF8(c.caFile);
        CrawlRun run;
        EXPECT_FALSE(run.Start(job));
        EXPECT_EQ(run.Why(), c.why);
    }
    // Checked once after all three cases, so no case sent any request.
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(ConnectionCrawl, RobotsTxtDecidesWhatIsRequested)
{
    server.AddRoutes({
        {"/r/index.html", 200, kHtml,
         "<a href=\"a.jpg\"></a><a href=\"ok1.jpg\"></a><a href=\"sub/c.jpg\"></a>"
         "<a href=\"sub/keep.jpg\"></a>"},
        {"/r/a.jpg", 200, kJpeg, "A"},
        {"/r/ok1.jpg", 200, kJpeg, "OK1"},
        {"/r/sub/c.jpg", 200, kJpeg, "C"},
        {"/r/sub/keep.jpg", 200, kJpeg, "KEEP"},
    });
    const std::string rules = "User-agent: OtherBot\nDisallow: /\n\n"
                              "User-agent: *\nDisallow: /r/*.jpg$\nAllow: /r/ok*.jpg\n"
                              "Allow: /r/sub/keep\n";
    const std::vector<std::string> all = {"r/a.jpg", "r/ok1.jpg", "r/sub/c.jpg", "r/sub/keep.jpg"};
    struct Case
    {
        const char* name;
        bool obey;
        int robotsStatus;
        std::vector<std::string> saved;
        int skipped;
    };
    const Case cases[] = {
        {"off: robots.txt never asked", false, 200, all, 0},
        {"rules with wildcards, anchor and longest match",
         true,
         200,
         {"r/ok1.jpg", "r/sub/keep.jpg"},
         2},
        {"missing robots.txt allows all", true, 404, all, 0},
        {"robots.txt failing on the server forbids all", true, 500, {}, 1},
    };
    // The server is shared across cases, so robots.txt is re-added with this case's status and the
    // log is cleared to keep the counts per case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorkDir caseDir;
        // A 404 means there are no rules and a 500 forbids all. In the 500 case only the start
        // page is known, and it is skipped, hence 1 skipped and nothing saved.
        server.AddRoute({"/robots.txt", c.robotsStatus, {{"Content-Type", "text/plain"}}, rules});
        server.ClearLog();
        downloadThreadParam job = crawltest::Job(Url("/r/index.html"), caseDir.SaveDir());
        job.obeyRobots = c.obey;
        job.tries = 1;
        CrawlRun run;
        ASSERT_TRUE(run.Run(job));
        std::vector<std::string> saved;
        // Drops the host folder, up to the first '/'. ReadTree's map keeps the keys sorted, which
        // matches the order of `all`.
        for (const auto& file : crawltest::ReadTree(caseDir.SaveDir()))
            saved.push_back(file.first.substr(file.first.find('/') + 1));
        EXPECT_EQ(saved, c.saved);
        EXPECT_EQ(run.Counters().skipped, c.skipped);
        // robots.txt is asked exactly once per crawl when obeyed, and never otherwise.
        EXPECT_EQ(server.CountRequests("GET", "/robots.txt"), c.obey ? 1u : 0u);
        if (c.obey && c.robotsStatus == 200) {
            // A disallowed URL is refused before any request is made, not even a header request.
            EXPECT_EQ(server.CountRequests("HEAD", "/r/a.jpg"), 0u);
            EXPECT_EQ(server.CountRequests("HEAD", "/r/sub/c.jpg"), 0u);
        }
    }
}

// The log of when each request arrived.
class ArrivalLog
{
public:
    // Server threads call handlers concurrently, so each arrival time is appended under the mutex.
    // The handler holds this log's pointer, so every route made here writes to the same log.
    LoopbackServer::Handler Serve(std::string body, std::string type)
    {
        return [this, body, type](const httplib::Request&, httplib::Response& response) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_times.push_back(std::chrono::steady_clock::now());
            }
            response.set_content(body, type.c_str());
        };
    }
    // Returns a copy taken under the lock, so the caller can sort or erase without racing the
    // server.
    std::vector<std::chrono::steady_clock::time_point> Times() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_times;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::chrono::steady_clock::time_point> m_times;
};

// Five URLs with a header and a body request each give 10 arrivals, plus 1 for robots.txt when it
// is obeyed. In the second case, the 0.2 s Crawl-delay is longer than the job's 0.05 s, so it
// becomes the host's wait.
TEST_F(ConnectionCrawl, WaitSpacesTheRequestsToOneHostOverAllWorkers)
{
    struct Case
    {
        const char* name;
        double wait;
        const char* robots; // null: robots.txt not obeyed
    };
    const Case cases[] = {
        {"the job's wait", 0.2, nullptr},
        {"a longer Crawl-delay becomes the host's wait", 0.05, "User-agent: *\nCrawl-delay: 0.2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh log and fresh handlers per case replace those the previous case registered on
        // the shared server.
        ArrivalLog arrivals;
        server.AddHandler("/w/index.html",
                          arrivals.Serve("<a href=\"1.jpg\"></a><a href=\"2.jpg\"></a>"
                                         "<a href=\"3.jpg\"></a><a href=\"4.jpg\"></a>",
                                         "text/html"));
        for (const char* name : {"/w/1.jpg", "/w/2.jpg", "/w/3.jpg", "/w/4.jpg"})
            server.AddHandler(name, arrivals.Serve("JPEG", "image/jpeg"));
        if (c.robots != nullptr)
            server.AddHandler("/robots.txt", arrivals.Serve(c.robots, "text/plain"));
        WorkDir caseDir;
        downloadThreadParam job = crawltest::Job(Url("/w/index.html"), caseDir.SaveDir());
        job.waitSeconds = c.wait;
        job.obeyRobots = c.robots != nullptr;
        CrawlRun run;
        ASSERT_TRUE(run.Run(job));

        EXPECT_EQ(crawltest::ReadTree(caseDir.SaveDir()).size(), 4u);
        auto times = arrivals.Times();
        // A header and a body request each; robots.txt comes first, at the old pace.
        ASSERT_EQ(times.size(), c.robots != nullptr ? 11u : 10u);
        if (c.robots != nullptr)
            times.erase(times.begin());
        // Arrivals differ from starts by the time one request takes to reach the server, which
        // a busy machine stretches, most of all for the first request, which also opens the
        // connection: from the second on, each gap keeps at least half the wait, and the whole
        // run, with one such delay at most, nearly all of it.
        for (std::size_t i = 2; i < times.size(); ++i)
            EXPECT_GE(times[i] - times[i - 1], std::chrono::milliseconds(100)) << "request " << i;
        // Times 1 to 9 span 8 gaps of 200 ms, or 1600 ms. One slow first arrival is allowed for,
        // so the bound is 1600 − 100 = 1500 ms.
        EXPECT_GE(times.back() - times[1], std::chrono::milliseconds(8 * 200 - 100));
    }
}

// With a one-hour wait, every request after the first must wait for the host's turn. The test
// waits up to 30 s for that first arrival, then stops the crawl. WaitGone returning true shows the
// wait was cut short; only one request arrived, and the stop counts as no failure.
TEST_F(ConnectionCrawl, StopEndsTheWaitForTheHostsTurn)
{
    server.AddRoutes(
        {{"/s/index.html", 200, kHtml, "<a href=\"a.jpg\"></a>"}, {"/s/a.jpg", 200, kJpeg, "A"}});
    downloadThreadParam job = Job("/s/index.html");
    job.waitSeconds = 3600;
    ASSERT_TRUE(crawl.Start(job));
    ASSERT_TRUE(server.WaitForRequests("", "", 1, std::chrono::seconds(30)));
    crawl.Stop();
    EXPECT_TRUE(crawl.WaitGone());
    EXPECT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(crawl.Counters().failed, 0);
}

// A TLS server on 127.0.0.1 with a certificate made for this test.
class TlsSite
{
public:
    explicit TlsSite(const std::string& folder)
        : m_cert(folder + "/cert.pem"), m_key(folder + "/key.pem")
    {
        const std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj "
                                    "/CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout " +
                                    m_key + " -out " + m_cert + " >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0)
            return;
        m_server = std::make_unique<httplib::SSLServer>(m_cert.c_str(), m_key.c_str());
        m_server->Get("/t/index.html", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("<a href=\"a.jpg\"></a>", "text/html");
        });
        m_server->Get("/t/a.jpg", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("SECURE", "image/jpeg");
        });
        m_port = m_server->bind_to_any_port("127.0.0.1");
        // Bound and listening already: connections wait in the backlog until it accepts.
        m_thread = std::thread([this] { m_server->listen_after_bind(); });
    }
    // Stops and joins only when a server was made, since the listening thread is started only
    // then.
    ~TlsSite()
    {
        if (m_server) {
            m_server->stop();
            m_thread.join();
        }
    }

    bool Ready() const { return m_port > 0; }
    std::string Url(const std::string& path) const
    {
        return "https://127.0.0.1:" + std::to_string(m_port) + path;
    }
    const std::string& CertFile() const { return m_cert; }

private:
    std::string m_cert, m_key;
    std::unique_ptr<httplib::SSLServer> m_server;
    std::thread m_thread;
    int m_port = -1;
};

// The self-signed certificate is its own issuer. It is unknown unless given as the CA file, so
// with checking on the start page fails as one failure with one try. Trusting it, or turning the
// check off, lets a.jpg be saved.
TEST_F(ConnectionCrawl, CertificateTrustedThroughTheCaFileOnly)
{
    TlsSite site(dir.Path());
    ASSERT_TRUE(site.Ready()) << "no test certificate or TLS server";
    struct Case
    {
        const char* name;
        bool withCa;
        bool check;
        std::size_t saved;
        int failed;
    };
    const Case cases[] = {
        {"unknown issuer is refused", false, true, 0, 1},
        {"trusted through the CA file", true, true, 1, 0},
        {"not checked when told so", false, false, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorkDir caseDir;
        downloadThreadParam job = crawltest::Job(site.Url("/t/index.html"), caseDir.SaveDir());
        if (c.withCa)
            job.caFile = wxString::FromUTF8(site.CertFile());
        job.checkCertificate = c.check;
        job.tries = 1;
        CrawlRun run;
        ASSERT_TRUE(run.Run(job)) << run.Why();
        EXPECT_EQ(crawltest::ReadTree(caseDir.SaveDir()).size(), c.saved);
        EXPECT_EQ(run.Counters().failed, c.failed);
    }
}

} // namespace
