// The crawl's own small units: the top-page URL as the pattern expander reads it, and putting
// a file in place whole.
#include <gtest/gtest.h>

#include "downloader/engine/crawlharness.h"
#include "downloader/engine/toppageurl.h"
#include "downloader/engine/wholefile.h"

namespace {

using crawltest::ReadFile;
using crawltest::ReadTree;
using crawltest::WorkDir;
using crawltest::WriteFile;

// Each case pairs a wide-character URL with the text EncodeTopPageURL must give. ASCII passes
// unchanged, including the brackets of a pattern and a space. Every other character becomes the
// percent-encoded bytes of its UTF-8 form: two bytes for U+00FC, three for each of the two CJK
// characters, four for a character beyond the basic plane.
TEST(TopPageURL, NonAsciiIsPercentEncodedAsUtf8AndNothingIsCut)
{
    struct Case
    {
        const wchar_t* url;
        std::string encoded;
    };
    const Case cases[] = {
        {L"http://site.test/a[1-3].jpg", "http://site.test/a[1-3].jpg"},
        {L"http://site.test/\u00fc b", "http://site.test/%C3%BC b"},
        {L"http://site.test/\u65e5\u672c", "http://site.test/%E6%97%A5%E6%9C%AC"},
        {L"http://site.test/\U0001F600", "http://site.test/%F0%9F%98%80"},
        {L"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoded);
        EXPECT_EQ(EncodeTopPageURL(wxString(c.url)), c.encoded);
    }
    // The prefix is 17 characters, plus 1000 more, all ASCII, so an encoding that cuts nothing
    // returns exactly 1017 characters.
    const wxString longURL = wxS("http://site.test/") + wxString(wxS('x'), 1000);
    EXPECT_EQ(EncodeTopPageURL(longURL).size(), longURL.size());
}

TEST(TopPageURL, ExpandsPatternsAndRefusesMalformedOnes)
{
    // The expander appends to the array it is given instead of replacing it, so the entry already
    // there stays first.
    wxArrayString urls;
    urls.Add(wxS("kept"));
    // A brace list and a range multiply: {a,b} times [1-2] gives four URLs, with the braces
    // varying slowest, in the order a1, a2, b1, b2.
    EXPECT_TRUE(ExpandTopPageURL(wxS("http://s.test/{a,b}[1-2].jpg"), &urls));
    const wxString expected[] = {wxS("kept"), wxS("http://s.test/a1.jpg"),
                                 wxS("http://s.test/a2.jpg"), wxS("http://s.test/b1.jpg"),
                                 wxS("http://s.test/b2.jpg")};
    ASSERT_EQ(urls.size(), 5u);
    for (size_t i = 0; i < urls.size(); ++i)
        EXPECT_EQ(urls[i], expected[i]);

    wxArrayString none;
    // An unclosed range is refused, and nothing is added to the array.
    EXPECT_FALSE(ExpandTopPageURL(wxS("http://s.test/[1-"), &none));
    EXPECT_TRUE(none.empty());
    // A URL with no pattern still goes through the encoder, so the é arrives as the
    // percent-encoded bytes of its UTF-8 form.
    EXPECT_TRUE(ExpandTopPageURL(wxS("http://s.test/\u00e9.jpg"), &none));
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0], wxS("http://s.test/%C3%A9.jpg"));
}

// A 200000-byte source replaces a three-byte target. The call returns the bytes copied, and the
// source is left as it was. The save folder holds only the target, so no temporary file is left
// beside it.
TEST(WholeFile, CopyReplacesTheTargetAndLeavesNoSideFile)
{
    WorkDir dir;
    const std::string source = dir.Path() + "/source.tmp";
    WriteFile(source, std::string(200000, 'x'));
    WriteFile(dir.SaveDir() + "/target.jpg", "OLD");

    EXPECT_EQ(CopyFileWhole(wxString::FromUTF8(source.c_str()),
                            wxString::FromUTF8((dir.SaveDir() + "/target.jpg").c_str())),
              200000);
    const auto tree = ReadTree(dir.SaveDir());
    ASSERT_EQ(tree.size(), 1u);
    EXPECT_EQ(tree.at("target.jpg"), std::string(200000, 'x'));
    EXPECT_EQ(ReadFile(source), std::string(200000, 'x'));
}

