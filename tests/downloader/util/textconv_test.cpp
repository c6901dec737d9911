/*
 * Checks that Utf8Of, FromUtf8 and NativePathOf match wxString's own utf8_str, FromUTF8 and
 * fn_str. The texts cover empty, ASCII, non-ASCII, beyond-BMP and embedded-NUL cases. It also
 * checks that FromUtf8 returns an empty string for invalid UTF-8, as wx does.
 */
#include "downloader/util/textconv.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Every conversion gives what wx's own gives, all-ASCII or not.
TEST(TextConvTest, ConversionsMatchWx)
{
    // The length 3 keeps the embedded NUL. The byte-counted comparisons see past it, while
    // EXPECT_STREQ on the native path stops at it.
    const wxString texts[] = {
        "",
        "http://site.test/a/b.html?q=1#top",
        wxString::FromUTF8("http://site.test/画像/猫.jpg"),
        wxString::FromUTF8("/srv/caf\xc3\xa9/\xf0\x9f\x90\x88.png"), // beyond the BMP
        wxString("a\0b", 3),
    };
    for (const wxString& text : texts) {
        SCOPED_TRACE(text.utf8_string());
        const wxScopedCharBuffer utf8 = text.utf8_str();
        EXPECT_EQ(Utf8Of(text), std::string(utf8.data(), utf8.length()));
        EXPECT_EQ(FromUtf8(utf8.data(), utf8.length()), text);
        EXPECT_STREQ(NativePathOf(text).c_str(), text.fn_str());
    }
}

TEST(TextConvTest, BytesThatAreNotUtf8GiveNothing)
{
    // Each byte string is invalid UTF-8. FromUtf8 must agree with wx and give an empty string
    // rather than a partial one.
    for (const std::string bytes : {"caf\xe9", "\xc3", "ok\xff"}) {
        SCOPED_TRACE(bytes);
        EXPECT_EQ(FromUtf8(bytes.data(), bytes.size()),
                  wxString::FromUTF8(bytes.data(), bytes.size()));
        EXPECT_TRUE(FromUtf8(bytes.data(), bytes.size()).empty());
    }
}

} // namespace
