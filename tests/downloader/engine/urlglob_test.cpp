#include "downloader/engine/urlglob.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Expansion
{
    int result = -1;
    int count = -1;
    bool handleNull = false;
    std::vector<std::string> urls;
};

// Parses the pattern and hands out every URL, checking that the number handed out is the
// count reported and that the end stays the end.
Expansion Expand(const std::string& pattern)
{
    Expansion e;
    GlobState* glob = reinterpret_cast<GlobState*>(&e); // must be overwritten
    e.result = glob_url(&glob, pattern.c_str(), &e.count);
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
        "[a]",  // one letter, no second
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
