// Contents as a crawl of big files meets them: a transfer cut short carried on, one copy of
// identical bytes, a bandwidth shared by every transfer.
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>

#include "downloader/engine/crawlharness.h"
#include "downloader/engine/jobsettings.h"
#include "downloader/engine/rangesite.h"
#include "support/answers.h"
#include "support/loopback_server.h"

namespace {

using crawltest::Contains;
using crawltest::CrawlRun;
using crawltest::RangeSite;
using crawltest::WorkDir;
using testsupport::LoopbackServer;

using testsupport::kJpeg;

// Fixture giving each test a loopback server and a work directory that last for its whole body;
// cases that need their own site or folder create them inside their loop.
class BigFilesCrawl : public testing::Test
{
protected:
    std::string Url(const std::string& path) const { return server.Url(path); }
    std::string SavedPath(const std::string& name) const
    {
        return dir.SaveDir() + "/127.0.0.1%3A" + std::to_string(server.Port()) + "/" + name;
    }

    LoopbackServer server;
    WorkDir dir;
};

// Gives 0 when stat fails, which the tests read as "no such file". Two paths with the same nonzero
// inode are hard links to the same bytes.
ino_t InodeOf(const std::string& path)
{
    struct stat status = {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

// Each case runs on its own site and folder, because the RangeSite mode changes how the retry is
// answered.
TEST_F(BigFilesCrawl, ATransferCutShortIsCarriedOnFromWhereItStopped)
{
    using Ranges = RangeSite::Ranges;
    struct Case
    {
        const char* name;
        Ranges ranges;
        bool carriedOn; // the bytes kept were used
    };
    const Case cases[] = {
        {"ranges honoured", Ranges::Honoured, true},
        {"ranges ignored", Ranges::Ignored, false},
        {"the file changed", Ranges::Changed, false},
        {"416", Ranges::Refused, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorkDir caseDir;
        LoopbackServer site;
        RangeSite video(&site, c.ranges, false);
        downloadThreadParam job = crawltest::Job(site.Url("/video.mpg"), caseDir.SaveDir());
        // Two tries let the crawl send a second request after the cut.
        job.tries = 2;
        CrawlRun run;
        ASSERT_TRUE(run.Run(job));

        const std::string saved =
            caseDir.SaveDir() + "/127.0.0.1%3A" + std::to_string(site.Port()) + "/video.mpg";
        EXPECT_TRUE(crawltest::ReadFile(saved) == video.Served());
        const std::vector<std::string> asked = video.RangesAsked();
        // A cut transfer needs a first request and at least one retry, so fewer than two recorded
        // requests means no retry happened.
        ASSERT_GE(asked.size(), 2u);
        EXPECT_EQ(asked[0], " ");
        // The retry asks from where the cut left the file, on the condition of its ETag.
        EXPECT_TRUE(asked[1].rfind("bytes=", 0) == 0 && Contains(asked[1], "- \"vA\"")) << asked[1];
        // The total sent is bounded only where the kept bytes were used: it must stay under one
        // whole file plus 1 MiB.
        if (c.carriedOn) {
            EXPECT_LT(video.BytesSent(), RangeSite::kSize + (1u << 20));
        }
        // Whatever the mode, exactly one file lands in the save folder, and it holds exactly the
        // served bytes.
        EXPECT_EQ(crawltest::ReadTree(caseDir.SaveDir()).size(), 1u);
        EXPECT_EQ(run.Counters().filesSaved, 1);
        // Nothing is kept once the file is saved.
        EXPECT_TRUE(crawltest::ReadTree(caseDir.Path() + "/tarvine.tvn.parts").empty());
    }
}

// A stop keeps the bytes that arrived; the crawl carried on asks for the rest.
TEST_F(BigFilesCrawl, AStoppedTransferIsCarriedOnByTheCrawlCarriedOn)
{
    RangeSite video(&server, RangeSite::Ranges::Honoured, true);
    downloadThreadParam job = crawltest::Job(Url("/video.mpg"), dir.SaveDir());
    CrawlRun first;
    ASSERT_TRUE(first.Start(job));
    ASSERT_TRUE(video.WaitForCut());
    // The pause lets bytes already received reach the part file before the stop, so the parts
    // folder check below has something to find.
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the bytes reach the file
    first.Stop();
    ASSERT_TRUE(first.WaitGone());
    EXPECT_FALSE(crawltest::ReadTree(dir.Path() + "/tarvine.tvn.parts").empty());

    // Continue picks up the stopped crawl, and the byte bound below shows that only the rest was
    // asked for.
    job.start = downloadThreadParam::Start::Continue;
    CrawlRun second;
    ASSERT_TRUE(second.Run(job));

    EXPECT_TRUE(crawltest::ReadFile(SavedPath("video.mpg")) == video.Served());
    EXPECT_LT(video.BytesSent(), RangeSite::kSize + (1u << 20));
    EXPECT_TRUE(crawltest::ReadTree(dir.Path() + "/tarvine.tvn.parts").empty());

    // A crawl that does not carry on keeps nothing of an earlier one.
    crawltest::WriteFile(dir.Path() + "/tarvine.tvn.parts/left.part", "bytes");
    // The part file planted just above lets the fresh crawl be seen clearing the parts folder.
    job.start = downloadThreadParam::Start::Fresh;
    job.topPageURL = wxString::FromUTF8(Url("/nothing.jpg").c_str());
    CrawlRun fresh;
    ASSERT_TRUE(fresh.Run(job));
    EXPECT_TRUE(crawltest::ReadTree(dir.Path() + "/tarvine.tvn.parts").empty());
}

TEST_F(BigFilesCrawl, IdenticalBytesAreKeptLinkedOrLeftOut)
{
    // a, b and c serve the same 5000 bytes and d.jpg serves different ones, so only the first
    // three can be duplicates.
    const std::string picture(5000, 'p');
    server.AddRoutes({
        {"/index.html",
         200,
         {{"Content-Type", "text/html"}},
         "<a href=\"a.jpg\"></a><a href=\"b.jpg\"></a><a href=\"c.jpg\"></a><a "
         "href=\"d.jpg\"></a>"},
        {"/a.jpg", 200, kJpeg, picture},
        {"/b.jpg", 200, kJpeg, picture},
        {"/c.jpg", 200, kJpeg, picture},
        {"/d.jpg", 200, kJpeg, "another picture"},
    });
    using Duplicates = downloadThreadParam::Duplicates;
    struct Case
    {
        const char* name;
        Duplicates mode;
        int files;  // of the three identical ones
        int inodes; // among them
    };
    const Case cases[] = {
        {"keep", Duplicates::Keep, 3, 3},
        {"link", Duplicates::Link, 3, 1},
        {"skip", Duplicates::Skip, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorkDir caseDir;
        downloadThreadParam job = crawltest::Job(Url("/index.html"), caseDir.SaveDir());
        job.duplicates = c.mode;
        CrawlRun run;
        ASSERT_TRUE(run.Run(job));

        const std::string folder =
            caseDir.SaveDir() + "/127.0.0.1%3A" + std::to_string(server.Port()) + "/";
        // A set counts hard links once, so Link mode gives three files but a single inode.
        std::set<ino_t> inodes;
        int files = 0;
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
            // In Skip mode two of the three names are never written, and their zero inode leaves
            // them out of the count.
            if (InodeOf(folder + name) == 0)
                continue;
            ++files;
            inodes.insert(InodeOf(folder + name));
            EXPECT_EQ(crawltest::ReadFile(folder + name), picture);
        }
        EXPECT_EQ(files, c.files);
        EXPECT_EQ(static_cast<int>(inodes.size()), c.inodes);
        EXPECT_EQ(crawltest::ReadFile(folder + "d.jpg"), "another picture");
        // A content left out says which file holds its bytes.
        int leftOut = 0;
        // Fields come back joined by '|', so after "skipped|duplicate|" the rest is the detail.
        // That detail is a path whose inode must match the first inode in the set.
        for (const std::string& row : ReadOutcomeRows("outcome, reason, detail")) {
            if (row.rfind("skipped|duplicate|", 0) == 0) {
                ++leftOut;
                EXPECT_EQ(InodeOf(row.substr(std::string("skipped|duplicate|").size())),
                          *inodes.begin());
            }
        }
        // Keep and Link leave nothing out; Skip leaves out two of the three.
        EXPECT_EQ(leftOut, 3 - c.files);
        // filesSaved counts the copies of the picture that were written, plus one more saved file.
        EXPECT_EQ(run.Counters().filesSaved, 1 + c.files);
    }
}

// The digests stay in the store: a crawl carried on links to what its earlier run saved,
// unless that file was changed since.
TEST_F(BigFilesCrawl, ACrawlCarriedOnLinksToWhatItsEarlierRunSaved)
{
    const std::string picture(3000, 'q');
    // Each value gets its own site and folder. With changed true, a.jpg is rewritten between runs,
    // so b.jpg must not end up sharing its inode.
    for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "first copy changed" : "first copy as saved");
        WorkDir caseDir;
        LoopbackServer site;
        site.AddRoutes({{"/index.html",
                         200,
                         {{"Content-Type", "text/html"}},
                         "<a href=\"a.jpg\"></a><a href=\"more.html\"></a>"},
                        {"/a.jpg", 200, kJpeg, picture},
                        {"/b.jpg", 200, kJpeg, picture}});
        // The second page fails in the first run only.
        site.AddAnswersInTurn(
            "/more.html", {{"", 503, {{"Content-Type", "text/html"}}, "busy"},
                           {"", 200, {{"Content-Type", "text/html"}}, "<a href=\"b.jpg\"></a>"}});
        downloadThreadParam job = crawltest::Job(site.Url("/index.html"), caseDir.SaveDir());
        job.duplicates = downloadThreadParam::Duplicates::Link;
        // One try makes the first 503 a failure in the first run, so the 200 answer is left for
        // the second run.
        job.tries = 1;
        CrawlRun first;
        ASSERT_TRUE(first.Run(job));
        const std::string folder =
            caseDir.SaveDir() + "/127.0.0.1%3A" + std::to_string(site.Port()) + "/";
        ASSERT_EQ(crawltest::ReadFile(folder + "a.jpg"), picture);
        if (changed)
            crawltest::WriteFile(folder + "a.jpg", std::string(3000, 'x'));

        // RetryFailed fetches more.html again, which now answers 200 and links to b.jpg, the same
        // bytes as the a.jpg saved in the first run.
        job.start = downloadThreadParam::Start::RetryFailed;
        CrawlRun second;
        ASSERT_TRUE(second.Run(job));

        EXPECT_EQ(crawltest::ReadFile(folder + "b.jpg"), picture);
        EXPECT_EQ(InodeOf(folder + "a.jpg") == InodeOf(folder + "b.jpg"), !changed);
    }
}

// Packs the low sixteen bits, least significant byte first; Le16(0x1234) gives "\x34\x12". The
// char casts keep one byte each, so values should stay below 65536.
std::string Le16(unsigned value)
{
    return {static_cast<char>(value & 0xff), static_cast<char>(value >> 8)};
}

// The same two bytes, most significant first; Be16(0x1234) gives "\x12\x34".
std::string Be16(unsigned value)
{
    return {static_cast<char>(value >> 8), static_cast<char>(value & 0xff)};
}

// Three bytes, least significant first, with the third taken from bits 16 to 23 by the char cast.
std::string Le24(unsigned value)
{
    return Le16(value & 0xffff) + static_cast<char>(value >> 16);
}

// The first bytes of a picture of each kind, as its encoders write them.
std::string PngHeader(unsigned width, unsigned height)
{
    // Width and height each go in as four big-endian bytes with the upper half zero, so sizes must
    // stay below 65536.
    return std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16) + Be16(0) + Be16(width) + Be16(0) +
           Be16(height) + std::string("\x08\x06\0\0\0", 5);
}

std::string GifHeader(unsigned width, unsigned height)
{
    // Width, then height, two little-endian bytes each.
    return "GIF89a" + Le16(width) + Le16(height) + std::string("\xf7\0\0", 3);
}

// A JFIF segment and a large Exif one before the frame header, which is progressive (SOF2).
std::string JpegHeader(unsigned width, unsigned height)
{
    // The 40000-byte Exif segment puts the frame header with the size past the first 40000 bytes
    // of the body.
    const std::string exif(40000, 'e');
    return std::string("\xff\xd8\xff\xe0", 4) + Be16(16) +
           std::string("JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 14) + "\xff\xe1" +
           Be16(static_cast<unsigned>(exif.size() + 2)) + exif + "\xff\xc2" + Be16(17) + "\x08" +
           Be16(height) + Be16(width) + std::string("\x03\x01\x22\0\x02\x11\x01\x03\x11\x01", 10);
}

std::string WebpHeader(unsigned width, unsigned height)
{
    // Width and height are stored less one, in three little-endian bytes each; WebpHeader(64, 64)
    // writes 63 for both.
    return "RIFF" + Le16(0) + Le16(1) + "WEBPVP8X" + Le16(10) + Le16(0) + std::string(4, '\0') +
           Le24(width - 1) + Le24(height - 1);
}

TEST_F(BigFilesCrawl, PicturesBelowTheLeastSizeAreCutAfterTheirHeader)
{
    const std::string rest(300 * 1024, 'r');
    struct Case
    {
        const char* name;
        std::string body;
        bool kept;
    };
    // A picture is cut when either side falls short of 200: 120x400 and 640x16 are both left out,
    // while 200x200 meets the limit and is kept. notes.jpg has no picture header and is kept
    // whole.
    const Case cases[] = {
        {"small.png", PngHeader(120, 400) + rest, false},
        {"large.png", PngHeader(200, 200) + rest, true},
        {"small.gif", GifHeader(640, 16) + rest, false},
        {"large.gif", GifHeader(800, 600) + rest, true},
        {"small.jpg", JpegHeader(150, 150) + rest, false},
        {"large.jpg", JpegHeader(1024, 768) + rest, true},
        {"small.webp", WebpHeader(64, 64) + rest, false},
        {"large.webp", WebpHeader(300, 250) + rest, true},
        {"notes.jpg", "no picture at all" + rest, true},
    };
    std::string page;
    for (const Case& c : cases) {
        server.AddRoute({std::string("/") + c.name, 200, kJpeg, c.body});
        page += std::string("<img src=\"") + c.name + "\">";
    }
    server.AddRoute({"/index.html", 200, {{"Content-Type", "text/html"}}, page});
    downloadThreadParam job = crawltest::Job(Url("/index.html"), dir.SaveDir());
    // All four extensions are listed so that every picture is wanted and only its size decides.
    job.ext = "png, gif, jpg, webp";
    ASSERT_TRUE(ParsePixelSize("200x200", &job.minImageWidth, &job.minImageHeight));
    CrawlRun run;
    ASSERT_TRUE(run.Run(job));

    const std::vector<std::string> outcomes = ReadOutcomeRows("url, outcome, reason, detail");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.kept) {
            EXPECT_TRUE(crawltest::ReadFile(SavedPath(c.name)) == c.body);
            continue;
        }
        // A cut picture leaves no file behind, only a skipped row with the reason image-size and
        // the expected size message.
        EXPECT_EQ(InodeOf(SavedPath(c.name)), 0u);
        const std::string prefix = Url("/") + c.name + "|skipped|image-size|";
        const auto row = std::find_if(outcomes.begin(), outcomes.end(), [&](const std::string& r) {
            return r.rfind(prefix, 0) == 0;
        });
        ASSERT_NE(row, outcomes.end());
        EXPECT_TRUE(Contains(*row, " pixels, less than 200x200")) << *row;
    }
}

