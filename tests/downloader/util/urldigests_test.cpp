#include "downloader/util/urldigests.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string UrlNumber(int i)
{
    return "http://site.test/dir/page" + std::to_string(i) + ".html";
}

// Enough URLs to grow the table several times: every one is known afterwards, and URLs never
// inserted are not (the probing must stop at the first free slot).
TEST(UrlDigestsTest, KnowsEveryUrlInsertedThroughGrowth)
{
    constexpr int kUrls = 20000;
    UrlDigests set;
    for (int i = 0; i < kUrls; ++i)
        ASSERT_TRUE(set.Insert(UrlNumber(i))) << i;
    for (int i = 0; i < kUrls; ++i)
        ASSERT_FALSE(set.Insert(UrlNumber(i))) << i;
    for (int i = kUrls; i < 2 * kUrls; ++i)
        ASSERT_TRUE(set.Insert(UrlNumber(i))) << i;
}

TEST(UrlDigestsTest, TellsUrlsApartByEveryByte)
{
    UrlDigests set;
    EXPECT_TRUE(set.Insert(""));
    EXPECT_TRUE(set.Insert("http://h/a"));
    EXPECT_TRUE(set.Insert("http://h/A"));
    EXPECT_TRUE(set.Insert("http://h/a "));
    EXPECT_TRUE(set.Insert(std::string("http://h/a\0b", 12)));
    EXPECT_FALSE(set.Insert(""));
    EXPECT_FALSE(set.Insert("http://h/a"));
}

} // namespace
