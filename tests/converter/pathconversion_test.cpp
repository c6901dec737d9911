/*
 * Checks ConvertFolderPath, which rewrites the part of a path below a root folder. Real separators
 * and %2F or %5C escapes, in either case, all count as folder marks. The first `depth` marks
 * become "/" and the rest fold into "%5c", with -1 meaning no limit. Dot and empty components that
 * would become folders are dropped without using up a level, so nothing climbs above the root. The
 * table holds one case per rule, a second test checks that converting a converted path again
 * changes nothing, and the last two cover a root ending in a separator and non-ASCII names.
 */
#include "converter/pathconversion.h"

#include <string>

#include <gtest/gtest.h>

namespace {

const wxString kRoot = "/data/saved";

// One table row: `tail` is the path below kRoot before conversion, `converted` is the expected
// result below it, and `depth` is the number of folder levels kept, with -1 for no limit.
struct ConversionCase
{
    const char* what;
    int depth;
    const char* tail;
    const char* converted;
};

// Traced at depth 2, "host/dir/sub/page.html" keeps the separators after host and dir, so the
// third one, after sub, folds into "%5c".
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
    {"dot-dot cannot climb out", -1, "sub/%2f..%2f..%2f..%2fetc%2fpasswd", "sub/etc/passwd"},
    {"a dropped dot-dot uses up no level", 2, "a%2f..%2fb%2fc", "a/b/c"},
    {"a dropped dot uses up no level", 1, ".%2fa%2fb", "a/b"},
    {"an empty component uses up no level", 2, "a%2f%2fb%2fc", "a/b/c"},
    {"a leading mark uses up no level", 1, "%2fa%2fb", "a/b"},
    {"folded dots are text", 0, "..%2fx", "..%5cx"},
    {"dots folded past the depth are text", 1, "a%2f.%2fb", "a/.%5cb"},
    // A name that ends in a level mark, or in a dot component, names a folder and no file:
    // its converted path ends in a separator.
    {"a trailing escape leaves no name", -1, "q%2f", "q/"},
    {"trailing escapes leave no name", -1, "r%2F%5c", "r/"},
    {"a trailing escape after a folder", -1, "s/t%5C", "s/t/"},
    {"a trailing escape within the depth", 1, "q%2f", "q/"},
    {"a trailing escape past the depth is text", 0, "q%2f", "q%5c"},
    {"a dot-dot name in the last level", -1, "x%2f..", "x/"},
    {"a dot name alone", -1, ".", ""},
    {"nothing but a mark", -1, "%5c", ""},
};

TEST(ConvertFolderPath, ConvertsTheTailBelowTheRoot)
{
    for (const ConversionCase& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ((kRoot + "/" + c.converted).utf8_string(),
                  ConvertFolderPath(kRoot, c.depth, kRoot + "/" + c.tail).utf8_string());
    }
}

// What a second run with the same depth finds is what the first one made: it changes nothing.
TEST(ConvertFolderPath, ASecondConversionAtTheSameDepthChangesNothing)
{
    // Each tail holds escapes, dots, empty components or trailing marks that the first pass must
    // rewrite.
    const char* const tails[] = {
        "host/a%2Fb%5cc.html",
        "a%2f.%2fb%2f..%2fc%2fd",
        "a%2f%2fb%2fc",
        "%2fa%2F.%5c.%2fb",
        "..%2f..%2fx",
        "q%2f",
        "x%2f..",
        "a/b/c/d/e%2ff%5Cg",
    };
    for (const char* tail : tails) {
        // The depths run from no limit up to 4, which is past the number of levels in the shortest
        // tails.
        for (int depth = -1; depth <= 4; ++depth) {
            SCOPED_TRACE(std::string(tail) + " at depth " + std::to_string(depth));
            const wxString once = ConvertFolderPath(kRoot, depth, kRoot + "/" + tail);
            EXPECT_EQ(once.utf8_string(), ConvertFolderPath(kRoot, depth, once).utf8_string());
        }
    }
}

TEST(ConvertFolderPath, RootEndingInASeparatorCutsExactlyOneMore)
{
    // The walk puts a second "/" after such a root; the tail starts after it.
    EXPECT_EQ("/data/saved//host/x.html",
              ConvertFolderPath("/data/saved/", -1, "/data/saved//host%2Fx.html"));
    // At depth 0 the real separator after host folds, while the doubled separator right after the
    // root is left alone.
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
