#include "downloader/engine/onigregex.h"

#include <cwchar>
#include <map>
#include <oniguruma.h>
#include <string>
#include <string_view>

wxMutex s_mutexOnigRegGetMatch_all;

namespace {

// A surrogate or a value beyond Unicode is no character: U+FFFD stands in.
char32_t Character(wchar_t w)
{
    const auto c = static_cast<char32_t>(w);
    return c >= 0xD800 && (c < 0xE000 || c > 0x10FFFF) ? 0xFFFD : c;
}

size_t EncodedLength(char32_t c)
{
    return 1 + (c >= 0x80) + (c >= 0x800) + (c >= 0x10000);
}

// A character from U+0080 up.
char* Encode(char32_t c, char* out)
{
    if (c < 0x800) {
        *out++ = static_cast<char>(0xC0 | (c >> 6));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (c >> 12));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (c >> 18));
        *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// A text in UTF-8 as the engine reads it: a wide text encoded by OnigRegUtf8, or UTF-8 bytes
// the caller keeps alive.
class Utf8Text
{
public:
    explicit Utf8Text(const wxString& text) : m_owned(OnigRegUtf8(text)), m_bytes(m_owned) {}
    explicit Utf8Text(std::string_view utf8) : m_bytes(utf8) {}
    Utf8Text(const Utf8Text&) = delete;
    Utf8Text& operator=(const Utf8Text&) = delete;

    const OnigUChar* Begin() const { return reinterpret_cast<const OnigUChar*>(m_bytes.data()); }
    const OnigUChar* End() const { return Begin() + m_bytes.size(); }
    int Length() const { return static_cast<int>(m_bytes.size()); }

    // The characters of bytes [begin, end), which lie on character bounds.
    wxString Decode(int begin, int end) const
    {
        std::wstring wide;
        wide.reserve(end - begin);
        for (int i = begin; i < end;) {
            const auto lead = static_cast<unsigned char>(m_bytes[i++]);
            const int trail = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
            char32_t c = trail == 0 ? lead : lead & (0x3F >> trail);
            for (int k = 0; k < trail && i < end; ++k)
                c = (c << 6) | (static_cast<unsigned char>(m_bytes[i++]) & 0x3F);
            wide += static_cast<wchar_t>(c);
        }
        return wxString(wide);
    }

private:
    std::string m_owned;
    std::string_view m_bytes;
};

// A compiled pattern and the region its searches fill.
struct CompiledPattern
{
    OnigRegex regex;
    OnigRegion* region;
};

// Compiled patterns by their text. Compiling a case-insensitive pattern costs far more than
// searching a tag with it (every class is folded), and link extraction runs the same few
// patterns once per tag, so each is compiled once. The engine is set up on first use and kept
// while patterns live. Guarded by s_mutexOnigRegGetMatch_all, like every search.
class PatternCache
{
public:
    PatternCache() = default;
    PatternCache(const PatternCache&) = delete;
    PatternCache& operator=(const PatternCache&) = delete;
    ~PatternCache()
    {
        Clear();
        if (m_initialized)
            onig_end();
    }

    // The pattern (up to its first NUL) compiled, or nullptr when it does not compile. Valid
    // until the next call.
    CompiledPattern* Get(const wxString& pattern)
    {
        const std::wstring_view key(pattern.wc_str());
        const auto found = m_compiled.find(key);
        if (found != m_compiled.end())
            return &found->second;
        if (!m_initialized) {
            OnigEncoding encoding = ONIG_ENCODING_UTF8;
            onig_initialize(&encoding, 1);
            m_initialized = true;
        }
        const Utf8Text source(pattern);
        OnigRegex regex = nullptr;
        OnigErrorInfo error;
        if (onig_new(&regex, source.Begin(), source.End(), ONIG_OPTION_MULTILINE,
                     ONIG_ENCODING_UTF8, ONIG_SYNTAX_DEFAULT, &error) != ONIG_NORMAL)
            return nullptr;
        // Callers' own patterns (places_text) must not pile up.
        if (m_compiled.size() >= kMaxPatterns)
            Clear();
        return &m_compiled.emplace(key, CompiledPattern{regex, onig_region_new()}).first->second;
    }

private:
    static constexpr size_t kMaxPatterns = 64;

    void Clear()
    {
        for (auto& entry : m_compiled) {
            onig_region_free(entry.second.region, 1);
            onig_free(entry.second.regex);
        }
        m_compiled.clear();
    }

    std::map<std::wstring, CompiledPattern, std::less<>> m_compiled;
    bool m_initialized = false;
};

PatternCache s_patterns;

// The searches of one call, with a cached pattern.
class Search
{
public:
    explicit Search(const wxString& pattern) : m_pattern(s_patterns.Get(pattern)) {}

    bool IsValid() const { return m_pattern != nullptr; }

    // Searches text from byte `from` to its end; on a match its bounds are in the region.
    bool Run(const Utf8Text& text, int from) { return Run(text, 0, text.Length(), from); }

