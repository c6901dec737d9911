#include "downloader/engine/linkscanner.h"

#include "downloader/util/textcase.h"

#include <cstring>

namespace {

// The tag names any kind reads.
enum class Tag {
    A,
    Frame,
    Img,
    Base,
    Iframe,
    Source,
    Video,
    Audio,
    Embed,
    Track,
    Object,
    None,
};

struct TagName
{
    std::string_view name;
    Tag tag;
};

const TagName kTagNames[] = {
    {"a", Tag::A},         {"frame", Tag::Frame},   {"img", Tag::Img},
    {"base", Tag::Base},   {"iframe", Tag::Iframe}, {"source", Tag::Source},
    {"video", Tag::Video}, {"audio", Tag::Audio},   {"embed", Tag::Embed},
    {"track", Tag::Track}, {"object", Tag::Object},
};
constexpr std::size_t kLongestTagName = 6;

// A tag and the attributes that hold its links, tried in this order at each place.
struct TagRule
{
    Tag tag;
    std::string_view attributes[2];
};

struct KindRule
{
    const TagRule* tags;
    std::size_t tagCount;
    bool spacesBeforeName;   // "<  a"
    bool spacesAroundEquals; // "src = x"
};

const TagRule kFrameTags[] = {{Tag::Frame, {"src"}}};
const TagRule kLinkTags[] = {{Tag::A, {"href"}}};
const TagRule kImageTags[] = {{Tag::Img, {"src"}}};
const TagRule kBaseTags[] = {{Tag::Base, {"href"}}};
// The iframe first: the iframes kind is this list's first entry alone.
const TagRule kEmbeddedTags[] = {
    {Tag::Iframe, {"src"}},          {Tag::Img, {"srcset"}},  {Tag::Source, {"src", "srcset"}},
    {Tag::Video, {"src", "poster"}}, {Tag::Audio, {"src"}},   {Tag::Embed, {"src"}},
    {Tag::Track, {"src"}},           {Tag::Object, {"data"}},
};

// The kinds read by patterns come first, those read by attributes after them.
constexpr int kPatternKindCount = 6;
constexpr int kKindCount = 10;
static_assert(static_cast<int>(LinkKind::Iframes) + 1 == kPatternKindCount, "pattern kinds first");
static_assert(static_cast<int>(LinkKind::Styles) + 1 == kKindCount, "a rule for every kind");
constexpr LinkKinds kPatternKinds = (1u << kPatternKindCount) - 1;
constexpr LinkKinds kAllKinds = (1u << kKindCount) - 1;

const KindRule kKindRules[kPatternKindCount] = {
    {kFrameTags, 1, false, false},
    {kLinkTags, 1, true, true},
    {kImageTags, 1, false, true},
    {kBaseTags, 1, false, true},
    {kEmbeddedTags, sizeof kEmbeddedTags / sizeof kEmbeddedTags[0], false, true},
    {kEmbeddedTags, 1, false, true},
};

// The length of the white space character at p (what \s matches in Unicode), or 0.
std::size_t SpaceLength(const char* p, const char* end)
{
    const auto c = static_cast<unsigned char>(p[0]);
    if (c == ' ' || (c >= '\t' && c <= '\r'))
        return 1;
    if (c < 0xC2 || end - p < 2)
        return 0;
    const auto c1 = static_cast<unsigned char>(p[1]);
    if (c == 0xC2)
        return c1 == 0x85 || c1 == 0xA0 ? 2 : 0;
    if (end - p < 3)
        return 0;
    const auto c2 = static_cast<unsigned char>(p[2]);
    switch (c) {
    case 0xE1: // U+1680
        return c1 == 0x9A && c2 == 0x80 ? 3 : 0;
    case 0xE2: // U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F
        if (c1 == 0x80)
            return c2 <= 0x8A || c2 == 0xA8 || c2 == 0xA9 || c2 == 0xAF ? 3 : 0;
        return c1 == 0x81 && c2 == 0x9F ? 3 : 0;
    case 0xE3: // U+3000
        return c1 == 0x80 && c2 == 0x80 ? 3 : 0;
    default:
        return 0;
    }
}

const char* SkipSpaces(const char* p, const char* end)
{
    for (std::size_t length; p < end && (length = SpaceLength(p, end)) > 0;)
        p += length;
    return p;
}

bool IsAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Whether `name` (lower case) is written at p, in any case.
bool NameAt(const char* p, const char* end, std::string_view name)
{
    return StartsWithNoCase(std::string_view(p, static_cast<std::size_t>(end - p)), name);
}

// The tag whose name is written at p, when one a kind reads is, followed by white space; and
// where its attribute text starts. Every name is letters only, so the name is the run of
// letters at p.
Tag TagAt(const char* p, const char* end, const char** attributes)
{
    char lowered[kLongestTagName];
    std::size_t length = 0;
    for (; p + length < end && IsAsciiLetter(p[length]); ++length) {
        if (length == kLongestTagName)
            return Tag::None;
        lowered[length] = AsciiLower(p[length]);
    }
    const std::string_view name(lowered, length);
    for (const TagName& known : kTagNames) {
        if (known.name != name)
            continue;
        const char* afterName = p + length;
        *attributes = SkipSpaces(afterName, end);
        return *attributes == afterName ? Tag::None : known.tag;
    }
    return Tag::None;
}

// The kind's rule for the tag, or nullptr when the kind does not read it.
const TagRule* RuleOfTag(const KindRule& rule, Tag tag)
{
    for (std::size_t t = 0; t < rule.tagCount; ++t) {
        if (rule.tags[t].tag == tag)
            return &rule.tags[t];
    }
    return nullptr;
}

// The value written at p: in its quotes when it has both, else from an optional double then
// single quote up to a double quote or white space.
const char* ValueEnd(const char* p, const char* end)
{
    if (p < end && (*p == '"' || *p == '\'')) {
        const void* close = std::memchr(p + 1, *p, static_cast<std::size_t>(end - p - 1));
        if (close != nullptr)
            return static_cast<const char*>(close) + 1;
    }
    if (p < end && *p == '"')
        ++p;
    if (p < end && *p == '\'')
        ++p;
    while (p < end && *p != '"' && SpaceLength(p, end) == 0)
        ++p;
    return p;
}

// Where the value of `attribute` starts when its name is written at p, else nullptr.
const char* ValueStart(const char* p, const char* end, std::string_view attribute,
                       bool spacesAroundEquals)
{
    if (!NameAt(p, end, attribute))
        return nullptr;
    p += attribute.size();
    if (spacesAroundEquals)
        p = SkipSpaces(p, end);
    if (p == end || *p != '=')
        return nullptr;
    ++p;
    return spacesAroundEquals ? SkipSpaces(p, end) : p;
}

// Every value of the tag's attributes in [p, end), left to right. False when the sink wants no
// more values of the kind.
bool ScanAttributes(LinkKind kind, const TagRule& tag, bool spacesAroundEquals, const char* p,
                    const char* end, LinkValueSink* sink)
{
    for (; p < end; ++p) {
        for (const std::string_view attribute : tag.attributes) {
            if (attribute.empty())
                break;
            const char* value = ValueStart(p, end, attribute, spacesAroundEquals);
            if (value == nullptr)
                continue;
            const char* valueEnd = ValueEnd(value, end);
            if (!sink->OnValue(kind,
                               std::string_view(value, static_cast<std::size_t>(valueEnd - value)),
                               attribute == "srcset" ? ValueForm::Srcset : ValueForm::Url))
                return false;
            p = valueEnd - 1; // the next search starts where this value ends
            break;
        }
    }
    return true;
}

// The kinds read by attributes.

bool IsHtmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

bool EqualsIgnoringAsciiCase(std::string_view text, std::string_view lowerName)
{
    return text.size() == lowerName.size() &&
           NameAt(text.data(), text.data() + text.size(), lowerName);
}

// One attribute of a tag as HTML reads it.
struct Attribute
{
    std::string_view name;
    std::string_view value;   // without its quotes
    std::string_view written; // with them; empty when the attribute has no value
};

// Reads the attribute that starts at or after p, before end; nullptr when there is none, else
// where the next one may start.
const char* ReadAttribute(const char* p, const char* end, Attribute* attribute)
{
    while (p < end && (IsHtmlSpace(*p) || *p == '/'))
        ++p;
    if (p == end)
        return nullptr;
    const char* const name = p++; // a name may begin with "="
    while (p < end && !IsHtmlSpace(*p) && *p != '/' && *p != '=')
        ++p;
    attribute->name = std::string_view(name, static_cast<std::size_t>(p - name));
    attribute->value = attribute->written = std::string_view();
    while (p < end && IsHtmlSpace(*p))
        ++p;
    if (p == end || *p != '=')
        return p;
    ++p;
    while (p < end && IsHtmlSpace(*p))
        ++p;
    const char* const written = p;
    const char* valueEnd;
    if (p < end && (*p == '"' || *p == '\'')) {
        const void* close = std::memchr(p + 1, *p, static_cast<std::size_t>(end - p - 1));
        valueEnd = close != nullptr ? static_cast<const char*>(close) : end;
        p = close != nullptr ? valueEnd + 1 : end;
        attribute->value =
            std::string_view(written + 1, static_cast<std::size_t>(valueEnd - written - 1));
    } else {
        while (p < end && !IsHtmlSpace(*p))
            ++p;
        attribute->value = std::string_view(written, static_cast<std::size_t>(p - written));
    }
    attribute->written = std::string_view(written, static_cast<std::size_t>(p - written));
    return p;
}

// The elements the attribute kinds tell apart.
enum class Element {
    Meta,
    Link,
    Script,
    Style,
    Other,
    Any, // in a rule: every element
};

struct ElementName
{
    std::string_view name;
    Element element;
};

const ElementName kElementNames[] = {{"meta", Element::Meta},
                                     {"link", Element::Link},
                                     {"script", Element::Script},
                                     {"style", Element::Style}};

Element ElementOf(std::string_view name)
{
    for (const ElementName& known : kElementNames) {
        if (EqualsIgnoringAsciiCase(name, known.name))
            return known.element;
    }
    return Element::Other;
}

// Reads the attributes of one element in [p, end) for a kind; false when the sink wants no
// more values of the kind.
using ElementReader = bool (*)(LinkKind kind, const char* p, const char* end, LinkValueSink* sink);

// Whether [p, end) may hold a data- attribute: a "-" after "data", in any case. Most tags
// hold none, and this look costs a fraction of reading their attributes.
bool MayHoldDataAttribute(const char* p, const char* end)
{
    constexpr std::size_t kData = 4;
    for (const char* from = p + kData; from < end;) {
        const void* found = std::memchr(from, '-', static_cast<std::size_t>(end - from));
        if (found == nullptr)
            return false;
        const char* const dash = static_cast<const char*>(found);
        if (NameAt(dash - kData, end, "data"))
            return true;
        from = dash + 1;
    }
    return false;
}

bool ReadDataAttributes(LinkKind kind, const char* p, const char* end, LinkValueSink* sink)
{
    constexpr std::string_view kPrefix = "data-";
    if (!MayHoldDataAttribute(p, end))
        return true;
    for (Attribute attribute; (p = ReadAttribute(p, end, &attribute)) != nullptr;) {
        if (attribute.name.size() > kPrefix.size() && !attribute.written.empty() &&
            NameAt(attribute.name.data(), end, kPrefix) &&
            !sink->OnValue(kind, attribute.written, ValueForm::UrlOrSrcset))
            return false;
    }
    return true;
}

// The property or name values of a <meta> that announces a page's picture.
constexpr std::string_view kSocialPictureNames[] = {
    "og:image", "og:image:url", "og:image:secure_url", "twitter:image", "twitter:image:src"};

bool NamesSocialPicture(std::string_view value)
{
    for (const std::string_view name : kSocialPictureNames) {
        if (EqualsIgnoringAsciiCase(value, name))
            return true;
    }
    return false;
}

// Of attributes written twice, HTML keeps the first.
void KeepFirst(const Attribute& attribute, Attribute* kept)
{
    if (kept->name.empty())
        *kept = attribute;
}

bool ReadSocialMeta(LinkKind kind, const char* p, const char* end, LinkValueSink* sink)
{
    bool picture = false;
    Attribute content;
    for (Attribute attribute; (p = ReadAttribute(p, end, &attribute)) != nullptr;) {
        if (EqualsIgnoringAsciiCase(attribute.name, "property") ||
            EqualsIgnoringAsciiCase(attribute.name, "name"))
            picture = picture || NamesSocialPicture(attribute.value);
        else if (EqualsIgnoringAsciiCase(attribute.name, "content"))
            KeepFirst(attribute, &content);
    }
    return !picture || content.name.empty() || sink->OnValue(kind, content.written, ValueForm::Url);
}

// Whether a rel value's space-separated keywords hold `keyword`.
bool RelHolds(std::string_view rel, std::string_view keyword)
{
    while (!rel.empty()) {
        std::size_t length = 0;
        while (length < rel.size() && !IsHtmlSpace(rel[length]))
            ++length;
        if (EqualsIgnoringAsciiCase(rel.substr(0, length), keyword))
            return true;
        rel.remove_prefix(length < rel.size() ? length + 1 : length);
    }
    return false;
}

bool ReadPictureLink(LinkKind kind, const char* p, const char* end, LinkValueSink* sink)
{
    Attribute rel, as, href, imageSrcset;
    for (Attribute attribute; (p = ReadAttribute(p, end, &attribute)) != nullptr;) {
        if (EqualsIgnoringAsciiCase(attribute.name, "rel"))
            KeepFirst(attribute, &rel);
        else if (EqualsIgnoringAsciiCase(attribute.name, "as"))
            KeepFirst(attribute, &as);
        else if (EqualsIgnoringAsciiCase(attribute.name, "href"))
            KeepFirst(attribute, &href);
        else if (EqualsIgnoringAsciiCase(attribute.name, "imagesrcset"))
            KeepFirst(attribute, &imageSrcset);
    }
    const bool preload =
        RelHolds(rel.value, "preload") && EqualsIgnoringAsciiCase(as.value, "image");
    if (!preload && !RelHolds(rel.value, "image_src"))
        return true;
    if (!href.name.empty() && !sink->OnValue(kind, href.written, ValueForm::Url))
        return false;
    return !preload || imageSrcset.name.empty() ||
           sink->OnValue(kind, imageSrcset.written, ValueForm::Srcset);
}

// The href of a sheet's <link>.
bool ReadStyleSheetLink(LinkKind kind, const char* p, const char* end, LinkValueSink* sink)
{
    Attribute rel, href;
    for (Attribute attribute; (p = ReadAttribute(p, end, &attribute)) != nullptr;) {
        if (EqualsIgnoringAsciiCase(attribute.name, "rel"))
            KeepFirst(attribute, &rel);
        else if (EqualsIgnoringAsciiCase(attribute.name, "href"))
            KeepFirst(attribute, &href);
    }
    return !RelHolds(rel.value, "stylesheet") || href.name.empty() ||
           sink->OnValue(kind, href.written, ValueForm::Url);
}

// The first style attribute of a tag. CSS names a picture only through a function, so a tag
// without "(" is passed by at the cost of one look.
bool ReadStyleAttribute(LinkKind kind, const char* p, const char* end, LinkValueSink* sink)
{
    if (std::memchr(p, '(', static_cast<std::size_t>(end - p)) == nullptr)
        return true;
    for (Attribute attribute; (p = ReadAttribute(p, end, &attribute)) != nullptr;) {
        if (EqualsIgnoringAsciiCase(attribute.name, "style"))
            return attribute.written.empty() ||
                   sink->OnValue(kind, attribute.written, ValueForm::Style);
    }
    return true;
}

bool ReportElement(LinkKind kind, const char*, const char*, LinkValueSink* sink)
{
    return sink->OnValue(kind, std::string_view(), ValueForm::None);
}

// An element and how a kind reads it.
struct ElementRule
{
    Element element;
    ElementReader read;
};

struct AttributeKindRule
{
    const ElementRule* elements;
    std::size_t elementCount;
};

const ElementRule kLazyElements[] = {{Element::Any, ReadDataAttributes}};
const ElementRule kSocialElements[] = {{Element::Meta, ReadSocialMeta},
                                       {Element::Link, ReadPictureLink}};
const ElementRule kScriptElements[] = {{Element::Script, ReportElement}};
// A <link> is never drawn: its style attribute names nothing.
const ElementRule kStylesElements[] = {{Element::Link, ReadStyleSheetLink},
                                       {Element::Any, ReadStyleAttribute}};

const AttributeKindRule kAttributeKindRules[kKindCount - kPatternKindCount] = {
    {kLazyElements, 1},
    {kSocialElements, 2},
    {kScriptElements, 1},
    {kStylesElements, 2},
};

// How the kind reads the element, or nullptr when it does not.
ElementReader ReaderOf(const AttributeKindRule& rule, Element element)
{
    for (std::size_t e = 0; e < rule.elementCount; ++e) {
        if (rule.elements[e].element == element || rule.elements[e].element == Element::Any)
            return rule.elements[e].read;
    }
    return nullptr;
}

// One pass over a page for every kind asked for.
class Scanner
{
public:
    Scanner(std::string_view text, LinkKinds kinds, LinkValueSink* sink)
        : m_p(text.data()), m_end(text.data() + text.size()), m_scanning(kinds & kAllKinds),
          m_sink(sink)
    {
        for (const char*& next : m_nextTag)
            next = m_p;
    }

