#include "downloader/engine/urlglob.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Expansion
{
    int result = -1;
    int count = -1;
    bool handleNull = false;
    std::vector<std::string> urls;
    GlobError error;
};

// Parses the pattern and hands out every URL, checking that the number handed out is the
// count reported and that the end stays the end. The pattern lies at the end of its own heap
// block, so that AddressSanitizer sees any read past it.
Expansion Expand(const std::string& pattern)
{
    Expansion e;
    const std::unique_ptr<char[]> exact(new char[pattern.size() + 1]);
    std::memcpy(exact.get(), pattern.c_str(), pattern.size() + 1);
    GlobState* glob = reinterpret_cast<GlobState*>(&e); // must be overwritten
    e.result = glob_url(&glob, exact.get(), &e.count, &e.error);
    e.handleNull = glob == nullptr;
    if (glob == nullptr)
        return e;
    while (char* url = glob_next_url(glob)) {
        e.urls.emplace_back(url);
        std::free(url);
        if (e.urls.size() > 2000000)
            break;
    }
    EXPECT_EQ(glob_next_url(glob), nullptr) << "the end must stay the end";
    glob_cleanup(glob);
    return e;
}

using Urls = std::vector<std::string>;

struct ExpandCase
{
    const char* pattern;
    Urls urls;
};

TEST(UrlGlob, ExpandsPatternsInOdometerOrder)
{
    const ExpandCase cases[] = {
        {"http://h/a.html", {"http://h/a.html"}},
        {"", {""}},
        {"a{1,2}b[x-y]", {"a1bx", "a1by", "a2bx", "a2by"}},
        {"[8-10]", {"8", "9", "10"}},
        {"[08-10]", {"08", "09", "10"}},
        {"[001-003]", {"001", "002", "003"}},
        {"[0-2]", {"0", "1", "2"}},
        {"[1-9:4]", {"1", "5", "9"}},
        {"[a-e:2]", {"a", "c", "e"}},
        {"[1-3:x]", {"1", "2", "3"}}, // anything but a number after ":" is step 1
        {"[a-c:x]", {"a", "b", "c"}},
        {"[1-3:0]", {"1", "2", "3"}}, // step 0 counts as 1
        {"[5-5]", {"5"}},
        {"[1-5abc]x", {"1x", "2x", "3x", "4x", "5x"}},
        {"[1-3]x]y", {"1", "2", "3"}},
        {"{a,b}x{c", {"a", "b"}}, // a broken later set drops the rest
        {"{}", {""}},
        {"{,a}", {"", "a"}},
        {"x\\{y\\}\\[z\\]", {"x{y}[z]"}},
        {"a\\,b", {"a\\,b"}},        // a backslash before a comma stays in a literal
        {"{a\\,b,c}", {"a,b", "c"}}, // but escapes the comma inside a set
        {"{a\\}b,\\{}", {"a}b", "{"}},
        {"a\\b", {"a\\b"}},
        {"end\\", {"end\\"}},
        {"gallery{1,2}/img[1-2].html",
         {"gallery1/img1.html", "gallery1/img2.html", "gallery2/img1.html", "gallery2/img2.html"}},
    };
    for (const ExpandCase& c : cases) {
        SCOPED_TRACE(c.pattern);
        const Expansion e = Expand(c.pattern);
        ASSERT_EQ(e.result, 0);
        EXPECT_EQ(e.urls, c.urls);
        EXPECT_EQ(e.count, static_cast<int>(c.urls.size()));
    }
}

// A padded number is as wide as the range's first number was written, however wide.
TEST(UrlGlob, WidePaddingIsKeptWhole)
{
    const std::string zeros(31, '0');
    const Expansion e = Expand("u[" + zeros + "1-3]v");
    ASSERT_EQ(e.result, 0);
    EXPECT_EQ(e.urls, (Urls{"u" + zeros + "1v", "u" + zeros + "2v", "u" + zeros + "3v"}));
}

TEST(UrlGlob, LetterRangeAToZGivesTwentySix)
{
    const Expansion e = Expand("[a-z]");
    ASSERT_EQ(e.result, 0);
    ASSERT_EQ(e.count, 26);
    EXPECT_EQ(e.urls.front(), "a");
    EXPECT_EQ(e.urls.back(), "z");
}

