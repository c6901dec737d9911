// Without the header request first: a URL whose body will likely be kept is asked with one
// GET, whose headers decide as the header answer would; the crawl saves the same files with
// the same outcomes.
#include "downloader/engine/crawlharness.h"
#include "support/answers.h"
#include "support/loopback_server.h"

#include <algorithm>

namespace {

using crawltest::CrawlRun;
using crawltest::WorkDir;
using testsupport::kHtml;
using testsupport::kJpeg;
using testsupport::LoopbackServer;

void AddSite(LoopbackServer* server)
{
    server->AddRoutes({
        {"/", 200, kHtml,
         "<a href=\"shop/\">s</a><a href=\"list.php?p=2\">l</a><a href=\"about\">a</a>"
         "<img src=\"a.jpg\"><img src=\"huge.jpg\"><a href=\"notes.zip\">z</a>"
         "<img src=\"page.jpg\"><a href=\"old.jpg\">o</a>"},
        {"/shop/", 200, kHtml, "<img src=\"/b.jpg\">"},
        {"/list.php", 200, kHtml, "<img src=\"a.jpg\">"},
        {"/about", 200, kHtml, "about"},
        {"/a.jpg", 200, kJpeg, "A"},
        {"/b.jpg", 200, kJpeg, "B"},
        {"/huge.jpg", 200, kJpeg, std::string(5000, 'H')},
        {"/notes.zip", 200, {{"Content-Type", "application/zip"}}, "ZIP"},
        {"/page.jpg", 200, kHtml, "<p>a page after all</p>"},
        {"/new.jpg", 200, kJpeg, "NEW"},
    });
    server->AddRedirect("/old.jpg", "/new.jpg");
}

void ReplaceAll(std::string* text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text->find(from); at != std::string::npos;
         at = text->find(from, at + to.size()))
        text->replace(at, from.size(), to);
}

// The outcome rows without what differs between two servers and two save folders, sorted.
std::vector<std::string> ComparableOutcomes(const LoopbackServer& server, const WorkDir& dir)
{
    std::vector<std::string> rows = ReadOutcomeRows("url, final_url, outcome, reason, path");
    for (std::string& row : rows) {
        ReplaceAll(&row, dir.SaveDir(), "SAVE");
        ReplaceAll(&row, server.Url(""), "SITE");
        ReplaceAll(&row, "127.0.0.1%3A" + std::to_string(server.Port()), "HOST");
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

TEST(GetFirstCrawl, SameFilesAndOutcomesInOneRequestEach)
{
    std::map<std::string, std::string> trees[2];
    std::vector<std::string> outcomes[2];
    for (const bool headFirst : {true, false}) {
        SCOPED_TRACE(headFirst ? "header first" : "get first");
        LoopbackServer server;
        AddSite(&server);
        WorkDir dir;
        downloadThreadParam job = crawltest::Job(server.Url("/"), dir.SaveDir());
        job.headFirst = headFirst;
        job.fileSizeUpper = true;
        job.upperSize = 1000;
        CrawlRun crawl;
        ASSERT_TRUE(crawl.Run(job));
        for (const auto& file : crawltest::ReadTree(dir.SaveDir())) {
            std::string path = file.first;
            ReplaceAll(&path, "127.0.0.1%3A" + std::to_string(server.Port()), "HOST");
            trees[headFirst][path] = file.second;
        }
        outcomes[headFirst] = ComparableOutcomes(server, dir);
        if (headFirst)
            continue;
        // Pages and listed extensions in one GET, the unlisted zip by its header request; a
        // body not wanted is cut at its headers.
        for (const char* path : {"/", "/shop/", "/list.php?p=2", "/about", "/a.jpg", "/b.jpg",
                                 "/huge.jpg", "/page.jpg", "/old.jpg"})
            EXPECT_EQ(server.CountRequests("HEAD", path), 0u) << path;
        EXPECT_EQ(server.CountRequests("HEAD", "/notes.zip"), 1u);
        EXPECT_EQ(server.CountRequests("GET", "/notes.zip"), 0u);
        EXPECT_EQ(server.CountRequests("GET", "/a.jpg"), 1u);
        EXPECT_EQ(server.CountRequests("GET", "/huge.jpg"), 1u);
    }
    EXPECT_EQ(trees[false], trees[true]);
    EXPECT_EQ(outcomes[false], outcomes[true]);
    EXPECT_EQ(trees[false].size(), 3u); // a.jpg, b.jpg, new.jpg
}

} // namespace
