#include "downloader/util/urldigests.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string UrlNumber(int i)
{
    return "http://site.test/dir/page" + std::to_string(i) + ".html";
}

// Enough URLs to grow the table several times: every one is found again, none twice, and
// URLs never inserted are not found (the probing must stop at the first free slot).
TEST(UrlDigestsTest, KnowsEveryUrlInsertedThroughGrowth)
{
    constexpr int kUrls = 20000;
    UrlDigests set;
    EXPECT_FALSE(set.Contains(UrlNumber(0)));
    for (int i = 0; i < kUrls; ++i)
        ASSERT_TRUE(set.Insert(UrlNumber(i))) << i;
    EXPECT_EQ(set.Size(), static_cast<std::size_t>(kUrls));
    for (int i = 0; i < kUrls; ++i) {
        ASSERT_TRUE(set.Contains(UrlNumber(i))) << i;
        ASSERT_FALSE(set.Insert(UrlNumber(i))) << i;
        ASSERT_FALSE(set.Contains(UrlNumber(kUrls + i))) << i;
    }
    EXPECT_EQ(set.Size(), static_cast<std::size_t>(kUrls));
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
    EXPECT_EQ(set.Size(), 5u);
}

} // namespace
