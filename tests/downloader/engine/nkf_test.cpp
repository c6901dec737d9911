#include "downloader/engine/nkf.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

constexpr char kGuard = '\x5A';
constexpr size_t kGuardBytes = 16;

struct Result
{
    std::string text;
    bool complete;
};

// Converts `in` into a buffer of outSize bytes followed by guard bytes, and checks that the
// guard is untouched and the reported size fits.
Result Convert(const std::string& in, size_t outSize)
{
    std::vector<char> out(outSize + kGuardBytes, kGuard);
    unsigned long written = 12345;
    const bool complete = NkfConvertSafe(out.data(), outSize, &written, in.data(), in.size());
    EXPECT_LE(written, outSize);
    for (size_t i = outSize; i < out.size(); ++i)
        EXPECT_EQ(kGuard, out[i]) << "written past the buffer at " << i;
    return Result{std::string(out.data(), std::min<size_t>(written, outSize)), complete};
}

// As the page reader calls it: room for twice the input.
std::string ConvertPage(const std::string& in)
{
    return Convert(in, 2 * in.size()).text;
}

TEST(NkfTest, OnlyTheUtf8OutputOptionIsUnderstood)
{
    EXPECT_TRUE(SetNkfOption("-w"));
    EXPECT_FALSE(SetNkfOption("-s"));
    EXPECT_FALSE(SetNkfOption(nullptr));
}

TEST(NkfTest, AsciiPassesThroughUnchanged)
{
    const std::string page("<a href=\"x.html\">\tX</a>\r\n\x01\x7f", 25);
    const std::string withNul = page + std::string(1, '\0');
    EXPECT_EQ(page, ConvertPage(page));
    EXPECT_EQ(withNul, ConvertPage(withNul));
}

// Each page names its encoding only through a mark or a declaration, or not at all.
TEST(NkfTest, PagesComeBackAsUtf8)
{
    struct Case
    {
        const char* name;
        std::string in;
        std::string expected;
    } cases[] = {
        {"UTF-8", "<p>\xE3\x81\x82\xE3\x81\x84</p>", "<p>\xE3\x81\x82\xE3\x81\x84</p>"},
        {"UTF-8 with a mark", "\xEF\xBB\xBF<p>\xC3\xA9</p>", "<p>\xC3\xA9</p>"},
        {"UTF-16LE with a mark", std::string("\xFF\xFE<\0p\0>\0\x42\x30", 10), "<p>\xE3\x81\x82"},
        {"UTF-16BE with a mark", std::string("\xFE\xFF\0<\0p\0>\x30\x42", 10), "<p>\xE3\x81\x82"},
        // Short pages on which detection alone guesses a Western encoding.
        {"declared Shift_JIS", "<meta charset=shift_jis><p>\x82\xA0\x82\xA2</p>",
         "<meta charset=shift_jis><p>\xE3\x81\x82\xE3\x81\x84</p>"},
        {"declared through http-equiv",
         "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=EUC-JP\">\xA4\xA2",
         "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=EUC-JP\">"
         "\xE3\x81\x82"},
        {"declared in the XML declaration",
         "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\x82\xA0",
         "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\xE3\x81\x82"},
        // Windows characters that plain Shift_JIS lacks: circled one, fullwidth tilde.
        {"Shift_JIS with Windows characters", "<meta charset='Shift_JIS'>\x87\x40\x81\x60",
         "<meta charset='Shift_JIS'>\xE2\x91\xA0\xEF\xBD\x9E"},
        {"Western 8-bit", "<p>caf\xE9 na\xEFve</p>", "<p>caf\xC3\xA9 na\xC3\xAFve</p>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, ConvertPage(c.in));
    }
}

// Sparse Japanese in much ASCII text, with no declaration: the markup must not outweigh it.
TEST(NkfTest, FewJapaneseWordsInAMostlyAsciiPageAreDetected)
{
    struct Case
    {
        const char* name;
        std::string word; // 項目
    } cases[] = {
        {"Shift_JIS", "\x8D\x80\x96\xDA"},
        {"EUC-JP", "\xB9\xE0\xCC\xDC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string page, expected;
        for (int i = 0; i < 100; ++i) {
            const std::string line = "<p><a href=\"/items/" + std::to_string(i) + ".html\">";
            const std::string rest =
                "</a> Lorem ipsum dolor sit amet, consectetur adipiscing.</p>\n";
            page += line + c.word + rest;
            expected += line + "\xE9\xA0\x85\xE7\x9B\xAE" + rest;
        }
        EXPECT_EQ(expected, ConvertPage(page));
    }
}

TEST(NkfTest, InvalidBytesAreReplacedAndTheRestIsConverted)
{
    struct Case
    {
        const char* name;
        std::string in;
        std::string expected;
    } cases[] = {
        {"UTF-8 mark, stray bytes",
         "\xEF\xBB\xBF"
         "a\xFF\xC3"
         "b\xC3\xA9",
         "a\xEF\xBF\xBD\xEF\xBF\xBD"
         "b\xC3\xA9"},
        {"declared UTF-8, stray byte", "<meta charset=utf-8>\x80<a href=x>",
         "<meta charset=utf-8>\xEF\xBF\xBD<a href=x>"},
        {"Shift_JIS, lead byte without its trail", "<meta charset=sjis>\x82\xA0\x82<a>",
         "<meta charset=sjis>\xE3\x81\x82\xEF\xBF\xBD<a>"},
        {"UTF-16 with an odd last byte", std::string("\xFF\xFEx\0y", 5), "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, ConvertPage(c.in));
    }
}

// The output is cut after the last character that fits whole; nothing past the buffer moves.
TEST(NkfTest, OutputThatDoesNotFitIsCutSafely)
{
    struct Case
    {
        const char* name;
        std::string in;
        size_t outSize;
        std::string expected;
    } cases[] = {
        {"ASCII", "abcdef", 4, "abcd"},
        {"UTF-8 inside a character", "ab\xE3\x81\x82", 4, "ab"},
        {"Shift_JIS growing by half", "<meta charset=sjis>\x82\xA0\x82\xA0", 24,
         "<meta charset=sjis>\xE3\x81\x82"},
        {"replacement that does not fit",
         "\xEF\xBB\xBF"
         "ab\xFF",
         4, "ab"},
        {"UTF-16 into no room", std::string("\xFF\xFEx\0", 4), 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result result = Convert(c.in, c.outSize);
        EXPECT_EQ(c.expected, result.text);
        EXPECT_FALSE(result.complete);
    }
}

TEST(NkfTest, NothingToConvertOrNowhereToWrite)
{
    char out[4] = {};
    unsigned long written = 99;
    EXPECT_TRUE(NkfConvertSafe(out, sizeof out, &written, "", 0));
    EXPECT_EQ(0u, written);
    written = 99;
    EXPECT_FALSE(NkfConvertSafe(nullptr, 4, &written, "ab", 2));
    EXPECT_EQ(0u, written);
    EXPECT_FALSE(NkfConvertSafe(out, sizeof out, nullptr, "ab", 2));
    EXPECT_FALSE(NkfConvertSafe(out, sizeof out, &written, nullptr, 2));
}

} // namespace
