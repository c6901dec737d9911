#pragma once

#include <wx/string.h>

#include <string>
#include <string_view>

// ASCII case without the locale: only 'A' to 'Z' change, so the bytes of UTF-8 and every
// character past ASCII stay as they are. Not std::tolower, whose rules follow the locale and
// whose call per character shows in a search over many URLs.

// A byte, or a character's code, in lower case.
template <typename Char> constexpr Char AsciiLower(Char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<Char>(c + ('a' - 'A')) : c;
}

std::string AsciiLowerCase(std::string text);

// Whether text starts with lowerPrefix, a lower-case ASCII text, in any case. The text is
// compared in place, without a lowered copy.
inline bool StartsWithNoCase(std::string_view text, std::string_view lowerPrefix)
{
    if (text.size() < lowerPrefix.size())
        return false;
    for (std::size_t i = 0; i < lowerPrefix.size(); ++i) {
        if (AsciiLower(text[i]) != lowerPrefix[i])
            return false;
    }
    return true;
}
bool StartsWithNoCase(const wxString& text, std::string_view lowerPrefix);
