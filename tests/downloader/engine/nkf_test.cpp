#include "downloader/engine/nkf.h"

#include <chrono>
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
        {"UTF-16 with an odd last byte", std::string("\xFF\xFEx\0y", 5), "x\xEF\xBF\xBD"},
        // A character cut by the page's end is one that cannot be converted, as a bad one
        // before a further character is.
        {"UTF-16, high surrogate at the end", std::string("\xFE\xFF\xDA\x00", 4), "\xEF\xBF\xBD"},
        {"UTF-16, high surrogate before more", std::string("\xFE\xFF\xDA\x00\0z", 6),
         "\xEF\xBF\xBDz"},
        {"Shift_JIS, lead byte at the end", "<meta charset=sjis>\x82\xA0\x82",
         "<meta charset=sjis>\xE3\x81\x82\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, ConvertPage(c.in));
    }
}

// Pages whose UTF-8 form is many times the converter's working buffer: bad units and a shift
// state that span its refills come out as in a short page.
TEST(NkfTest, LongPagesConvertAcrossTheirWholeLength)
{
    struct Case
    {
        const char* name;
        std::string head, unit, tenthUnit,
            tail; // page: head, 20,000 units (every tenth other), tail
        std::string headOut, unitOut, tenthOut, tailOut;
    } cases[] = {
        {"Shift_JIS, a bad byte before every tenth unit", "<meta charset=sjis>", "\x82\xA0",
         "\xFF\x82\xA0", "<a>", "<meta charset=sjis>", "\xE3\x81\x82", "\xEF\xBF\xBD\xE3\x81\x82",
         "<a>"},
        {"ISO-2022-JP, one shifted run", "\x1B$B", "$\"", "$$", "\x1B(B<a>", "", "\xE3\x81\x82",
         "\xE3\x81\x84", "<a>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string page = c.head, expected = c.headOut;
        for (int i = 1; i <= 20000; ++i) {
            page += i % 10 == 0 ? c.tenthUnit : c.unit;
            expected += i % 10 == 0 ? c.tenthOut : c.unitOut;
        }
        page += c.tail;
        expected += c.tailOut;
        EXPECT_EQ(expected, NkfConvertToUtf8(page.data(), page.size()));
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

// Decodes and checks every character: no overlong form, no surrogate, nothing past U+10FFFF.
bool IsUtf8(const std::string& text)
{
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const size_t length = lead < 0x80       ? 1
                              : lead >> 5 == 6  ? 2
                              : lead >> 4 == 14 ? 3
                              : lead >> 3 == 30 ? 4
                                                : 0;
        if (length == 0 || i + length > text.size())
            return false;
        unsigned long cp = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if (next >> 6 != 2)
                return false;
            cp = cp << 6 | (next & 0x3F);
        }
        const unsigned long least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < least[length] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
            return false;
        i += length;
    }
    return true;
}

// Room enough for any page: three bytes out for every byte in.
std::string ConvertWhole(const std::string& in)
{
    const Result result = Convert(in, 3 * in.size() + 16);
    EXPECT_TRUE(result.complete);
    return result.text;
}

// Whatever a page holds or declares, what comes out is UTF-8, with U+FFFD for what cannot be
// converted, and the text after it is still there.
TEST(NkfTest, OutputIsValidUtf8WhateverThePage)
{
    const std::string japanese = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE";
    std::string pastUnicode;
    for (int i = 0; i < 20; ++i)
        pastUnicode += japanese;
    pastUnicode += "\xF4\x90\x80\x80<a href=x>";
    struct Case
    {
        const char* name;
        std::string in;
        std::string expected;
    } cases[] = {
        {"a value past U+10FFFF in a page read as UTF-8", pastUnicode,
         pastUnicode.substr(0, pastUnicode.size() - 14) +
             "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD<a href=x>"},
        // An ASCII-readable declaration cannot name a charset of wider code units.
        {"declared UCS-4", "<meta charset=ucs-4>\xE9<a href=x>",
         "<meta charset=ucs-4>\xEF\xBF\xBD<a href=x>"},
        {"declared UCS4", "<meta charset=UCS4>\xC3\xA9", "<meta charset=UCS4>\xC3\xA9"},
        {"declared ISO-10646/UCS4", "<meta charset=ISO-10646/UCS4>\xC3\xA9",
         "<meta charset=ISO-10646/UCS4>\xC3\xA9"},
        {"declared ucs-2", "<meta charset=ucs-2>\xC3\xA9", "<meta charset=ucs-2>\xC3\xA9"},
        {"declared utf16", "<meta charset=utf16>\xC3\xA9", "<meta charset=utf16>\xC3\xA9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = ConvertWhole(c.in);
        EXPECT_TRUE(IsUtf8(out));
        EXPECT_EQ(c.expected, out);
    }
}

// A surrogate without its partner is one bad code unit: the rest keeps its alignment.
TEST(NkfTest, LoneSurrogateInUtf16ReplacesOneUnit)
{
    struct Case
    {
        const char* name;
        std::string in;
    } cases[] = {
        {"LE, high surrogate", std::string("\xFF\xFE<\0\x00\xD8x\0>\0", 10)},
        {"LE, low surrogate", std::string("\xFF\xFE<\0\x00\xDCx\0>\0", 10)},
        {"BE, high surrogate", std::string("\xFE\xFF\0<\xD8\x00\0x\0>", 10)},
        {"BE, low surrogate", std::string("\xFE\xFF\0<\xDC\x00\0x\0>", 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ("<\xEF\xBF\xBDx>", ConvertWhole(c.in));
    }
}

// The declaration scan reads each byte of the page's head a bounded number of times: a head
// made of nothing but "<meta" converts at once (this bound only catches a scan gone
// quadratic, which takes minutes here).
TEST(NkfTest, DeclarationScanIsLinear)
{
    std::string page;
    while (page.size() < 64 * 1024)
        page += "<meta";
    const std::string chained = page + "charset" + "\xE9";
    page += "\xE9";
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 10; ++i) {
        EXPECT_GT(ConvertWhole(page).size(), page.size());
        EXPECT_GT(ConvertWhole(chained).size(), chained.size());
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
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

namespace {

// A page that is its own UTF-8 form is only checked, and reads as the converter reads it; any
// other page is left to the converter.
TEST(NkfTest, PagesThatAreTheirOwnUtf8FormAreOnlyChecked)
{
    const std::string japanese = "<p>\xE6\x97\xA5\xE6\x9C\xAC</p>"; // 日本 in UTF-8
    struct Case
    {
        const char* name;
        std::string page;
        bool asIs;
    } cases[] = {
        {"ASCII", "<a href=\"x.html\">x</a>", true},
        {"UTF-8 without a declaration", japanese, true},
        {"UTF-8 declared", "<meta charset=\"UTF-8\">" + japanese, true},
        {"UTF-8 after its mark", "\xEF\xBB\xBF" + japanese, true},
        {"valid UTF-8 that says it is Shift_JIS", "<meta charset=shift_jis>" + japanese, false},
        {"valid UTF-8 that says it is Latin-1", "<meta charset=iso-8859-1>" + japanese, false},
        {"Shift_JIS", "<p>\x93\xFA\x96\x7B</p>", false},
        {"bytes that are not UTF-8", "<p>\xFF\xFE\xE6\x97</p>", false},
        {"seven bits with escapes (ISO-2022-JP)", "<p>\x1B$BF|K\\\x1B(B</p>", false},
        {"UTF-16 after its mark", std::string("\xFF\xFE<\0p\0", 6), false},
        {"empty", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto asIs = NkfUtf8AsIs(c.page.data(), c.page.size());
        ASSERT_EQ(c.asIs, asIs.has_value());
        if (asIs) {
            EXPECT_EQ(NkfConvertToUtf8(c.page.data(), c.page.size()), std::string(*asIs));
        }
    }
}

} // namespace