    void Run()
    {
        while (m_scanning != 0 && m_p < m_end) {
            const void* open = std::memchr(m_p, '<', static_cast<std::size_t>(m_end - m_p));
            if (open == nullptr)
                return;
            m_tagStart = static_cast<const char*>(open);
            m_tagEnd = nullptr;
            m_p = m_tagStart + 1;
            if ((m_scanning & kPatternKinds) != 0)
                ReadPatternKinds();
            if ((m_scanning & ~kPatternKinds) != 0)
                ReadAttributeKinds();
            if (m_scanning != 0 && m_tagStart >= m_hiddenEnd)
                PassRawText();
        }
    }

private:
    // Where the tag at m_tagStart ends, its first ">"; nullptr when no ">" follows, and then
    // no later tag can end either and the scan is over.
    const char* TagEnd()
    {
        if (m_tagEnd == nullptr) {
            const void* close = std::memchr(m_p, '>', static_cast<std::size_t>(m_end - m_p));
            m_tagEnd = static_cast<const char*>(close);
            if (m_tagEnd == nullptr)
                m_scanning = 0;
        }
        return m_tagEnd;
    }

    bool Wants(int kind) const
    {
        return (m_scanning & (1u << kind)) != 0 && m_tagStart >= m_nextTag[kind];
    }