TEST_F(BigFilesCrawl, TheBandwidthIsSharedByAllTransfers)
{
    constexpr std::size_t kBytes = 160 * 1024;
    server.AddRoutes({
        {"/index.html",
         200,
         {{"Content-Type", "text/html"}},
         "<a href=\"one.mpg\"></a><a href=\"two.mpg\"></a>"},
        {"/one.mpg", 200, {{"Content-Type", "video/mpeg"}}, std::string(kBytes, '1')},
        {"/two.mpg", 200, {{"Content-Type", "video/mpeg"}}, std::string(kBytes, '2')},
    });
    downloadThreadParam job = crawltest::Job(Url("/index.html"), dir.SaveDir());
    // Two workers let both videos transfer at the same time, so the limit is checked against the
    // two of them together.
    job.threadCounts = 2;
    job.rateLimit = 100 * 1024;
    CrawlRun run;
    // The clock starts before Run and stops after it returns, so the time measured covers the
    // whole crawl.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(run.Run(job));
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    EXPECT_EQ(run.Counters().filesSaved, 2);
    EXPECT_EQ(crawltest::ReadFile(SavedPath("two.mpg")), std::string(kBytes, '2'));
    // 320 KiB at 100 KiB/s, less the bucket's tenth of a second: a lower bound only, two
    // workers each limited on their own would take half of it.
    EXPECT_GE(seconds, 3.0);
}

} // namespace
