// Servers of the real web: failures that pass and are retried, a header request refused and
// answered by one GET instead, and compressed pages.
#include "downloader/net/downloader.h"
#include "downloader/net/headrefusals.h"
#include "downloader/net/retrypolicy.h"

#include "support/answers.h"
#include "support/gzip.h"
#include "support/loopback_server.h"
#include "support/tempfolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testsupport::LoopbackServer;
using testsupport::Route;
using Kind = FetchError::Kind;
using std::chrono::milliseconds;

// Registered with gtest so that Downloader::GlobalInit runs once before any test in this binary
// and GlobalCleanup once after all of them, rather than per test.
class CurlEnvironment : public testing::Environment
{
public:
    void SetUp() override { Downloader::GlobalInit(); }
    void TearDown() override { Downloader::GlobalCleanup(); }
};
// Initialising a namespace-scope constant performs the registration during static initialization,
// before main runs the tests; gtest takes ownership of the environment object, so it is never
// deleted here.
const auto* const s_curl = testing::AddGlobalTestEnvironment(new CurlEnvironment);

using testsupport::kHtml;
using testsupport::kJpeg;

// Opens in binary mode so compressed bytes compare exactly; a missing file yields an empty string,
// which the tests rely on when no file is expected.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// "Wed, 16 Dec 2026 22:00:00 GMT" for `seconds` from now.
std::string HttpDateIn(long seconds)
{
    // gmtime_r fills a caller-owned struct, and the format produces the IMF-fixdate form that
    // Retry-After accepts.
    const std::time_t when = std::time(nullptr) + seconds;
    std::tm utc{};
    gmtime_r(&when, &utc);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &utc);
    return text;
}

// A request record aimed at one URL, which notes every retry it is told of.
struct Request
{
    // param stores pointers to this object's own members and the retry callback captures this, so
    // a Request must stay where it was built; a copy or move would leave param pointing at the old
    // object.
    explicit Request(const std::string& target, int tries = 1)
        : url(wxString::FromUTF8(target.c_str()))
    {
        param.url = &url;
        param.isText = &isText;
        param.contentType = &contentType;
        param.abort = &abort;
        param.tries = tries;
        // Each retry the downloader announces appends its wait, so waits.size() counts retries,
        // and the tests compare it with requests made minus one.
        param.onRetry = [this](const FetchError&, milliseconds wait) { waits.push_back(wait); };
    }
    wxString url;
    bool isText = false;
    wxString contentType;
    AbortSignal abort;
    std::vector<milliseconds> waits;
    Downloader::downloadParam param;
};

class RetryTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.IsRunning());
        // Shrinks the backoff base so that retried cases without Retry-After finish in
        // milliseconds instead of seconds.
        Downloader::SetRetryBackoff(milliseconds(1));
    }
    void TearDown() override
    {
        // Puts the base back to 1000 ms so the shortened backoff does not carry over into later
        // tests.
        Downloader::SetRetryBackoff(milliseconds(1000));
        server.Stop();
    }
    // All files land in a per-fixture temporary folder.
    std::string SavePath(const std::string& name) const { return m_dir / name; }

    LoopbackServer server;
    Downloader downloader;

private:
    testsupport::TempFolder m_dir{"tarvine-retry"};
};

