// tarvine-crawl's command line, and its progress and summary lines.
#include <gtest/gtest.h>

#include "downloader/cli/crawloptions.h"
#include "downloader/cli/progressreport.h"
#include "downloader/engine/jobsettings.h"

namespace {

// A command line with only -d and a URL must give these job settings. The parser attaches no event
// handler and no monitor to the job.
TEST(CrawlOptions, DefaultsMatchTheWindow)
{
    CrawlOptions options;
    std::string error;
    ASSERT_EQ(ParseCrawlOptions({"-d", "out", "  http://site.test/  "}, &options, &error),
              ParseOutcome::Run);
    const downloadThreadParam& job = options.job;
    EXPECT_EQ(job.topPageURL, wxS("http://site.test/"));
    EXPECT_EQ(job.rootDir, wxS("out"));
    EXPECT_EQ(job.stackDeeps, 3);
    EXPECT_EQ(job.threadCounts, 5);
    EXPECT_TRUE(job.downThumbImage);
    EXPECT_TRUE(job.skipAnotherSite);
    EXPECT_EQ(job.ext, wxS("jpg, mpg, wmv, flv, mp3, wma"));
    EXPECT_FALSE(job.useProxy);
    EXPECT_FALSE(job.sitePermit);
    EXPECT_FALSE(job.siteProhibit);
    EXPECT_FALSE(job.fileSizeLower);
    EXPECT_FALSE(job.fileSizeUpper);
    // Without --levels, hierarchicalNum is -1. The next test shows "--levels 2" setting it to 2.
    EXPECT_EQ(job.hierarchicalNum, -1);
    EXPECT_FALSE(options.quiet);
    EXPECT_EQ(job.evtHandler, nullptr);
    EXPECT_EQ(job.monitor, nullptr);
}

TEST(CrawlOptions, EveryOptionReachesTheJob)
{
    CrawlOptions options;
    std::string error;
    // The arguments mix every form the parser takes: "--dir=" with an attached value, "-l"
    // followed by "-1" (a value that starts with a dash is still taken as the value), "-t10" with
    // the value glued to a short option, and --permit given twice in both forms.
    ASSERT_EQ(ParseCrawlOptions({"--dir=/srv/save",
                                 "-l",
                                 "-1",
                                 "-t10",
                                 "--no-images",
                                 "--any-site",
                                 "-e",
                                 "png, gif",
                                 "--proxy",
                                 "proxy.test:8080",
                                 "--permit",
                                 "a.test",
                                 "--permit=b.test",
                                 "--prohibit",
                                 "c.test",
                                 "--min-size",
                                 "100",
                                 "--max-size=2000",
                                 "--levels",
                                 "2",
                                 "-q",
                                 "http://site.test/{a,b}.html"},
                                &options, &error),
              ParseOutcome::Run)
        << error;
    const downloadThreadParam& job = options.job;
    EXPECT_EQ(job.rootDir, wxS("/srv/save"));
    // "-l -1" gives a depth of -1, which the help describes as no limit.
    EXPECT_EQ(job.stackDeeps, -1);
    EXPECT_EQ(job.threadCounts, 10);
    EXPECT_FALSE(job.downThumbImage);
    EXPECT_FALSE(job.skipAnotherSite);
    EXPECT_EQ(job.ext, wxS("png, gif"));
    EXPECT_TRUE(job.useProxy);
    // "proxy.test:8080" is split at its colon into the server name and a numeric port.
    EXPECT_EQ(job.proxyServer, wxS("proxy.test"));
    EXPECT_EQ(job.proxyPort, 8080);
    EXPECT_TRUE(job.sitePermit);
    // Each --permit appends its host followed by a newline, whether it was written as a separate
    // value or after '='. Two hosts give "a.test\nb.test\n".
    EXPECT_EQ(job.sitePermitList, wxS("a.test\nb.test\n"));
    EXPECT_TRUE(job.siteProhibit);
    EXPECT_EQ(job.siteProhibitList, wxS("c.test\n"));
    EXPECT_TRUE(job.fileSizeLower);
    EXPECT_EQ(job.lowerSize, 100);
    EXPECT_TRUE(job.fileSizeUpper);
    EXPECT_EQ(job.upperSize, 2000);
    EXPECT_EQ(job.hierarchicalNum, 2);
    EXPECT_TRUE(options.quiet);
    // The braces are kept as written, so the URL pattern is stored unexpanded.
    EXPECT_EQ(job.topPageURL, wxS("http://site.test/{a,b}.html"));
}

TEST(CrawlOptions, ConnectionOptionsReachTheJob)
{
    // Each case holds the arguments under test and the job fields they must produce. The empty
    // first case pins the defaults: three tries, no wait, robots not obeyed, certificates checked,
    // no user agent, and no extra headers.
    struct Case
    {
        std::vector<std::string> args;
        int tries;
        double wait;
        bool robots;
        bool checkCertificate;
        const char* agent;
        std::vector<const char*> headers;
    };
    // Both the separate-value form and the '=' form are covered. ".25" shows that a wait with no
    // leading digit is accepted. The user agent may hold spaces and parentheses, and a header
    // value may contain further colons and is kept whole.
    const Case cases[] = {
        {{}, 3, 0, false, true, "", {}},
        {{"--tries", "1", "--wait", "0.5"}, 1, 0.5, false, true, "", {}},
        {{"--tries=7", "--wait=2"}, 7, 2, false, true, "", {}},
        {{"--wait", ".25", "--robots"}, 3, 0.25, true, true, "", {}},
        {{"--no-check-certificate", "--user-agent", "Bot/1 (x)"},
         3,
         0,
         false,
         false,
         "Bot/1 (x)",
         {}},
        {{"--header", "X-A: 1", "--header=Authorization: Bearer t:k"},
         3,
         0,
         false,
         true,
         "",
         {"X-A: 1", "Authorization: Bearer t:k"}},
    };
    for (const Case& c : cases) {
        // Every case is placed between "-d out" and the URL, so the options under test sit in the
        // middle of the line.
        std::vector<std::string> args = {"-d", "out"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back("http://a.test/");
        std::string shown;
        for (const std::string& arg : c.args)
            shown += arg + " ";
        // The trace shows the case's arguments joined by spaces, so a failure names its case. The
        // default case traces as an empty string.
        SCOPED_TRACE(shown);
        CrawlOptions options;
        std::string error;
        ASSERT_EQ(ParseCrawlOptions(args, &options, &error), ParseOutcome::Run) << error;
        const downloadThreadParam& job = options.job;
        EXPECT_EQ(job.tries, c.tries);
        // The wait is compared as a double. The values 0.5 and 0.25 are exact in binary, so they
        // compare equal.
        EXPECT_DOUBLE_EQ(job.waitSeconds, c.wait);
        EXPECT_EQ(job.obeyRobots, c.robots);
        EXPECT_EQ(job.checkCertificate, c.checkCertificate);
        EXPECT_EQ(job.userAgent, wxString::FromUTF8(c.agent));
        // The sizes are asserted first so that the loop never indexes past job.headers. The
        // headers must keep the order in which they were given.
        ASSERT_EQ(job.headers.size(), c.headers.size());
        for (std::size_t i = 0; i < c.headers.size(); ++i)
            EXPECT_EQ(job.headers[i], wxString::FromUTF8(c.headers[i]));
    }
}

// The rate, what becomes of identical contents and the least picture size, in every form they
// are written.
TEST(CrawlOptions, BigFileOptionsReachTheJob)
{
    using Duplicates = downloadThreadParam::Duplicates;
    // Each case gives arguments and the expected rate in bytes per second, duplicate handling and
    // least picture size. A k suffix multiplies by 1024 and an M suffix by 1024 * 1024, fractions
    // allowed: "1.5M" is 1.5 * 1048576 = 1572864 = 1536 * 1024.
    struct Case
    {
        std::vector<std::string> args;
        std::int64_t rate;
        Duplicates duplicates;
        int width;
        int height;
    };
    // When --duplicates is given twice, the last one wins ("skip" then "keep" gives Keep).
    // --min-image accepts an upper-case X, and a width of 0 as long as the height is not also 0
    // ("0x0" is refused further down).
    const Case cases[] = {
        {{}, 0, Duplicates::Keep, 0, 0},
        {{"--limit-rate", "200000"}, 200000, Duplicates::Keep, 0, 0},
        {{"--limit-rate=200k"}, 200 * 1024, Duplicates::Keep, 0, 0},
        {{"--limit-rate", "1.5M"}, 1536 * 1024, Duplicates::Keep, 0, 0},
        {{"--duplicates", "link"}, 0, Duplicates::Link, 0, 0},
        {{"--duplicates=skip", "--duplicates=keep"}, 0, Duplicates::Keep, 0, 0},
        {{"--min-image", "200x150"}, 0, Duplicates::Keep, 200, 150},
        {{"--min-image=0X64"}, 0, Duplicates::Keep, 0, 64},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"-d", "out"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back("http://a.test/");
        SCOPED_TRACE(testing::PrintToString(c.args));
        CrawlOptions options;
        std::string error;
        ASSERT_EQ(ParseCrawlOptions(args, &options, &error), ParseOutcome::Run) << error;
        EXPECT_EQ(options.job.rateLimit, c.rate);
        EXPECT_EQ(options.job.duplicates, c.duplicates);
        EXPECT_EQ(options.job.minImageWidth, c.width);
        EXPECT_EQ(options.job.minImageHeight, c.height);
    }
}

TEST(CrawlOptions, SrcsetChoiceReachesTheJob)
{
    using Srcset = downloadThreadParam::Srcset;
    // Without --srcset every candidate is taken (All), and the later of two --srcset options wins.
    const std::pair<std::vector<std::string>, Srcset> cases[] = {
        {{}, Srcset::All},
        {{"--srcset", "largest"}, Srcset::Largest},
        {{"--srcset=largest", "--srcset=all"}, Srcset::All},
    };
    for (const auto& [given, srcset] : cases) {
        std::vector<std::string> args = {"-d", "out"};
        args.insert(args.end(), given.begin(), given.end());
        args.push_back("http://a.test/");
        SCOPED_TRACE(testing::PrintToString(given));
        CrawlOptions options;
        std::string error;
        ASSERT_EQ(ParseCrawlOptions(args, &options, &error), ParseOutcome::Run) << error;
        EXPECT_EQ(options.job.srcset, srcset);
    }
}

// When a header is refused, the error message must not contain its value, so a value that carries
// a credential is never echoed.
TEST(CrawlOptions, HeaderValuesAreNeverQuoted)
{
    CrawlOptions options;
    std::string error;
    EXPECT_EQ(ParseCrawlOptions({"-d", "out", "--header", "Bad Name: s3cret", "http://a.test/"},
                                &options, &error),
              ParseOutcome::Error);
    EXPECT_EQ(error.find("s3cret"), std::string::npos) << error;
    // The second case refuses a header whose name holds a byte that is not valid UTF-8. Its value
    // must stay out of the message too.
    EXPECT_EQ(ParseCrawlOptions({"-d", "out", "--header=\xff: s3cret", "http://a.test/"}, &options,
                                &error),
              ParseOutcome::Error);
    EXPECT_EQ(error.find("s3cret"), std::string::npos) << error;
}

TEST(CrawlOptions, PicturesFromOtherSourcesAndFarServers)
{
    CrawlOptions options;
    std::string error;
    // "-t 64" is accepted, and "--threads=65" is refused below, so 64 is the highest thread count.
    ASSERT_EQ(ParseCrawlOptions({"-d", "out", "-t", "64", "--any-host-contents", "--sitemaps",
                                 "--get-first", "http://site.test/"},
                                &options, &error),
              ParseOutcome::Run)
        << error;
    EXPECT_EQ(options.job.threadCounts, 64);
    EXPECT_TRUE(options.job.anyHostContents);
    EXPECT_TRUE(options.job.readSitemaps);
    // --get-first turns headFirst off; a plain command line leaves it on.
    EXPECT_FALSE(options.job.headFirst);
    // The same options object is parsed again with no flags, and the flags return to their
    // defaults. This shows the parse does not carry values over from the earlier call.
    ASSERT_EQ(ParseCrawlOptions({"-d", "out", "http://site.test/"}, &options, &error),
              ParseOutcome::Run);
    EXPECT_FALSE(options.job.anyHostContents);
    EXPECT_FALSE(options.job.readSitemaps);
    EXPECT_TRUE(options.job.headFirst);
}

TEST(CrawlOptions, BadUsageIsRefusedWithAReason)
{
    struct Case
    {
        std::vector<std::string> args;
        std::string reasonPart;
    };
    // Each case must be refused with a message containing reasonPart. Together they mark the edges
    // of the accepted values: threads 1 to 64, depth -1 or more, a proxy port within 65535, a rate
    // of at least one byte, a wait that is a plain decimal and not too large, a header name with
    // no space, and --srcset values compared case-sensitively. A value-taking option written last,
    // after the URL, is refused with "needs a value".
    const Case cases[] = {
        {{"http://site.test/"}, "save directory"},
        {{"-d", "out"}, "URL is missing"},
        {{"-d", "out", "http://a.test/", "http://b.test/"}, "only one URL"},
        {{"-d", "out", "-t", "0", "http://a.test/"}, "-t"},
        {{"-d", "out", "--threads=65", "http://a.test/"}, "--threads"},
        {{"-d", "out", "-l", "-2", "http://a.test/"}, "-l"},
        {{"-d", "out", "--depth", "3x", "http://a.test/"}, "--depth"},
        {{"-d", "out", "--min-size", "-1", "http://a.test/"}, "--min-size"},
        {{"-d", "out", "--proxy", "proxy.test", "http://a.test/"}, "--proxy"},
        {{"-d", "out", "--proxy", "proxy.test:70000", "http://a.test/"}, "--proxy"},
        {{"-d", "out", "--bogus", "http://a.test/"}, "--bogus"},
        {{"-d", "out", "--quiet=yes", "http://a.test/"}, "--quiet=yes"},
        {{"-d", "out", "http://a.test/", "-e"}, "needs a value"},
        {{"-d", "", "http://a.test/"}, "-d"},
        {{"-d", "out", "   "}, "invalid URL"},
        {{"-d", "out", "http://a.test/\xff"}, "invalid URL"},
        {{"-d", "out", "--tries", "0", "http://a.test/"}, "--tries"},
        {{"-d", "out", "--tries", "two", "http://a.test/"}, "--tries"},
        {{"-d", "out", "--wait", "-1", "http://a.test/"}, "--wait"},
        {{"-d", "out", "--wait", "soon", "http://a.test/"}, "--wait"},
        {{"-d", "out", "--wait", "1e3", "http://a.test/"}, "--wait"},
        {{"-d", "out", "--wait", ".", "http://a.test/"}, "--wait"},
        {{"-d", "out", "--wait", "99999", "http://a.test/"}, "the wait must be"},
        {{"-d", "out", "--continue", "--retry-failed", "http://a.test/"}, "exclude each other"},
        {{"-d", "out", "--header", "NoColon", "http://a.test/"}, "no colon"},
        {{"-d", "out", "--header", "Bad Name: v", "http://a.test/"}, "is not valid"},
        {{"-d", "out", "--load-cookies", "/nonexistent.txt", "http://a.test/"},
         "/nonexistent.txt: cannot be read"},
        {{"-d", "out", "--ca-certificate", "/nonexistent.pem", "http://a.test/"},
         "/nonexistent.pem: cannot be read"},
        {{"-d", "out", "--limit-rate", "0", "http://a.test/"}, "--limit-rate: '0'"},
        {{"-d", "out", "--limit-rate", "-5k", "http://a.test/"}, "--limit-rate: '-5k'"},
        {{"-d", "out", "--limit-rate", "10kb", "http://a.test/"}, "--limit-rate: '10kb'"},
        {{"-d", "out", "--limit-rate", "1e3", "http://a.test/"}, "--limit-rate: '1e3'"},
        {{"-d", "out", "--limit-rate", "0.4", "http://a.test/"}, "--limit-rate: '0.4'"},
        {{"-d", "out", "--duplicates", "hardlink", "http://a.test/"}, "--duplicates"},
        {{"-d", "out", "--srcset", "biggest", "http://a.test/"}, "--srcset: 'biggest'"},
        {{"-d", "out", "--srcset", "Largest", "http://a.test/"}, "--srcset: 'Largest'"},
        {{"-d", "out", "--srcset=", "http://a.test/"}, "--srcset: ''"},
        {{"-d", "out", "--min-image", "200", "http://a.test/"}, "--min-image: '200'"},
        {{"-d", "out", "--min-image", "0x0", "http://a.test/"}, "--min-image: '0x0'"},
        {{"-d", "out", "--min-image", "-1x5", "http://a.test/"}, "--min-image: '-1x5'"},
        {{"-d", "out", "--min-image", "20x20x", "http://a.test/"}, "--min-image: '20x20x'"},
    };
    for (const Case& c : cases) {
        // The arguments differ from case to case, so the expected reason is used to name the
        // failing case.
        SCOPED_TRACE(c.reasonPart);
        CrawlOptions options;
        std::string error;
        EXPECT_EQ(ParseCrawlOptions(c.args, &options, &error), ParseOutcome::Error);
        // Only part of the message is checked, so the wording around it may change without
        // breaking this test.
        EXPECT_NE(error.find(c.reasonPart), std::string::npos) << error;
    }
}

// A pattern the crawl would refuse is refused here, with the reason and a caret under the
// column; columns count characters, not the bytes of their UTF-8.
TEST(CrawlOptions, BadPatternIsBadUsageWithItsColumn)
{
    struct Case
    {
        const char* url;
        std::string error;
    } cases[] = {
        {"http://site.test/a[1-", "bad URL pattern at column 22: bad range: a number expected\n"
                                  "  http://site.test/a[1-\n"
                                  "                       ^"},
        {"http://site.test/{a,b", "bad URL pattern at column 18: unmatched brace\n"
                                  "  http://site.test/{a,b\n"
                                  "                   ^"},
        {"http://s.test/\xC3\xA9[1-1000001]",
         "bad URL pattern at column 16: the pattern stands for more than 1000000 URLs\n"
         "  http://s.test/\xC3\xA9[1-1000001]\n"
         "                 ^"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        CrawlOptions options;
        std::string error;
        EXPECT_EQ(ParseCrawlOptions({"-d", "out", c.url}, &options, &error), ParseOutcome::Error);
        EXPECT_EQ(error, c.error);
    }
    CrawlOptions options;
    std::string error;
    EXPECT_EQ(ParseCrawlOptions({"-d", "out", "http://s.test/[1-3]x]y"}, &options, &error),
              ParseOutcome::Run)
        << "an error after the first range drops the rest, as the crawl does";
}

TEST(CrawlOptions, HelpVersionAndEndOfOptions)
{
    CrawlOptions options;
    std::string error;
    // --help is honoured even after other options, and -h alone needs neither -d nor a URL.
    EXPECT_EQ(ParseCrawlOptions({"-d", "out", "--help"}, &options, &error), ParseOutcome::Help);
    EXPECT_EQ(ParseCrawlOptions({"-h"}, &options, &error), ParseOutcome::Help);
    EXPECT_EQ(ParseCrawlOptions({"--version"}, &options, &error), ParseOutcome::Version);
    EXPECT_EQ(CrawlVersion(), "tarvine-crawl 2.0.1");
    EXPECT_NE(CrawlUsage().find("--min-size BYTES"), std::string::npos);

    // "--" ends the options, so "-odd-url" is taken as the URL, not as an unknown option.
    ASSERT_EQ(ParseCrawlOptions({"-d", "out", "--", "-odd-url"}, &options, &error),
              ParseOutcome::Run);
    EXPECT_EQ(options.job.topPageURL, wxS("-odd-url"));
}

// The help's layout, pinned where it is least regular: names longer than the column, a flag
// and its opposite on one line, descriptions of several lines, the text after the options.
TEST(CrawlOptions, HelpKeepsItsLayout)
{
    // Each fragment starts with "\n", so it must begin a line of the help. Description
    // continuation lines are indented by 27 spaces. The fragments with long names pin the exact
    // spacing that follows them. The last fragment shows --version as the final option, followed
    // by a blank line and the text after the options.
    const std::string usage = CrawlUsage();
    for (const char* lines : {
             "\n\n  -d, --dir DIR            save directory (required)\n"
             "  -l, --depth N            crawl depth, -1 = no limit (default 3)\n",
             "\n      --images | --no-images   follow image sources too (default on): <img>,\n"
             "                           srcset, <video> and the like, og:image and "
             "twitter:image,\n",
             "\n      --same-site | --any-site skip other sites (default on)\n",
             "\n      --duplicates keep|link|skip  a content whose bytes were saved already:\n"
             "                           kept (default), a hard link to the first, or left out\n"
             "      --srcset all|largest  of each srcset (img, source, data-srcset, a preload's\n",
             "\n      --header \"Name: value\"  extra request header line, repeatable\n"
             "      --load-cookies FILE  preload cookies from a Netscape cookies.txt\n",
             "\n      --version            show the version\n\nLinks of other schemes",
         }) {
        EXPECT_NE(usage.find(lines), std::string::npos) << lines;
    }
}

// The store keeps a crawl's settings under the names of the options that give them, so that
// a notice of settings that differ names what to type.
TEST(CrawlOptions, StoredSettingsAreNamedAsTheirOptions)
{
    const std::string usage = CrawlUsage();
    // The names come from the settings of a default-constructed job. Each must appear in the help
    // as "--name " with a trailing space, so a name that is only the start of a longer option does
    // not match.
    for (const auto& setting : SettingsOf(downloadThreadParam())) {
        if (setting.first == "url" || setting.first == "check-certificate")
            continue; // the URL itself, and what --no-check-certificate turns off
        EXPECT_NE(usage.find("--" + setting.first + " "), std::string::npos) << setting.first;
    }
}

TEST(ProgressLines, ShowTheCountersAndFitTheTerminal)
{
    CrawlCounters counters;
    counters.level = 2;
    counters.pagesParsed = 10;
    counters.filesSaved = 7;
    counters.skipped = 3;
    counters.failed = 1;
    counters.retried = 2;
    counters.bytesSaved = 4096;
    counters.bytesReceived = 3 << 20;
    // The summary form prints plain byte counts: 3 << 20 appears as 3145728.
    EXPECT_EQ(FormatCounters(counters), "level 2, 10 pages parsed, 7 files saved, 3 skipped, "
                                        "1 failed, 2 retried, 4096 bytes, 3145728 bytes received");
    // The live line scales the same bytes: 4096 becomes "4.0 KiB", 3 << 20 becomes "3.0 MiB", and
    // the rate of 1536 bytes per second becomes "1.5 KiB/s".
    const std::string live = "level 2 | pages 10 | saved 7 | skipped 3 | failed 1 | retried 2 | "
                             "4.0 KiB | in 3.0 MiB, 1.5 KiB/s | ";
    const double rate = 1536;
    // A width of 0 means no limit, so the whole URL follows the counters.
    EXPECT_EQ(FormatLiveLine(counters, rate, {}, "http://site.test/a.jpg", 0),
              live + "http://site.test/a.jpg");
    // On a narrow terminal the end of the URL is kept, never cut inside a UTF-8 sequence, and
    // the last column stays free.
    EXPECT_EQ(FormatLiveLine(counters, rate, {}, "http://site.test/dir/\xC3\xBC\xC3\xBC.jpg",
                             live.size() + 10),
              live + "...\xC3\xBC.jpg");
    // Two columns beyond the counters leave no room even for "...", so the URL is left out and the
    // line ends with the separator.
    EXPECT_EQ(FormatLiveLine(counters, rate, {}, "http://site.test/a.jpg", live.size() + 2), live);

    // 1.25 seconds is shown with one decimal, as "1.2 s".
    const std::string summary = FormatSummary(counters, SummaryEnd::Completed, 1.25);
    EXPECT_EQ(summary, "Download Completed.\n7 files saved (4096 bytes), 10 pages parsed, "
                       "3 skipped, 1 failed, 2 retried, deepest level 2, 1.2 s\n");
    // rfind with position 0 checks only that the summary starts with the heading for a canceled
    // run.
    EXPECT_EQ(FormatSummary(counters, SummaryEnd::Canceled, 0).rfind("Download Canceled.\n", 0),
              0u);
}

// While big transfers run, the line shows the first one's file, bytes, total and rate, and how
// many more run, before the current URL; a narrow terminal cuts the name at its front, and
// leaves out a transfer whose numbers do not fit.
TEST(ProgressLines, ShowTheFirstBigTransferAndHowManyMoreRun)
{
    const CrawlCounters counters;
    // Zero counters, no URL and no width limit give the prefix that every case below begins with.
    const std::string counted = FormatLiveLine(counters, 0, {}, "", 0);
    BigTransfer video;
    video.url = "http://site.test/v/video.mp4";
    // 512 MiB received of a 2 GiB total at 3.4 MiB/s: these are the numbers in videoNumbers.
    video.received = std::int64_t{512} << 20;
    video.total = std::int64_t{2} << 30;
    video.bytesPerSecond = 3.4 * (1 << 20);
    BigTransfer undeclared;
    undeclared.url = "http://site.test/get.php?id=5/6";
    // 3 << 19 is 1572864 bytes, shown as "1.5 MiB". With no total, only the received bytes and a 0
    // B/s rate appear.
    undeclared.received = 3 << 19;
    const std::string videoNumbers = " 512.0 MiB of 2.0 GiB, 3.4 MiB/s";
    const struct
    {
        const char* name;
        std::vector<BigTransfer> transfers;
        std::size_t width; // beyond the counters' part
        std::string expected;
    } cases[] = {
        {"one with its total", {video}, 0, " | video.mp4" + videoNumbers + " | http://x.test/a"},
        {"no total, and more running",
         {undeclared, video, video},
         0,
         " | get.php?id=5/6 1.5 MiB, 0 B/s (+2 more) | http://x.test/a"},
        {"the name cut",
         {video},
         3 + 8 + videoNumbers.size() + 1,
         " | ...o.mp4" + videoNumbers + " | "},
        {"no room for the numbers", {video}, 10, " | ...t/a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A case width of 0 stays 0, meaning no limit; otherwise it is counted on top of the
        // shared prefix.
        const std::size_t width = c.width == 0 ? 0 : counted.size() + c.width;
        EXPECT_EQ(FormatLiveLine(counters, 0, c.transfers, "http://x.test/a", width),
                  counted + c.expected);
    }
}

} // namespace