    // The same over bytes [begin, end) of text as a subject of its own: offsets in the region
    // count from begin.
    bool Run(const Utf8Text& text, int begin, int end, int from)
    {
        if (from < 0 || from > end - begin)
            return false;
        const OnigUChar* subject = text.Begin() + begin;
        return onig_search(m_pattern->regex, subject, text.Begin() + end, subject + from,
                           text.Begin() + end, m_pattern->region, ONIG_OPTION_NONE) >= 0;
    }

    int GroupCount() const { return m_pattern->region->num_regs; }
    int MatchBegin() const { return m_pattern->region->beg[0]; }
    int MatchEnd() const { return m_pattern->region->end[0]; }

    // Whether group `index` of the last match exists and took part.
    bool HasGroup(int index) const
    {
        const OnigRegion* region = m_pattern->region;
        return index >= 0 && index < region->num_regs && region->beg[index] != ONIG_REGION_NOTPOS;
    }
    int GroupBegin(int index) const { return m_pattern->region->beg[index]; }
    int GroupEnd(int index) const { return m_pattern->region->end[index]; }

    // Group `index` of the last match, of a subject starting at byte `begin` of text; "" for a
    // group that took no part or does not exist.
    wxString Group(const Utf8Text& text, int index, int begin = 0) const
    {
        if (!HasGroup(index))
            return wxString();
        return text.Decode(begin + GroupBegin(index), begin + GroupEnd(index));
    }

private:
    CompiledPattern* m_pattern;
};

} // namespace

// Written by hand rather than through wx's converter, which is slower on big pages.
std::string OnigRegUtf8(const wxString& text)
{
    const wchar_t* wide = text.wc_str();
    const size_t length = std::wcslen(wide);
    size_t bytes = 0;
    for (size_t i = 0; i < length; ++i)
        bytes += static_cast<char32_t>(wide[i]) < 0x80 ? 1 : EncodedLength(Character(wide[i]));
    std::string encoded(bytes, '\0');
    char* out = encoded.data();
    for (size_t i = 0; i < length; ++i) {
        if (static_cast<char32_t>(wide[i]) < 0x80)
            *out++ = static_cast<char>(wide[i]);
        else
            out = Encode(Character(wide[i]), out);
    }
    return encoded;
}

int OnigRegMatches(wxString pattern, wxString text, wxArrayString* groups, int* position)
{
    Search regex(pattern);
    const Utf8Text subject(text);
    if (!regex.IsValid() || !regex.Run(subject, *position))
        return -1;
    groups->Empty();
    for (int i = 0; i < regex.GroupCount(); ++i)
        groups->Add(regex.Group(subject, i));
    *position = regex.MatchEnd();
    return 0;
}

// The same matches as repeated OnigRegMatches calls from the end of the previous match, with
// the text converted once.
int OnigRegGetMatch_all(wxString pattern, wxString text, int index, wxArrayString* out)
{
    wxMutexLocker lock(s_mutexOnigRegGetMatch_all);
    out->Empty();
    Search regex(pattern);
    if (!regex.IsValid())
        return 0;
    const Utf8Text subject(text);
    int count = 0;
    int position = 0;
    while (regex.Run(subject, position)) {
        out->Add(regex.Group(subject, index));
        ++count;
        // The next search would find the same empty match again, for ever.
        if (regex.MatchEnd() == regex.MatchBegin())
            break;
        position = regex.MatchEnd();
    }
    return count;
}

int OnigRegGetNestedMatch_allUtf8(const wxString& outerPattern, int outerIndex,
                                  const wxString& innerPattern, int index, std::string_view text,
                                  wxArrayString* out)
{
    wxMutexLocker lock(s_mutexOnigRegGetMatch_all);
    out->Empty();
    // Compiling the inner pattern may empty a full cache: the outer one is looked up again.
    Search outer(outerPattern);
    Search inner(innerPattern);
    outer = Search(outerPattern);
    if (!outer.IsValid() || !inner.IsValid())
        return 0;
    const Utf8Text subject(text);
    int count = 0;
    int position = 0;
    while (outer.Run(subject, position)) {
        const int begin = outer.HasGroup(outerIndex) ? outer.GroupBegin(outerIndex) : 0;
        const int end = outer.HasGroup(outerIndex) ? outer.GroupEnd(outerIndex) : 0;
        int from = 0;
        while (inner.Run(subject, begin, end, from)) {
            out->Add(inner.Group(subject, index, begin));
            ++count;
            if (inner.MatchEnd() == inner.MatchBegin())
                break;
            from = inner.MatchEnd();
        }
        if (outer.MatchEnd() == outer.MatchBegin())
            break;
        position = outer.MatchEnd();
    }
    return count;
}

wxString OnigRegGetMatch(wxString pattern, wxString text, int index)
{
    wxMutexLocker lock(s_mutexOnigRegGetMatch_all);
    wxArrayString groups;
    int position = 0;
    if (OnigRegMatches(pattern, text, &groups, &position) != 0 || index < 0 ||
        static_cast<size_t>(index) >= groups.GetCount())
        return wxString();
    return groups[index];
}

wxString places_text(wxString text, wxString start, wxString end)
{
    return OnigRegGetMatch(start + "(.*?)" + end, text, 1);
}
