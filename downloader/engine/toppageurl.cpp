#include "downloader/engine/toppageurl.h"

#include <cstdlib>

#include "downloader/engine/urlglob.h"

namespace {

void AppendPercentByte(std::string* out, unsigned long byte)
{
    static const char hex[] = "0123456789ABCDEF";
    *out += '%';
    *out += hex[(byte >> 4) & 0xF];
    *out += hex[byte & 0xF];
}

void AppendEncodedCodePoint(std::string* out, unsigned long cp)
{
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

} // namespace

std::string EncodeTopPageURL(const wxString& topPageURL)
{
    std::string out;
    out.reserve(topPageURL.length());
    for (wxString::const_iterator it = topPageURL.begin(); it != topPageURL.end(); ++it) {
        const unsigned long cp = static_cast<unsigned long>((*it).GetValue());
        if (cp < 0x80)
            out += static_cast<char>(cp);
        else
            AppendEncodedCodePoint(&out, cp);
    }
    return out;
}

bool ExpandTopPageURL(const wxString& topPageURL, wxArrayString* urls)
{
    const std::string pattern = EncodeTopPageURL(topPageURL);
    GlobState* glob = nullptr;
    int count = 0;
    if (glob_url(&glob, pattern.c_str(), &count) != 0)
        return false;
    for (int i = 0; i < count; ++i) {
        char* url = glob_next_url(glob);
        if (url == nullptr)
            break;
        urls->Add(wxString(url, wxConvISO8859_1));
        std::free(url);
    }
    glob_cleanup(glob);
    return true;
}