// Pure policy functions checked without a server: which failures count as transient, the backoff
// schedule, Retry-After parsing and how the two combine into a wait.
TEST(RetryPolicy, TransientFailuresAndWaits)
{
    const auto error = [](Kind kind, long status = 0, long retryAfter = -1) {
        FetchError e;
        e.kind = kind;
        e.status = status;
        e.retryAfter = retryAfter;
        return e;
    };
    // 501 and 206 are deliberately in the non-transient list: only timeouts, throttling and
    // gateway-style 5xx codes are worth retrying.
    for (const long status : {408, 429, 500, 502, 503, 504})
        EXPECT_TRUE(IsTransient(error(Kind::HttpStatus, status))) << status;
    for (const long status : {400, 403, 404, 405, 410, 501, 206})
        EXPECT_FALSE(IsTransient(error(Kind::HttpStatus, status))) << status;
    for (const Kind kind : {Kind::Timeout, Kind::Refused, Kind::Reset, Kind::Incomplete})
        EXPECT_TRUE(IsTransient(error(kind))) << FetchError::Name(kind);
    for (const Kind kind : {Kind::TooLarge, Kind::Malformed, Kind::Tls, Kind::NameNotResolved,
                            Kind::DiskFull, Kind::Aborted, Kind::Unwanted, Kind::Other})
        EXPECT_FALSE(IsTransient(error(kind))) << FetchError::Name(kind);

    // The expected values fit base × 2^(attempt−2) × factor, capped at 60 s: attempt 3 with factor
    // 1.5 is 2000 × 1.5 = 3000 ms, and attempt 8 would be 64000 ms, which the cap brings down to
    // 60000.
    const milliseconds second(1000);
    EXPECT_EQ(BackoffWait(2, second, 1.0), milliseconds(1000));
    EXPECT_EQ(BackoffWait(2, second, 0.5), milliseconds(500));
    EXPECT_EQ(BackoffWait(3, second, 1.5), milliseconds(3000));
    EXPECT_EQ(BackoffWait(4, second, 1.0), milliseconds(4000));
    EXPECT_EQ(BackoffWait(8, second, 1.0), milliseconds(60000));
    EXPECT_EQ(BackoffWait(1000, second, 1.5), milliseconds(60000));

    // With now fixed, a date of 01:47:10 is 30 s after 01:46:40, and a date already past gives 0,
    // not a negative wait.
    const std::time_t now = 1000000000; // Sun, 09 Sep 2001 01:46:40 GMT
    EXPECT_EQ(RetryAfterSeconds("5", now), 5);
    EXPECT_EQ(RetryAfterSeconds(" 120 ", now), 120);
    EXPECT_EQ(RetryAfterSeconds("Sun, 09 Sep 2001 01:47:10 GMT", now), 30);
    EXPECT_EQ(RetryAfterSeconds("Sun, 09 Sep 2001 01:00:00 GMT", now), 0);
    // A value too large to parse is clamped to 999999999 rather than rejected, while non-numeric,
    // negative or fractional text gives -1.
    EXPECT_EQ(RetryAfterSeconds("99999999999999999999", now), 999999999);
    for (const char* bad : {"", "soon", "-3", "1.5"})
        EXPECT_EQ(RetryAfterSeconds(bad, now), -1) << bad;

    // A Retry-After on a transient status replaces the backoff, up to 120 s; 121 s returns
    // nullopt, meaning give up. A non-transient 404 is never retried, whatever it asks.
    EXPECT_EQ(RetryWait(error(Kind::HttpStatus, 503, 7), 2, second, 1.0), milliseconds(7000));
    EXPECT_EQ(RetryWait(error(Kind::HttpStatus, 503, 120), 2, second, 1.0), milliseconds(120000));
    EXPECT_EQ(RetryWait(error(Kind::HttpStatus, 503, 121), 2, second, 1.0), std::nullopt);
    EXPECT_EQ(RetryWait(error(Kind::HttpStatus, 404, 5), 2, second, 1.0), std::nullopt);
    // Without Retry-After, attempt 3 falls back to backoff: 1000 × 2 = 2000 ms.
    EXPECT_EQ(RetryWait(error(Kind::Reset), 3, second, 1.0), milliseconds(2000));
}