// Every case must return -1, leave kept.jpg with its old content and add no file to the save
// folder, so a failed copy writes nothing partial.
TEST(WholeFile, FailedCopyLeavesTheTargetAsItWas)
{
    WorkDir dir;
    const std::string source = dir.Path() + "/source.tmp";
    WriteFile(source, "DATA");
    WriteFile(dir.SaveDir() + "/kept.jpg", "KEPT");
    // A folder named like a picture, for the case where the target path is an existing folder.
    mkdir((dir.SaveDir() + "/folder.jpg").c_str(), 0777);
    struct Case
    {
        const char* name;
        std::string from;
        std::string to;
    };
    const Case cases[] = {
        {"no source", dir.Path() + "/missing.tmp", dir.SaveDir() + "/kept.jpg"},
        {"no target folder", source, dir.SaveDir() + "/none/a.jpg"},
        {"target is a folder", source, dir.SaveDir() + "/folder.jpg"},
        {"target names a folder", source, dir.SaveDir() + "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            CopyFileWhole(wxString::FromUTF8(c.from.c_str()), wxString::FromUTF8(c.to.c_str())),
            -1);
        const std::map<std::string, std::string> expected = {{"kept.jpg", "KEPT"}};
        EXPECT_EQ(ReadTree(dir.SaveDir()), expected);
    }
}

// Every call here passes 3 as the third argument. A move returns the bytes moved, 5 for "MOVED",
// or -1 when it fails.
TEST(WholeFile, MoveRenamesOnOneFileSystemAndCopiesAcrossThem)
{
    WorkDir dir;
    const std::string source = dir.Path() + "/source.tmp";
    WriteFile(source, "MOVED");
    WriteFile(dir.SaveDir() + "/a.jpg", "OLD");
    EXPECT_EQ(MoveFileWhole(wxString::FromUTF8(source.c_str()),
                            wxString::FromUTF8((dir.SaveDir() + "/a.jpg").c_str()), 3),
              5);
    EXPECT_EQ(ReadFile(dir.SaveDir() + "/a.jpg"), "MOVED");
    // After a successful move the source no longer exists.
    EXPECT_EQ(access(source.c_str(), F_OK), -1);

    // A failed move leaves both sides alone.
    WriteFile(source, "STAYS");
    // The target's folder does not exist, so the move fails and the source keeps its content.
    EXPECT_EQ(MoveFileWhole(wxString::FromUTF8(source.c_str()),
                            wxString::FromUTF8((dir.SaveDir() + "/none/b.jpg").c_str()), 3),
              -1);
    EXPECT_EQ(ReadFile(source), "STAYS");

    // From another file system (a tmpfs, where there is one) the file is copied whole.
    char shm[] = "/dev/shm/tarvine-move-XXXXXX";
    const int fd = mkstemp(shm);
    if (fd < 0)
        GTEST_SKIP() << "no /dev/shm";
    close(fd);
    WriteFile(shm, "ACROSS");
    // The move across file systems returns 6, the length of "ACROSS", and removes the source, just
    // as a rename would.
    EXPECT_EQ(MoveFileWhole(wxString::FromUTF8(shm),
                            wxString::FromUTF8((dir.SaveDir() + "/c.jpg").c_str()), 3),
              6);
    EXPECT_EQ(access(shm, F_OK), -1);
    const std::map<std::string, std::string> expected = {{"a.jpg", "MOVED"}, {"c.jpg", "ACROSS"}};
    EXPECT_EQ(ReadTree(dir.SaveDir()), expected);
    // The move has already removed the file, so this unlink matters only if it did not.
    unlink(shm);
}

// MakeFolders creates every missing level and also succeeds when the folders already exist. It
// fails when a part of the path is a file or the path is empty.
TEST(WholeFile, FoldersAreMadeAndRemovalIsBounded)
{
    WorkDir dir;
    EXPECT_TRUE(MakeFolders(wxString::FromUTF8((dir.SaveDir() + "/a/b/c").c_str())));
    EXPECT_TRUE(MakeFolders(wxString::FromUTF8((dir.SaveDir() + "/a/b").c_str())));
    WriteFile(dir.SaveDir() + "/file", "F");
    EXPECT_FALSE(MakeFolders(wxString::FromUTF8((dir.SaveDir() + "/file/sub").c_str())));
    EXPECT_FALSE(MakeFolders(wxString()));

    // Removing a file that no longer exists counts as success, so the second call returns true as
    // well.
    EXPECT_TRUE(RemoveFileRetrying(wxString::FromUTF8((dir.SaveDir() + "/file").c_str()), 3));
    EXPECT_TRUE(RemoveFileRetrying(wxString::FromUTF8((dir.SaveDir() + "/file").c_str()), 3));
    // A folder cannot be removed as a file: given up after the bounded attempts.
    EXPECT_FALSE(RemoveFileRetrying(wxString::FromUTF8((dir.SaveDir() + "/a").c_str()), 3));
}

} // namespace
