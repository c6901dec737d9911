/*
 * Tests PathUtil::URL2Path, which turns an http or https URL, with the scheme matched in any case,
 * into a relative save path. It drops "." and ".." segments, even inside a query, and
 * percent-escapes a fixed set of characters, "%" included. A level count N of 0 or more keeps only
 * the first N slashes as folder separators and escapes later ones as %2F; -1 keeps all. Other
 * schemes and malformed URLs give an empty string.
 */
#include "downloader/util/pathutil.h"

#include <gtest/gtest.h>

namespace {

struct MapCase
{
    wxString url;
    int levels;
    wxString expected;
};

TEST(URL2Path, MapsUrlsToRelativePaths)
{
    const MapCase cases[] = {
        {"http://site.test/img/a b.jpg", -1, "site.test/img/a%20b.jpg"},
        {"HTTP://Host:8080/x/y.mpg", -1, "Host%3A8080/x/y.mpg"},
        {"http://h/a/b/c.jpg?s=1&t=2", -1, "h/a/b/c.jpg%3Fs%3D1%26t%3D2"},
        {"http://h/a/b/c.jpg", 0, "h%2Fa%2Fb%2Fc.jpg"},
        {"http://h/a/b/c.jpg", 1, "h/a%2Fb%2Fc.jpg"},
        {"http://h/a/b/c.jpg", 2, "h/a/b%2Fc.jpg"},
        {"http://h/a/b/c.jpg", 9, "h/a/b/c.jpg"},
        {"http://h//b/c.jpg", 2, "h//b%2Fc.jpg"}, // an empty segment uses up a level
        {"http://h/a/../../b.jpg", -1, "h/a/b.jpg"},
        {"http://h/./a/./b.jpg", -1, "h/a/b.jpg"},
        {"http://../../x.jpg", -1, "x.jpg"},
        {"http://h/a/..", -1, "h/a"},
        {"http://h/a?x=/../..", -1, "h/a%3Fx%3D"},
        {"http://h", -1, "h"},
        {"http://h/dir/", -1, "h/dir/"},
        {"http://h/dir/", 0, "h%2Fdir%2F"},
        {"http://h/a%20b#top", -1, "h/a%2520b%23top"},
        {"http://", -1, ""},
        {"https://h/a.jpg", -1, "h/a.jpg"},
        {"HTTPS://h/a/b.jpg", 1, "h/a%2Fb.jpg"},
        {"", -1, ""},
        {"ftp://h/a.jpg", -1, ""},
        {"http:/h/a.jpg", -1, ""},
        {"h/a.jpg", -1, ""},
    };
    for (const MapCase& c : cases) {
        SCOPED_TRACE(c.url + wxString::Format(" N=%d", c.levels));
        EXPECT_EQ(PathUtil::URL2Path(c.url, c.levels), c.expected);
    }
}

TEST(URL2Path, EscapesEveryTableCharacterEachTimeAndNothingElse)
{
    const wxString escaped = " !\"#$%&'()*+,:;<=>?@[\\]^`{|}";
    wxString expected;
    for (const wxUniChar c : escaped)
        expected += wxString::Format("%%%02X", static_cast<unsigned>(c.GetValue()));
    EXPECT_EQ(PathUtil::URL2Path("http://" + escaped + escaped, -1), expected + expected);

    // Control characters, DEL, unreserved ASCII and non-ASCII text pass through unchanged.
    const wxString kept =
        wxString("az09-._~\x01\x1f\x7f") + wxString::FromUTF8("\xc3\xa9\xe7\x94\xbb");
    EXPECT_EQ(PathUtil::URL2Path("http://h/" + kept, -1), "h/" + kept);

    // A NUL would end the name where the file system reads it, leaving a "..".
    EXPECT_EQ(PathUtil::URL2Path(wxString(L"http://h/a/..\0/x.jpg", 20), -1), "h/a/..%00/x.jpg");
}

} // namespace