TEST_F(RetryTest, PassingFailuresAreRetriedUpToTheTries)
{
    const std::string body = "WHOLE BODY";
    const Route good{"", 200, kJpeg, body};
    Route cut{"", 200, kJpeg, body};
    // This route sends only the first 3 bytes of the body, producing an Incomplete transfer, which
    // is transient.
    cut.cutAt = 3;
    struct Case
    {
        const char* name;
        std::vector<Route> answers; // in turn, the last one repeating
        int tries;
        Kind kind;
        std::size_t requests;
        const char* says = ""; // in the error's text
    };
    // Each case names the answers served in turn, the tries allowed, and the expected error kind,
    // GET count and error text. For example, "503 twice with two tries" ends with HttpStatus after
    // 2 requests, because the third answer is never reached.
    const Case cases[] = {
        {"503 twice, then served",
         {{"", 503, {}, "busy"}, {"", 503, {}, "busy"}, good},
         3,
         Kind::None,
         3},
        {"503 twice with two tries",
         {{"", 503, {}, "busy"}, {"", 503, {}, "busy"}, good},
         2,
         Kind::HttpStatus,
         2},
        {"one try: no retry", {{"", 503, {}, "busy"}, good}, 1, Kind::HttpStatus, 1},
        {"cut short twice, then whole", {cut, cut, good}, 3, Kind::None, 3},
        {"every transient status",
         {{"", 408, {}, ""},
          {"", 429, {}, ""},
          {"", 500, {}, ""},
          {"", 502, {}, ""},
          {"", 504, {}, ""},
          good},
         6,
         Kind::None,
         6},
        {"404 never", {{"", 404, {}, "gone"}, good}, 3, Kind::HttpStatus, 1},
        {"410 never", {{"", 410, {}, "gone"}, good}, 3, Kind::HttpStatus, 1},
        {"403 never", {{"", 403, {}, "no"}, good}, 3, Kind::HttpStatus, 1},
        {"Retry-After past 120 s ends the retries",
         {{"", 503, {{"Retry-After", "300"}}, "later"}, good},
         3,
         Kind::HttpStatus,
         1,
         "asks to wait 300 s"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own path, so the answer queues and request counts of earlier cases do
        // not leak in.
        const std::string path = "/case" + std::to_string(++n) + ".jpg";
        server.AddAnswersInTurn(path, c.answers);
        // Every case writes to the same file, so the check after a failure also requires that an
        // earlier case's whole body is not left standing there.
        const std::string file = SavePath("body.jpg");
        Request request(server.Url(path), c.tries);
        request.param.saveFile = file;
        // BodyDownload's return value must agree with the error kind: true exactly when the kind
        // is None.
        EXPECT_EQ(downloader.BodyDownload(&request.param), c.kind == Kind::None);
        EXPECT_EQ(request.param.error.kind, c.kind) << request.param.error.text;
        EXPECT_EQ(server.CountRequests("GET", path), c.requests);
        EXPECT_EQ(request.waits.size(), c.requests - 1);
        // An empty says matches at position 0 of any text, so only the Retry-After case really
        // checks the message.
        EXPECT_NE(request.param.error.text.find(c.says), std::string::npos)
            << request.param.error.text;
        // Whole or not at all, also after a part arrived on an earlier attempt.
        if (c.kind == Kind::None)
            EXPECT_EQ(ReadFile(file), body);
        else
            EXPECT_NE(ReadFile(file), body);
    }
}

// The first pass goes HEAD /moved.jpg → HEAD /final.jpg (503); the retry starts again from
// /moved.jpg, not from the redirect target, which gives two HEADs on each path.
TEST_F(RetryTest, HeaderRequestIsRetriedAndStartsAgainFromTheUrlAsGiven)
{
    server.AddAnswersInTurn("/final.jpg", {{"", 503, {}, ""}, {"", 200, kJpeg, "JPEG"}});
    server.AddRedirect("/moved.jpg", "/final.jpg");
    Request request(server.Url("/moved.jpg"), 3);
    ASSERT_TRUE(downloader.HeaderDownload(&request.param)) << request.param.error.text;
    // A successful header request rewrites the caller's URL to where the redirects ended, and
    // contentLength is the 4 bytes of "JPEG".
    EXPECT_EQ(request.url, server.Url("/final.jpg"));
    EXPECT_EQ(request.param.contentLength, 4);
    EXPECT_EQ(server.CountRequests("HEAD", "/moved.jpg"), 2u);
    EXPECT_EQ(server.CountRequests("HEAD", "/final.jpg"), 2u);
}

TEST_F(RetryTest, RetryAfterIsHonouredInBothForms)
{
    struct Case
    {
        const char* name;
        int status;
        std::string retryAfter;
        milliseconds least; // the wait told, between these
        milliseconds most;
    };
    // A date names whole seconds; a slow machine may have used up some of them.
    const Case cases[] = {
        {"429, seconds", 429, "1", milliseconds(1000), milliseconds(1000)},
        {"503, seconds", 503, "1", milliseconds(1000), milliseconds(1000)},
        {"429, date", 429, HttpDateIn(90), milliseconds(30000), milliseconds(91000)},
        {"503, date", 503, HttpDateIn(90), milliseconds(30000), milliseconds(91000)},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = "/after" + std::to_string(++n);
        server.AddAnswersInTurn(
            path, {{"", c.status, {{"Retry-After", c.retryAfter}}, ""}, {"", 200, kJpeg, "OK"}});
        Request request(server.Url(path), 2);
        request.param.saveFile = SavePath("after.jpg");
        // The date cases ask for about 90 s; rather than sleep that long, the callback records the
        // wait and raises abort, so the download fails with Aborted instead of succeeding.
        const bool longWait = c.most > milliseconds(10000);
        if (longWait) // a wait that long is only checked, then ended by the abort signal
            request.param.onRetry = [&request](const FetchError&, milliseconds wait) {
                request.waits.push_back(wait);
                request.abort.Raise();
            };
        EXPECT_EQ(downloader.BodyDownload(&request.param), !longWait);
        EXPECT_EQ(request.param.error.kind, longWait ? Kind::Aborted : Kind::None);
        // ASSERT stops the case before indexing waits[0] when no retry was announced.
        ASSERT_EQ(request.waits.size(), 1u);
        EXPECT_GE(request.waits[0], c.least);
        EXPECT_LE(request.waits[0], c.most);
    }
}

// A Retry-After of 100 s is within the 120 s limit, so the downloader really waits, and only the
// abort signal can cut the wait short.
TEST_F(RetryTest, AbortEndsAWaitForARetry)
{
    server.AddRoute({"/busy.jpg", 503, {{"Retry-After", "100"}}, "busy"});
    Request request(server.Url("/busy.jpg"), 3);
    request.param.saveFile = SavePath("busy.jpg");
    // The stopper raises abort 100 ms after the first GET arrives, so the abort lands during the
    // wait, and the count of 1 GET shows that no retry started.
    std::thread stopper([&] {
        server.WaitForRequests("GET", "/busy.jpg", 1, milliseconds(30000));
        std::this_thread::sleep_for(milliseconds(100));
        request.abort.Raise();
    });
    EXPECT_FALSE(downloader.BodyDownload(&request.param));
    stopper.join();
    EXPECT_EQ(request.param.error.kind, Kind::Aborted);
    EXPECT_EQ(server.CountRequests("GET", "/busy.jpg"), 1u);
}

// HeaderAndBodyDownload replaces HEAD plus GET with a single GET: the chooser runs once the final
// response headers are in, sets where the body goes, and returns whether to keep it in a file,
// keep it in memory, or cut the transfer.
TEST_F(RetryTest, OneGetAnswersForTheHeaderRequest)
{
    using Target = Downloader::BodyTarget;
    server.AddRoute({"/a.jpg", 200, kJpeg, "JPEG"});
    server.AddRoute({"/page.html", 200, kHtml, "<a href=x.jpg></a>"});
    server.AddRoute({"/gone.jpg", 404, kHtml, "ERROR PAGE"});
    server.AddRedirect("/moved.jpg", "/a.jpg");
    // Only a cut ends this transfer before the test's bound.
    server.AddSlowBody("/slow.bin", 1 << 20, 1024, milliseconds(100));
    struct Case
    {
        const char* name;
        const char* path;
        Target target;
        Kind kind;
        const char* seenType; // what the choice saw; null: no choice made
        const char* kept;     // the body in the file or the string
    };
    const Case cases[] = {
        {"content into a file", "/a.jpg", Target::File, Kind::None, "image/jpeg", "JPEG"},
        {"page into memory", "/page.html", Target::Memory, Kind::None, "text/html",
         "<a href=x.jpg></a>"},
        {"redirected: chosen by where it ended", "/moved.jpg", Target::File, Kind::None,
         "image/jpeg", "JPEG"},
        {"unwanted: cut at the headers", "/slow.bin", Target::Cut, Kind::Unwanted,
         "application/octet-stream", ""},
        {"error status: no choice", "/gone.jpg", Target::File, Kind::HttpStatus, nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the log lets each case count only its own requests.
        server.ClearLog();
        const std::string file = SavePath("chosen.bin");
        // Removes the previous case's file so the existence check below reflects only this case.
        unlink(file.c_str());
        std::string page;
        Request request(server.Url(c.path), 3);
        std::vector<std::string> seen;
        // The chooser sees the content type of the final response after redirects; isText must be
        // set only for the HTML page.
        const auto choose = [&](Downloader::downloadParam* answer) {
            seen.push_back(std::string(answer->contentType->utf8_str()));
            EXPECT_EQ(*answer->isText, c.target == Target::Memory);
            if (c.target == Target::Memory)
                answer->body = &page;
            else
                answer->saveFile = file;
            return c.target;
        };
        EXPECT_EQ(downloader.HeaderAndBodyDownload(&request.param, choose), c.kind == Kind::None);
        EXPECT_EQ(request.param.error.kind, c.kind) << request.param.error.text;
        // For the 404 the chooser is never called, so seen stays empty and no file is made.
        EXPECT_EQ(seen, c.seenType == nullptr ? std::vector<std::string>()
                                              : std::vector<std::string>{c.seenType});
        EXPECT_EQ(c.target == Target::Memory ? page : ReadFile(file), c.kept);
        // The file is made only for a body that is kept.
        EXPECT_EQ(access(file.c_str(), F_OK) == 0, c.target == Target::File && c.seenType);
        EXPECT_EQ(server.CountRequests("HEAD", c.path), 0u);
        EXPECT_EQ(server.CountRequests("GET", c.path), 1u);
    }
}

TEST_F(RetryTest, PagesAreDecodedAndContentsKeptAsServed)
{
    // The padding makes the page compress well, so decoding is shown to have really happened.
    const std::string page = "<a href=\"x.jpg\"></a>" + std::string(10000, ' ');
    const std::string gzipped = testsupport::Gzip(page);
    // The same gzipped bytes are served as an HTML page and as a tar archive: the page must arrive
    // decoded, and the archive byte-for-byte as served.
    server.AddEncodedBody("/page.html", gzipped, "text/html");
    server.AddEncodedBody("/data.tar.gz", gzipped, "application/x-tar");
    // Decoded past the cap, from well under a megabyte.
    server.AddEncodedBody("/bomb.html",
                          testsupport::Gzip(std::string(
                              static_cast<std::size_t>(Downloader::kMaxBodyInMemory) + 4096, ' ')),
                          "text/html");

    std::string body;
    Request pageRequest(server.Url("/page.html"));
    pageRequest.param.body = &body;
    ASSERT_TRUE(downloader.HeaderDownload(&pageRequest.param));
    ASSERT_TRUE(downloader.BodyDownload(&pageRequest.param)) << pageRequest.param.error.text;
    EXPECT_EQ(body, page);

    Request content(server.Url("/data.tar.gz"));
    content.param.saveFile = SavePath("data.tar.gz");
    ASSERT_TRUE(downloader.BodyDownload(&content.param)) << content.param.error.text;
    EXPECT_EQ(ReadFile(SavePath("data.tar.gz")), gzipped);

    Request bomb(server.Url("/bomb.html"));
    bomb.param.body = &body;
    EXPECT_FALSE(downloader.BodyDownload(&bomb.param));
    EXPECT_EQ(bomb.param.error.kind, Kind::TooLarge);
    // Even on TooLarge, the memory body never grows past the cap.
    EXPECT_LE(body.size(), static_cast<std::size_t>(Downloader::kMaxBodyInMemory));

    // Only the page's body request offers encodings.
    for (const auto& received : server.Requests()) {
        // Across all logged requests, only GETs other than the archive's carry gzip in
        // Accept-Encoding; HEAD /page.html must not.
        SCOPED_TRACE(received.method + " " + received.path);
        const bool offered = received.Header("Accept-Encoding").find("gzip") != std::string::npos;
        EXPECT_EQ(offered, received.method == "GET" && received.path != "/data.tar.gz");
    }
}

// HeadRefusals tracks, per server, statuses that show HEAD is refused; 404 and 5xx mean something
// else and are not counted.
TEST(HeadRefusals, CountPerServerAndSwitchAfterThree)
{
    FetchError refused;
    refused.kind = Kind::HttpStatus;
    for (const long status : {400, 403, 405, 501}) {
        refused.status = status;
        EXPECT_TRUE(HeadRefusals::IsRefusal(refused)) << status;
    }
    for (const long status : {404, 500, 503}) {
        refused.status = status;
        EXPECT_FALSE(HeadRefusals::IsRefusal(refused)) << status;
    }

    HeadRefusals refusals;
    // Host case, an explicit default port 80 and a query string do not split the count: these
    // three calls all count against one server.
    refusals.Count("http://Site.test/a.jpg");
    refusals.Count("http://site.test:80/b.jpg");
    // After two refusals GetFirst is still false; the third makes it true.
    EXPECT_FALSE(refusals.GetFirst("http://site.test/c.jpg"));
    refusals.Count("http://site.test/c.jpg?x=1");
    EXPECT_TRUE(refusals.GetFirst("http://SITE.test/d.jpg"));
    // Another port or scheme is another server.
    EXPECT_FALSE(refusals.GetFirst("http://site.test:8080/d.jpg"));
    EXPECT_FALSE(refusals.GetFirst("https://site.test/d.jpg"));
    EXPECT_FALSE(refusals.GetFirst("http://other.test/d.jpg"));
}

} // namespace