    // The kind read the tag; `more` is false when the sink wants no more of its values.
    void TagRead(int kind, bool more)
    {
        if (more)
            m_nextTag[kind] = m_tagEnd + 1;
        else
            m_scanning &= ~(1u << kind);
    }

    void ReadPatternKinds()
    {
        const char* name = SkipSpaces(m_p, m_end);
        const char* attributes = nullptr;
        const Tag tag = TagAt(name, m_end, &attributes);
        if (tag == Tag::None)
            return;
        for (int k = 0; k < kPatternKindCount; ++k) {
            const KindRule& rule = kKindRules[k];
            if (!Wants(k) || (name != m_p && !rule.spacesBeforeName))
                continue;
            const TagRule* tagRule = RuleOfTag(rule, tag);
            if (tagRule == nullptr)
                continue;
            if (TagEnd() == nullptr)
                return;
            TagRead(k, ScanAttributes(static_cast<LinkKind>(k), *tagRule, rule.spacesAroundEquals,
                                      attributes, m_tagEnd, m_sink));
        }
    }

    void ReadAttributeKinds()
    {
        if (m_p == m_end || !IsAsciiLetter(*m_p))
            return;
        const char* nameEnd = m_p;
        while (nameEnd < m_end && !IsHtmlSpace(*nameEnd) && *nameEnd != '/' && *nameEnd != '>')
            ++nameEnd;
        const Element element =
            ElementOf(std::string_view(m_p, static_cast<std::size_t>(nameEnd - m_p)));
        for (int k = kPatternKindCount; k < kKindCount; ++k) {
            if (!Wants(k))
                continue;
            const ElementReader read =
                ReaderOf(kAttributeKindRules[k - kPatternKindCount], element);
            if (read == nullptr)
                continue;
            if (TagEnd() == nullptr)
                return;
            TagRead(k, read(static_cast<LinkKind>(k), nameEnd, m_tagEnd, m_sink));
        }
    }

