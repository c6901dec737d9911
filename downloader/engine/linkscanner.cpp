#include "downloader/engine/linkscanner.h"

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
    {"a", Tag::A},           {"frame", Tag::Frame}, {"img", Tag::Img},     {"base", Tag::Base},
    {"iframe", Tag::Iframe}, {"source", Tag::Source}, {"video", Tag::Video}, {"audio", Tag::Audio},
    {"embed", Tag::Embed},   {"track", Tag::Track}, {"object", Tag::Object},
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

constexpr int kKindCount = 6;
static_assert(static_cast<int>(LinkKind::Iframes) + 1 == kKindCount, "a rule for every kind");

const KindRule kKindRules[kKindCount] = {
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

char AsciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

bool IsAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Whether `name` (lower case) is written at p, in any case.
bool NameAt(const char* p, const char* end, std::string_view name)
{
    if (static_cast<std::size_t>(end - p) < name.size())
        return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (AsciiLower(p[i]) != name[i])
            return false;
    }
    return true;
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
                               attribute == "srcset"))
                return false;
            p = valueEnd - 1; // the next search starts where this value ends
            break;
        }
    }
    return true;
}

} // namespace

void ScanLinkValues(std::string_view text, LinkKinds kinds, LinkValueSink* sink)
{
    const char* p = text.data();
    const char* const end = text.data() + text.size();
    // Each kind reads a tag to its first ">" and looks for its next tag after it.
    const char* nextTag[kKindCount];
    for (const char*& next : nextTag)
        next = p;
    LinkKinds scanning = kinds & ((1u << kKindCount) - 1);
    while (scanning != 0 && p < end) {
        const void* open = std::memchr(p, '<', static_cast<std::size_t>(end - p));
        if (open == nullptr)
            return;
        const char* const tagStart = static_cast<const char*>(open);
        p = tagStart + 1;
        const char* name = SkipSpaces(p, end);
        const char* attributes = nullptr;
        const Tag tag = TagAt(name, end, &attributes);
        if (tag == Tag::None)
            continue;
        const char* tagEnd = nullptr;
        for (int k = 0; k < kKindCount; ++k) {
            const LinkKinds bit = 1u << k;
            const KindRule& rule = kKindRules[k];
            if ((scanning & bit) == 0 || tagStart < nextTag[k] ||
                (name != p && !rule.spacesBeforeName))
                continue;
            const TagRule* tagRule = RuleOfTag(rule, tag);
            if (tagRule == nullptr)
                continue;
            if (tagEnd == nullptr) {
                const void* close =
                    std::memchr(attributes, '>', static_cast<std::size_t>(end - attributes));
                if (close == nullptr) // no later tag can end either
                    return;
                tagEnd = static_cast<const char*>(close);
            }
            if (ScanAttributes(static_cast<LinkKind>(k), *tagRule, rule.spacesAroundEquals,
                               attributes, tagEnd, sink))
                nextTag[k] = tagEnd + 1;
            else
                scanning &= ~bit;
        }
    }
}
