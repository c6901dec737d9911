// The link scanner's base resolves in UTF-8 what PathUtil::GetAbsolutePath resolves in wide
// text: each case is checked against it, so the two cannot drift apart.
#include "downloader/engine/linkbase.h"

#include <gtest/gtest.h>

#include "downloader/util/pathutil.h"
#include "downloader/util/textconv.h"

namespace {

std::string Resolved(const char* base, const char* link)
{
    std::string out;
    LinkBase(wxString::FromUTF8(base)).Resolve(link, &out);
    return out;
}

std::string ResolvedByPathUtil(const char* base, const char* link)
{
    return Utf8Of(PathUtil::GetAbsolutePath(wxString::FromUTF8(base), wxString::FromUTF8(link)));
}

TEST(LinkBase, ResolvesAsGetAbsolutePath)
{
    const char* const bases[] = {
        "http://site.test/dir/page.html?x=1",
        "https://site.test/a/b/c/",
        "http://site.test",           // a bare host keeps its name
        "http://site.test/v1.2/page", // a full stop before the last slash: the segment goes
        "http://site.test/p?u=a/b.c", // the query's slashes do not count
        "http://site.test:8080/d/p.html",
        "http://s\xC3\xAFte.test/d\xC3\xA9j\xC3\xA0/p.html",
        "ftp://site.test/d/p.html", // no http base: nothing resolves
        "HTTP://SITE.TEST/d/p.html",
        "http:/",
    };
    const char* const links[] = {
        "a.jpg",
        "img/a.jpg",
        "./a.jpg",
        ".htaccess",
        "../a.jpg",
        "../../../../a.jpg",
        "./../a.jpg",
        "../x/../a.jpg",
        "/root.jpg",
        "//cdn.test/a.jpg",
        "//",
        "#top",
        "?p=2",
        "http://other.test/a.jpg",
        "HTTPS://Other.test/a.jpg",
        "http://",
        "https:/x",
        "mailto:a@b.test",
        "JavaScript:void(0)",
        "data:image/png;base64,AA",
        "a:b",
        "./a:b",
        "\xC3\xBC.jpg",
        "%20a.jpg",
        "",
        ".",
        "..",
        "../",
        "./",
    };
    for (const char* base : bases) {
        for (const char* link : links) {
            SCOPED_TRACE(std::string(base) + " + " + link);
            EXPECT_EQ(Resolved(base, link), ResolvedByPathUtil(base, link));
        }
    }
}

TEST(LinkBase, AppendsToWhatIsThere)
{
    const LinkBase base(wxS("http://site.test/dir/page.html"));
    std::string out = "kept|";
    base.Resolve("a.jpg", &out);
    base.Resolve("#only-a-fragment", &out);
    EXPECT_EQ(out, "kept|http://site.test/dir/a.jpg");
}

} // namespace