    // After a comment's or a script's start, the end of its text: no "<style" before it opens
    // a style's text. After a style's start tag, its text is passed by, handed out whole to
    // the styles kind.
    void PassRawText()
    {
        const char* const name = m_tagStart + 1;
        if (NameAt(name, m_end, "!--")) {
            // From the first "-", so that "<!-->" and "<!--->" end where they start, as HTML
            // reads them.
            const std::string_view rest(name + 1, static_cast<std::size_t>(m_end - name - 1));
            const std::size_t close = rest.find("-->");
            m_hiddenEnd = close == std::string_view::npos ? m_end : rest.data() + close + 3;
        } else if (StartTagAt(name, "script")) {
            m_hiddenEnd = EndTagFrom(name, "/script");
        } else if (StartTagAt(name, "style") && TagEnd() != nullptr) {
            const char* const text = m_tagEnd + 1;
            m_p = EndTagFrom(text, "/style");
            constexpr LinkKinds styles = LinkKindBit(LinkKind::Styles);
            if ((m_scanning & styles) != 0 &&
                !m_sink->OnValue(LinkKind::Styles,
                                 std::string_view(text, static_cast<std::size_t>(m_p - text)),
                                 ValueForm::StyleText))
                m_scanning &= ~styles;
        }
    }

    // Whether the tag named `name` (lower case) starts at p: its name then white space, "/",
    // ">" or the end.
    bool StartTagAt(const char* p, std::string_view name) const
    {
        if (!NameAt(p, m_end, name))
            return false;
        const char* const after = p + name.size();
        return after == m_end || IsHtmlSpace(*after) || *after == '/' || *after == '>';
    }

    // The "<" of the first end tag "<`name`" (lower case, from its "/") from p on, or the end.
    const char* EndTagFrom(const char* p, std::string_view name) const
    {
        while (const void* open = std::memchr(p, '<', static_cast<std::size_t>(m_end - p))) {
            const char* const tag = static_cast<const char*>(open);
            if (StartTagAt(tag + 1, name))
                return tag;
            p = tag + 1;
        }
        return m_end;
    }

    const char* m_p;
    const char* const m_end;
    const char* m_hiddenEnd = m_p; // of the last comment's or script's text
    LinkKinds m_scanning;
    LinkValueSink* const m_sink;
    const char* m_tagStart = nullptr; // the "<" being read
    const char* m_tagEnd = nullptr;   // its ">", once looked for
    // Each kind reads a tag to its first ">" and looks for its next tag after it.
    const char* m_nextTag[kKindCount];
};

} // namespace

void ScanLinkValues(std::string_view text, LinkKinds kinds, LinkValueSink* sink)
{
    Scanner(text, kinds, sink).Run();
}
