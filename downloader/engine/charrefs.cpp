#include "downloader/engine/charrefs.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

struct NamedRef
{
    const char* name;
    char32_t first;
    char32_t second; // 0 for a single character
};

const NamedRef kNamedRefs[] = {
#include "downloader/engine/charrefs_table.inc"
};

constexpr std::size_t kLongestName = 32;
constexpr char32_t kReplacement = 0xFFFD;

// What numeric references to 128 to 159 stand for: their Windows-1252 characters.
const char32_t kWindows1252High[32] = {
    0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};

bool IsAsciiAlnum(wxUniChar c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

int DigitValue(wxUniChar c, int base)
{
    if (c >= '0' && c <= '9')
        return static_cast<int>(c.GetValue() - '0');
    if (base == 16 && c >= 'a' && c <= 'f')
        return static_cast<int>(c.GetValue() - 'a' + 10);
    if (base == 16 && c >= 'A' && c <= 'F')
        return static_cast<int>(c.GetValue() - 'A' + 10);
    return -1;
}

char32_t NumericCharacter(unsigned long value)
{
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return kReplacement;
    if (value >= 0x80 && value <= 0x9F)
        return kWindows1252High[value - 0x80];
    return static_cast<char32_t>(value);
}

// "&#" digits [";"] at `at`: appends the character and returns the reference's length, or 0.
std::size_t AppendNumeric(const wxString& text, std::size_t at, wxString* out)
{
    std::size_t i = at + 2;
    int base = 10;
    if (i < text.length() && (text[i] == 'x' || text[i] == 'X')) {
        base = 16;
        ++i;
    }
    const std::size_t digitsStart = i;
    unsigned long value = 0;
    for (int digit; i < text.length() && (digit = DigitValue(text[i], base)) >= 0; ++i)
        value = std::min<unsigned long>(
            value * static_cast<unsigned long>(base) + static_cast<unsigned long>(digit), 0x110000);
    if (i == digitsStart)
        return 0;
    if (i < text.length() && text[i] == ';')
        ++i;
    *out += wxUniChar(static_cast<unsigned>(NumericCharacter(value)));
    return i - at;
}

// "&" name ";" at `at`: appends its characters and returns the reference's length, or 0.
std::size_t AppendNamed(const wxString& text, std::size_t at, wxString* out)
{
    std::string name;
    std::size_t i = at + 1;
    for (; i < text.length() && IsAsciiAlnum(text[i]) && name.size() <= kLongestName; ++i)
        name += static_cast<char>(text[i].GetValue());
    if (name.empty() || i == text.length() || text[i] != ';')
        return 0;
    const NamedRef* end = kNamedRefs + sizeof kNamedRefs / sizeof kNamedRefs[0];
    const NamedRef* found =
        std::lower_bound(kNamedRefs, end, name, [](const NamedRef& ref, const std::string& key) {
            return std::strcmp(ref.name, key.c_str()) < 0;
        });
    if (found == end || name != found->name)
        return 0;
    *out += wxUniChar(static_cast<unsigned>(found->first));
    if (found->second != 0)
        *out += wxUniChar(static_cast<unsigned>(found->second));
    return i + 1 - at;
}

} // namespace

wxString DecodeCharRefs(const wxString& value)
{
    if (value.find('&') == wxString::npos)
        return value;
    wxString out;
    out.reserve(value.length());
    for (std::size_t i = 0; i < value.length();) {
        std::size_t length = 0;
        if (value[i] == '&')
            length = i + 1 < value.length() && value[i + 1] == '#' ? AppendNumeric(value, i, &out)
                                                                   : AppendNamed(value, i, &out);
        if (length == 0) {
            out += value[i];
            ++i;
        } else {
            i += length;
        }
    }
    return out;
}
