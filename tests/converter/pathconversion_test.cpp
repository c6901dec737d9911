#include "converter/pathconversion.h"

#include <gtest/gtest.h>

namespace {

const wxString kRoot = "/data/saved";

struct ConversionCase
{
    const char* what;
    int depth;
    const char* tail;
    const char* converted;
};

const ConversionCase kCases[] = {
    {"no limit: every mark is a folder", -1, "host/a%2Fb%5cc.html", "host/a/b/c.html"},
    {"marks past the depth fold into the name", 1, "host/a%2Fb%5cc.html", "host/a%5cb%5cc.html"},
    {"depth 0 folds real folders", 0, "host/dir/page.html", "host%5cdir%5cpage.html"},
    {"depth 2 keeps two folders", 2, "host/dir/sub/page.html", "host/dir/sub%5cpage.html"},
    {"other escapes stay", 3, "host/a%2Fb%2520c.html", "host/a/b%2520c.html"},
    {"escapes in any case become folders", -1, "a%2Fb%2fc%5Cd%5ce", "a/b/c/d/e"},
    {"escapes in any case fold to lower case", 0, "a%2Fb%2fc%5Cd%5ce", "a%5cb%5cc%5cd%5ce"},
    {"%2 at the end is text", -1, "dir/name%2", "dir/name%2"},
    {"%5 at the end is text", -1, "name%5", "name%5"},
    {"a % is read once", -1, "a%%2fb%2%5cc%", "a%/b%2/c%"},
    {"%20 and %25 stay", -1, "a%20b%25c%2e", "a%20b%25c%2e"},
    {"hidden names are names", -1, ".git%2f.keep", ".git/.keep"},
    {"dot components are dropped", -1, "a%2f.%2fb%2f..%2fc", "a/b/c"},
    {"dot-dot cannot climb out", -1, "sub/%2f..%2f..%2f..%2fetc%2fpasswd", "sub//etc/passwd"},
    {"dot-dot within the depth is dropped", 2, "a%2f..%2fb%2fc", "a/b%5cc"},
    {"folded dots are text", 0, "..%2fx", "..%5cx"},
    {"a dot-dot name in the last level", -1, "x%2f..", "x"},
};

TEST(ConvertFolderPath, ConvertsTheTailBelowTheRoot)
{
    for (const ConversionCase& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(kRoot + "/" + c.converted,
                  ConvertFolderPath(kRoot, c.depth, kRoot + "/" + c.tail));
    }
}

TEST(ConvertFolderPath, RootEndingInASeparatorCutsExactlyOneMore)
{
    // The walk puts a second "/" after such a root; the tail starts after it.
    EXPECT_EQ("/data/saved//host/x.html",
              ConvertFolderPath("/data/saved/", -1, "/data/saved//host%2Fx.html"));
    EXPECT_EQ("/data/saved//host%5cx.html",
              ConvertFolderPath("/data/saved/", 0, "/data/saved//host/x.html"));
}

TEST(ConvertFolderPath, CountsWideCharacters)
{
    // Non-ASCII names are characters, not bytes: the escape after them is still found.
    EXPECT_EQ(kRoot + L"/\u65e5\u672c/\u8a9e.txt",
              ConvertFolderPath(kRoot, -1, kRoot + L"/\u65e5\u672c%2F\u8a9e.txt"));
}

} // namespace
