/*
 * Tests PathUtil::CheckExt, which takes a URL and a list of extensions. It accepts the URL only
 * when the text after its last dot matches a list entry, ignoring case, with no query, fragment,
 * escape or other character around it. An empty or null list accepts nothing.
 */
#include "downloader/util/pathutil.h"

#include <gtest/gtest.h>

namespace {

TEST(CheckExtTest, AcceptsOnlyAPlainListedExtension)
{
    wxArrayString list;
    list.Add("jpg");
    list.Add("mp3");
    // Each case pairs a URL with whether CheckExt accepts it. For example, "a?x=1.jpg" ends in a
    // listed extension but is refused because of its query, and "dir.old/file" is refused because
    // a slash follows its last dot.
    struct Case
    {
        const char* url;
        bool accepted;
    } cases[] = {
        {"http://h/a.jpg", true},
        {"http://h/a.JPG", true},
        {"http://h/dir/a.b.mp3", true},
        {"http://h/a.jpeg", false},
        {"http://h/a.jpg?x=1", false},
        {"http://h/a?x=1.jpg", false},
        {"http://h/a.jpg#top", false},
        {"http://h/dir.old/file", false},
        {"http://site.test/", false},
        {"http://h/a.jp%67", false},
        {"http://h/a.(jpg)", false},
        {"http://h/a.", false},
        {"jpg", true}, // no "." at all: the whole URL is read as the extension
    };
    for (const Case& c : cases) {
        // One loop checks every case, so the trace names the URL of a failing case.
        SCOPED_TRACE(c.url);
        EXPECT_EQ(c.accepted, PathUtil::CheckExt(c.url, &list));
    }
}

TEST(CheckExtTest, EmptyOrMissingListRefusesEverything)
{
    // Even a URL ending in a bare dot, which matches nothing, is refused here only because of the
    // empty list.
    const wxArrayString empty;
    EXPECT_FALSE(PathUtil::CheckExt("http://h/a.jpg", &empty));
    EXPECT_FALSE(PathUtil::CheckExt("http://h/a.", &empty));
    EXPECT_FALSE(PathUtil::CheckExt("http://h/a.jpg", nullptr));
}

} // namespace
