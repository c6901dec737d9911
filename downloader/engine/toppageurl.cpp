/*
 * Turns the top-page URL into the 7-bit pattern the glob expander reads, writing each character
 * above 127 as percent-encoded UTF-8, then expands or checks that pattern. ExpandTopPageURL pulls
 * glob_next_url up to the count glob_url reports, freeing each URL. CheckTopPageURL parses only,
 * and CharacterColumn maps a byte column in the encoded pattern back to a character of the wide
 * text.
 */
#include "downloader/engine/toppageurl.h"

#include <cstdlib>

#include "downloader/engine/urlglob.h"

namespace {

// URLs expanded between two questions whether to stop.
constexpr int kStopCheckInterval = 4096;

void AppendPercentByte(std::string* out, unsigned long byte)
{
    static const char hex[] = "0123456789ABCDEF";
    *out += '%';
    *out += hex[(byte >> 4) & 0xF];
    *out += hex[byte & 0xF];
}

void AppendEncodedCodePoint(std::string* out, unsigned long cp)
{
    // Only code points of 0x80 and up arrive here; the final continuation byte below serves every
    // length, so U+00E9 gives %C3 then %A9.
    if (cp < 0x800) {
        AppendPercentByte(out, 0xC0 | (cp >> 6));
    } else if (cp < 0x10000) {
        AppendPercentByte(out, 0xE0 | (cp >> 12));
        AppendPercentByte(out, 0x80 | ((cp >> 6) & 0x3F));
    } else {
        AppendPercentByte(out, 0xF0 | ((cp >> 18) & 0x07));
        AppendPercentByte(out, 0x80 | ((cp >> 12) & 0x3F));
        AppendPercentByte(out, 0x80 | ((cp >> 6) & 0x3F));
    }
    AppendPercentByte(out, 0x80 | (cp & 0x3F));
}

// How many bytes a character takes in the encoded top-page URL.
std::size_t EncodedLength(unsigned long cp)
{
    if (cp < 0x80)
        return 1;
    const std::size_t utf8Bytes = cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
    // Each UTF-8 byte becomes "%" and two hex digits, so é takes 6.
    return 3 * utf8Bytes;
}

// The 1-based column of the character of `text` that holds the encoded byte at `column`; past
// the end, the column just after the last character.
std::size_t CharacterColumn(const wxString& text, std::size_t column)
{
    std::size_t bytes = 0;
    std::size_t characters = 0;
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it) {
        ++characters;
        bytes += EncodedLength(static_cast<unsigned long>((*it).GetValue()));
        // For "é/", an error at byte column 4 lies inside é's six bytes, giving column 1.
        if (bytes >= column)
            return characters;
    }
    return characters + 1;
}

} // namespace

std::string EncodeTopPageURL(const wxString& topPageURL)
{
    std::string out;
    out.reserve(topPageURL.length());
    for (wxString::const_iterator it = topPageURL.begin(); it != topPageURL.end(); ++it) {
        const unsigned long cp = static_cast<unsigned long>((*it).GetValue());
        if (EncodedLength(cp) == 1)
            out += static_cast<char>(cp);
        else
            AppendEncodedCodePoint(&out, cp);
    }
    return out;
}

bool ExpandTopPageURL(const wxString& topPageURL, wxArrayString* urls,
                      const std::function<bool()>& stopAsked)
{
    const std::string pattern = EncodeTopPageURL(topPageURL);
    GlobState* glob = nullptr;
    int count = 0;
    if (glob_url(&glob, pattern.c_str(), &count) != 0)
        return false;
    for (int i = 0; i < count; ++i) {
        // Asked on the first URL and then once every 4096 URLs.
        if (stopAsked && i % kStopCheckInterval == 0 && stopAsked())
            break;
        char* url = glob_next_url(glob);
        if (url == nullptr)
            break;
        urls->Add(wxString(url, wxConvISO8859_1));
        std::free(url);
    }
    glob_cleanup(glob);
    return true;
}

bool CheckTopPageURL(const wxString& topPageURL, GlobError* error)
{
    GlobState* glob = nullptr;
    int count = 0;
    const int result = glob_url(&glob, EncodeTopPageURL(topPageURL).c_str(), &count, error);
    if (glob != nullptr)
        glob_cleanup(glob);
    if (result == 0)
        return true;
    // Code 3 means malformed, with a byte column; any other failure is reported as out of memory.
    if (result == 3)
        error->column = CharacterColumn(topPageURL, error->column);
    else
        *error = GlobError{"out of memory", 0};
    return false;
}
