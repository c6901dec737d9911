#include "downloader/engine/stylesheet.h"

#include "common/utf8step.h"
#include "downloader/engine/nkf.h"
#include "downloader/util/urlscheme.h"

#include <cstdint>
#include <optional>

namespace {

const char kReplacement[] = "\xEF\xBF\xBD"; // U+FFFD

// CSS reads an @charset rule only in this form, as the sheet's first bytes, and only in its
// first 1024 bytes.
constexpr std::string_view kCharsetRuleStart = "@charset \"";
constexpr std::string_view kCharsetRuleEnd = "\";";
constexpr std::size_t kCharsetRuleLimit = 1024;

// The charset an @charset rule at the very start names, or "".
std::string_view CharsetRuleName(std::string_view bytes)
{
    const std::string_view head = bytes.substr(0, kCharsetRuleLimit);
    if (head.substr(0, kCharsetRuleStart.size()) != kCharsetRuleStart)
        return std::string_view();
    const std::size_t end = head.find(kCharsetRuleEnd, kCharsetRuleStart.size());
    if (end == std::string_view::npos)
        return std::string_view();
    const std::string_view name =
        head.substr(kCharsetRuleStart.size(), end - kCharsetRuleStart.size());
    return name.find('"') == std::string_view::npos ? name : std::string_view();
}

// A Content-Type parameter's value without the spaces and quotes around it.
std::string_view Unquoted(std::string_view value)
{
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
        value.remove_suffix(1);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    return value;
}

bool IsCssSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool IsNewline(char c)
{
    return c == '\n' || c == '\r' || c == '\f';
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A byte of a name: digits count too, so that "5url(" or "myurl(" never reads as "url(".
bool IsNameByte(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || u >= 0x80;
}

// What ends an unquoted url() as a bad one.
bool IsBadInUrl(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return c == '"' || c == '\'' || c == '(' || u <= 0x08 || u == 0x0B ||
           (u >= 0x0E && u <= 0x1F) || u == 0x7F;
}

void AppendCodePoint(std::uint32_t cp, std::string* out)
{
    if (cp < 0x80) {
        *out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        *out += static_cast<char>(0xC0 | (cp >> 6));
        *out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out += static_cast<char>(0xE0 | (cp >> 12));
        *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *out += static_cast<char>(0xF0 | (cp >> 18));
        *out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool EqualsIgnoringAsciiCase(std::string_view text, std::string_view lowerName)
{
    if (text.size() != lowerName.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c) != lowerName[i])
            return false;
    }
    return true;
}

// One pass over CSS text, token by token as CSS reads them, handing each link to the sink.
// Nesting is counted, never followed by recursion.
class CssReader
{
public:
    CssReader(std::string_view css, const LinkBase& base, StyleLinkSink* sink)
        : m_p(css.data()), m_end(css.data() + css.size()), m_base(base), m_sink(sink)
    {
    }

    void Run()
    {
        while (m_p < m_end) {
            const char c = *m_p;
            if (c == '/' && m_p + 1 < m_end && m_p[1] == '*') {
                SkipComment();
                continue;
            }
            if (IsCssSpace(c)) {
                ++m_p;
                continue;
            }
            // Only white space and comments may stand between an @import and its target.
            const bool importTarget = m_importNext;
            m_importNext = false;
            if (c == '"' || c == '\'') {
                const bool valid = ReadString();
                if (valid && (importTarget || InImageSet()))
                    Found(importTarget ? StyleLink::Import : StyleLink::Picture);
            } else if (c == '@' || c == '#') {
                ++m_p;
                if (StartsName()) {
                    ReadName();
                    m_importNext = c == '@' && EqualsIgnoringAsciiCase(m_name, "import");
                }
            } else if (StartsName()) {
                ReadName();
                if (m_p < m_end && *m_p == '(') {
                    ++m_p;
                    OpenFunction(importTarget);
                }
            } else {
                ReadPunctuation(c);
                ++m_p;
            }
        }
    }

private:
    void SkipComment()
    {
        const std::string_view rest(m_p + 2, static_cast<std::size_t>(m_end - m_p - 2));
        const std::size_t close = rest.find("*/");
        m_p = close == std::string_view::npos ? m_end : rest.data() + close + 2;
    }

    // A backslash at m_p that starts an escape: one not followed by a line break.
    bool AtEscape() const { return *m_p == '\\' && (m_p + 1 == m_end || !IsNewline(m_p[1])); }

    bool StartsName() const { return m_p < m_end && (IsNameByte(*m_p) || AtEscape()); }

    // Appends the character an escape stands for, m_p just past its backslash: up to six hex
    // digits and one white space after them, or any one character; U+FFFD for the end of the
    // text and for a value that is no character.
    void ReadEscape(std::string* out)
    {
        if (m_p == m_end) {
            out->append(kReplacement);
            return;
        }
        if (HexValue(*m_p) >= 0) {
            std::uint32_t cp = 0;
            for (int digits = 0; digits < 6 && m_p < m_end && HexValue(*m_p) >= 0; ++digits)
                cp = cp * 16 + static_cast<std::uint32_t>(HexValue(*m_p++));
            if (m_p < m_end && IsCssSpace(*m_p))
                m_p += *m_p == '\r' && m_p + 1 < m_end && m_p[1] == '\n' ? 2 : 1;
            const bool character = cp != 0 && (cp < 0xD800 || cp > 0xDFFF) && cp <= 0x10FFFF;
            AppendCodePoint(character ? cp : 0xFFFD, out);
            return;
        }
        const Utf8Step step = NextUtf8Step(reinterpret_cast<const unsigned char*>(m_p),
                                           static_cast<std::size_t>(m_end - m_p));
        if (step.valid)
            out->append(m_p, step.length);
        else
            out->append(kReplacement);
        m_p += step.length;
    }

    // Reads the name at m_p into m_name, its escapes decoded.
    void ReadName()
    {
        m_name.clear();
        while (m_p < m_end) {
            if (IsNameByte(*m_p)) {
                m_name += *m_p++;
            } else if (AtEscape()) {
                ++m_p;
                ReadEscape(&m_name);
            } else {
                break;
            }
        }
    }

    // Reads the string whose quote is at m_p into m_value. False for a bad string, one that a
    // line break ends; the end of the text ends a string as its quote does.
    bool ReadString()
    {
        const char quote = *m_p++;
        m_value.clear();
        while (m_p < m_end) {
            const char c = *m_p;
            if (c == quote) {
                ++m_p;
                return true;
            }
            if (IsNewline(c))
                return false;
            if (c != '\\') {
                m_value += c;
                ++m_p;
            } else if (m_p + 1 == m_end) {
                ++m_p;
            } else if (IsNewline(m_p[1])) { // a line continued
                m_p += m_p[1] == '\r' && m_p + 2 < m_end && m_p[2] == '\n' ? 3 : 2;
            } else {
                ++m_p;
                ReadEscape(&m_value);
            }
        }
        return true;
    }

    // After a name and "(": url() is read whole; any other function opens a nesting level.
    void OpenFunction(bool importTarget)
    {
        if (EqualsIgnoringAsciiCase(m_name, "url")) {
            ReadUrl(importTarget ? StyleLink::Import : StyleLink::Picture);
            return;
        }
        ++m_depth;
        if (EqualsIgnoringAsciiCase(m_name, "image-set") ||
            EqualsIgnoringAsciiCase(m_name, "-webkit-image-set"))
            m_imageSets.push_back(m_depth);
    }

    // A url() past its "(": a quoted value is a string inside a function; an unquoted one
    // runs to ")" or the end of the text, and is bad (names nothing) when it holds white space
    // before its end, a quote, "(", a control character or a backslash before a line break.
    void ReadUrl(StyleLink kind)
    {
        SkipSpaces();
        if (m_p < m_end && (*m_p == '"' || *m_p == '\'')) {
            ++m_depth;
            if (ReadString())
                Found(kind);
            return;
        }
        m_value.clear();
        while (m_p < m_end) {
            const char c = *m_p;
            if (c == ')') {
                ++m_p;
                break;
            }
            if (IsCssSpace(c)) {
                SkipSpaces();
                if (m_p < m_end && *m_p != ')')
                    return SkipBadUrl();
            } else if (c == '\\') {
                if (!AtEscape())
                    return SkipBadUrl();
                ++m_p;
                ReadEscape(&m_value);
            } else if (IsBadInUrl(c)) {
                return SkipBadUrl();
            } else {
                m_value += c;
                ++m_p;
            }
        }
        Found(kind);
    }

    // The rest of a bad url(), to its ")": an escaped ")" does not end it.
    void SkipBadUrl()
    {
        while (m_p < m_end) {
            if (*m_p == ')') {
                ++m_p;
                return;
            }
            m_p += AtEscape() && m_p + 1 < m_end ? 2 : 1;
        }
    }

    void SkipSpaces()
    {
        while (m_p < m_end && IsCssSpace(*m_p))
            ++m_p;
    }

    // Brackets keep count of the nesting; a block or a declaration's end closes whatever a
    // broken value left open.
    void ReadPunctuation(char c)
    {
        if (c == '(') {
            ++m_depth;
        } else if (c == ')') {
            if (InImageSet())
                m_imageSets.pop_back();
            if (m_depth > 0)
                --m_depth;
        } else if (c == '{' || c == '}' || c == ';') {
            m_depth = 0;
            m_imageSets.clear();
        }
    }

    // Whether a string here is a candidate of an image-set(): directly inside one.
    bool InImageSet() const { return !m_imageSets.empty() && m_imageSets.back() == m_depth; }

    // Resolves m_value and hands it on when it names an http or https URL.
    void Found(StyleLink kind)
    {
        TrimLinkSpaces(m_value, &m_link);
        m_resolved.clear();
        m_base.Resolve(m_link, &m_resolved);
        if (IsAbsoluteLink(std::string_view(m_resolved)))
            m_sink->OnStyleLink(kind, m_resolved);
    }

    const char* m_p;
    const char* const m_end;
    const LinkBase& m_base;
    StyleLinkSink* const m_sink;
    bool m_importNext = false;            // the last token was @import
    std::size_t m_depth = 0;              // functions and brackets open
    std::vector<std::size_t> m_imageSets; // the depths of the image-set()s open
    std::string m_name;                   // the last name, decoded
    std::string m_value;                  // the last string or url(), decoded
    std::string m_link;
    std::string m_resolved;
};

class LinkLists : public StyleLinkSink
{
public:
    explicit LinkLists(StyleSheetLinks* links) : m_links(links) {}

    void OnStyleLink(StyleLink kind, std::string_view url) override
    {
        (kind == StyleLink::Import ? m_links->imports : m_links->pictures).emplace_back(url);
    }

private:
    StyleSheetLinks* m_links;
};

} // namespace

std::string StyleSheetText(std::string_view bytes, std::string_view answerCharset)
{
    for (const std::string_view name : {CharsetRuleName(bytes), Unquoted(answerCharset)}) {
        if (std::optional<std::string> text = NkfConvertFrom(bytes, std::string(name)))
            return *std::move(text);
    }
    return *NkfConvertFrom(bytes, "UTF-8");
}

void ReadStyleSheet(std::string_view css, const LinkBase& base, StyleLinkSink* sink)
{
    CssReader(css, base, sink).Run();
}

void ReadStyleSheet(std::string_view css, const LinkBase& base, StyleSheetLinks* links)
{
    LinkLists lists(links);
    ReadStyleSheet(css, base, &lists);
}
