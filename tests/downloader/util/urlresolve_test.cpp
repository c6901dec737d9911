#include "downloader/util/pathutil.h"

#include <gtest/gtest.h>

namespace {

struct ResolveCase
{
    const char* base;
    const char* link;
    const char* expected;
};

TEST(GetAbsolutePath, ResolvesLinksAgainstTheirPage)
{
    // The query of the page is dropped when its folder is found, so "img/a.jpg" resolves under
    // "/dir/".
    const char* const page = "http://site.test/dir/page.html?x=1";
    // Traced cases: "../../../a.jpg" from "/dir/" stops at the root. "./../a.jpg" loses only its
    // leading "./", and the "../" after it is kept. A scheme counts only when it begins the link
    // with a letter, so "1a:b.jpg" and "./a:b.html" are relative. "https:x.jpg", with no "//", is
    // relative too. The intranet base keeps "page.html" as a folder, while the site.test bases
    // drop their last segment.
    const ResolveCase cases[] = {
        {page, "http://other.test/a.jpg", "http://other.test/a.jpg"},
        {page, "HTTP://Other.test/a.jpg", "HTTP://Other.test/a.jpg"},
        {page, "https://other.test/a.jpg", "https://other.test/a.jpg"},
        {page, "HTTPS://Other.test/a.jpg", "HTTPS://Other.test/a.jpg"},
        {page, "//cdn.test/a.jpg", "http://cdn.test/a.jpg"},
        {"https://site.test/d/p.html", "//cdn.test/a.jpg", "https://cdn.test/a.jpg"},
        {page, "#top", ""},
        {page, "/img/a.jpg", "http://site.test/img/a.jpg"},
        {page, "img/a.jpg", "http://site.test/dir/img/a.jpg"},
        {page, "./img/a.jpg", "http://site.test/dir/img/a.jpg"},
        {page, "../a.jpg", "http://site.test/a.jpg"},
        {page, "../../../a.jpg", "http://site.test/a.jpg"},
        {"http://site.test/a/b/c/p.html", "../../x/y.jpg", "http://site.test/a/x/y.jpg"},
        {page, "./../a.jpg", "http://site.test/dir/../a.jpg"},
        {page, "../x/../a.jpg", "http://site.test/x/../a.jpg"}, // only leading steps resolve
        {page, ".htaccess", "http://site.test/dir/.htaccess"},
        {page, "?p=2", "http://site.test/dir/?p=2"},
        {page, "http://", "http://site.test/dir/http://"},
        // another scheme makes a URL of its own; a colon elsewhere does not
        {page, "mailto:a@b.test", "mailto:a@b.test"},
        {page, "JavaScript:void(0)", "JavaScript:void(0)"},
        {page, "ftp://ftp.test/a.jpg", "ftp://ftp.test/a.jpg"},
        {page, "data:image/png;base64,AA", "data:image/png;base64,AA"},
        {page, "svn+ssh://h/x", "svn+ssh://h/x"},
        {page, "a:b.html", "a:b.html"},
        {page, "./a:b.html", "http://site.test/dir/a:b.html"},
        {page, "img/a:b.jpg", "http://site.test/dir/img/a:b.jpg"},
        {page, "1a:b.jpg", "http://site.test/dir/1a:b.jpg"},
        {page, "https:x.jpg", "http://site.test/dir/https:x.jpg"},
        {page, "page.html#top", "http://site.test/dir/page.html#top"},
        {page, "", ""},
        // the page's folder
        {"http://site.test", "a.jpg", "http://site.test/a.jpg"},
        {"http://site.test/a/", "b.jpg", "http://site.test/a/b.jpg"},
        {"http://site.test/a", "b.jpg", "http://site.test/b.jpg"},
        {"http://intranet/a/page.html", "b.jpg", "http://intranet/a/page.html/b.jpg"},
        {"https://site.test/d/p.html", "a.jpg", "https://site.test/d/a.jpg"},
        {"https://site.test/d/p.html", "/a.jpg", "https://site.test/a.jpg"},
        // bases that are refused
        {"HTTP://site.test/d/p.html", "a.jpg", ""},
        {"ftp://site.test/d/p.html", "a.jpg", ""},
        {"http:/", "a.jpg", ""},
        {"http:/x.test", "a.jpg", ""},
        {"httpx://site.test/d/p.html", "a.jpg", ""},
    };
    // The trace shows base and link joined with " + " so a failing row can be found.
    for (const ResolveCase& c : cases) {
        SCOPED_TRACE(wxString(c.base) + " + " + c.link);
        EXPECT_EQ(PathUtil::GetAbsolutePath(c.base, c.link), c.expected);
    }
}

TEST(PathCombine, JoinsWithOneSlash)
{
    // A slash is added between the parts unless the first already ends with one.
    EXPECT_EQ(PathUtil::PathCombine("/save", "h/a.jpg"), "/save/h/a.jpg");
    EXPECT_EQ(PathUtil::PathCombine("/save/", "h/a.jpg"), "/save/h/a.jpg");
    // An empty first part still gets the separator, giving an absolute path.
    EXPECT_EQ(PathUtil::PathCombine("", "a"), "/a");
    EXPECT_EQ(PathUtil::PathCombine("/save", "/a"), "/save//a"); // second part taken unchanged
}

} // namespace