TEST(UrlGlob, RefusesMalformedPatterns)
{
    const char* const patterns[] = {
        "[a-{]", // 26 codes apart
        "[A-z]", // 57 apart
        "[z-a]",
        "[a-a]",
        "[a]", // one letter, no second
        "[t",  // cut after the first letter
        "[t-",
        "[a-c", // no closing bracket
        "[1-3",
        "[-1-3]", // neither letter nor digit
        "[.-3]",
        "[6-5]",
        "[1]",
        "[1-]",
        "[a-cx]",  // only "]" or ":" may follow the second letter
        "{a,b",    // no closing brace
        "{a{b}c}", // sets do not nest
        "{a[1-2]}",
        "{a]b}",
        "a}b", // unescaped closing brace or bracket in the first literal
        "a]b",
        "[1-99999999999999999999]",                           // a number too large to hold
        "[1-2][1-2][1-2][1-2][1-2][1-2][1-2][1-2][1-2][1-2]", // 10 ranges
    };
    for (const char* pattern : patterns) {
        SCOPED_TRACE(pattern);
        const Expansion e = Expand(pattern);
        EXPECT_EQ(e.result, 3);
        EXPECT_TRUE(e.handleNull);
        EXPECT_EQ(e.count, 1);
    }
}

// The reason and the 1-based column of the first error, as the user is told them.
TEST(UrlGlob, RefusalSaysWhyAndWhere)
{
    struct Case
    {
        const char* pattern;
        const char* message;
        std::size_t column;
    } cases[] = {
        {"http://site.test/a[1-", "bad range: a number expected", 22},
        {"http://site.test/a[1-3", "unmatched bracket", 19},
        {"http://site.test/{a,b", "unmatched brace", 18},
        {"http://127.0.0.1:9/xxxxxxxxxxxxxxxxxxxxxxx[a", "bad range: \"-\" expected", 45},
        {"[a-", "bad range: the last letter must follow the first by 1 to 25", 4},
        {"[a-z!]", "bad range: \"]\" expected", 5},
        {"[z-a]", "bad range: the last letter must follow the first by 1 to 25", 4},
        {"[9-1]", "bad range: the first number is larger than the last", 2},
        {"[1x]", "bad range: \"-\" expected", 3},
        {"x[-1-3]", "bad range: neither a letter nor a digit", 3},
        {"[1-99999999999999999999]", "bad range: number too large (at most 18 digits)", 4},
        {"a}b", "unmatched close brace", 2},
        {"a]b", "unmatched close bracket", 2},
        {"{a{b}}", "nested brace", 3},
        {"{a[1-2]}", "bracket inside a set", 3},
        {"[1-2][1-2][1-2][1-2][1-2][1-2][1-2][1-2][1-2]{a}", "too many sets and ranges (at most 9)",
         46},
        {"x{a,b}[1-1000000]", "the pattern stands for more than 1000000 URLs", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        const Expansion e = Expand(c.pattern);
        EXPECT_EQ(e.result, 3);
        EXPECT_EQ(e.error.message, c.message);
        EXPECT_EQ(e.error.column, c.column);
    }
}

TEST(UrlGlob, NineRangesAreAllowed)
{
    const Expansion e = Expand("[1-2][1-2][1-2][1-2][1-2][1-2][1-2][1-2][1-2]");
    ASSERT_EQ(e.result, 0);
    EXPECT_EQ(e.count, 512);
    EXPECT_EQ(e.urls.size(), 512u);
    EXPECT_EQ(e.urls.back(), "222222222");
}

TEST(UrlGlob, RefusesExpansionsPastTheCapOrOverflowingInt)
{
    const char* const tooLarge[] = {
        "[1-1000001]",
        "[1-1000][1-1001]",
        "[1-100000][1-100000]",                 // overflows int
        "[1-65536][1-65536][1-65536][1-65536]", // overflows 64 bits
        "x[1-2]y{a,b}[0-999999999999999]",      // a later part too large
    };
    for (const char* pattern : tooLarge) {
        SCOPED_TRACE(pattern);
        const Expansion e = Expand(pattern);
        EXPECT_EQ(e.result, 3);
        EXPECT_TRUE(e.handleNull);
        EXPECT_EQ(e.count, 1);
    }

    int count = 0;
    GlobState* glob = nullptr;
    ASSERT_EQ(glob_url(&glob, "[1-1000000]", &count), 0);
    EXPECT_EQ(count, kGlobMaxUrls);
    glob_cleanup(glob);
}

TEST(UrlGlob, PartDroppedAfterAnErrorIsNeverCounted)
{
    // The literal error at "]" drops the rest, huge range included.
    const Expansion e = Expand("[1-9]{a,b}x]y[1-99999999]");
    ASSERT_EQ(e.result, 0);
    EXPECT_EQ(e.count, 18);
    EXPECT_EQ(e.urls.front(), "1a");
    EXPECT_EQ(e.urls.back(), "9b");
}

} // namespace
