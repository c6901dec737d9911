#include "downloader/engine/linkscanner.h"

#include <cstring>

namespace {

// A tag and the attributes that hold its links, tried in this order at each place.
struct TagRule
{
    std::string_view name;
    std::string_view attributes[2];
};

struct KindRule
{
    const TagRule* tags;
    std::size_t tagCount;
    bool spacesBeforeName;   // "<  a"
    bool spacesAroundEquals; // "src = x"
};

const TagRule kFrameTags[] = {{"frame", {"src"}}};
const TagRule kLinkTags[] = {{"a", {"href"}}};
const TagRule kImageTags[] = {{"img", {"src"}}};
const TagRule kBaseTags[] = {{"base", {"href"}}};
// The iframe first: the iframes kind is this list's first entry alone.
const TagRule kEmbeddedTags[] = {
    {"iframe", {"src"}},          {"img", {"srcset"}},  {"source", {"src", "srcset"}},
    {"video", {"src", "poster"}}, {"audio", {"src"}},   {"embed", {"src"}},
    {"track", {"src"}},           {"object", {"data"}},
};

KindRule RuleOf(LinkKind kind)
{
    switch (kind) {
    case LinkKind::Frame:
        return {kFrameTags, 1, false, false};
    case LinkKind::Link:
        return {kLinkTags, 1, true, true};
    case LinkKind::Image:
        return {kImageTags, 1, false, true};
    case LinkKind::Base:
        return {kBaseTags, 1, false, true};
    case LinkKind::Embedded:
        return {kEmbeddedTags, sizeof kEmbeddedTags / sizeof kEmbeddedTags[0], false, true};
    case LinkKind::Iframes:
        break;
    }
    return {kEmbeddedTags, 1, false, true};
}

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

// Whether `name` (lower case) is written at p, in any case.
bool NameAt(const char* p, const char* end, std::string_view name)
{
    if (static_cast<std::size_t>(end - p) < name.size())
        return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = p[i];
        if ((c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c) != name[i])
            return false;
    }
    return true;
}

// After "<": the tag of the kind opened there, and where its attribute text starts; nullptr
// when none is.
const char* AttributesOfTagAt(const KindRule& rule, const char* p, const char* end,
                              const TagRule** tag)
{
    if (rule.spacesBeforeName)
        p = SkipSpaces(p, end);
    for (std::size_t t = 0; t < rule.tagCount; ++t) {
        const std::string_view name = rule.tags[t].name;
        if (!NameAt(p, end, name))
            continue;
        const char* afterName = p + name.size();
        const char* attributes = SkipSpaces(afterName, end);
        if (attributes == afterName)
            return nullptr;
        *tag = &rule.tags[t];
        return attributes;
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

// Every value of the tag's attributes in [p, end), left to right. False when the sink ended
// the scan.
bool ScanAttributes(const TagRule& tag, bool spacesAroundEquals, const char* p, const char* end,
                    LinkValueSink* sink)
{
    for (; p < end; ++p) {
        for (const std::string_view attribute : tag.attributes) {
            if (attribute.empty())
                break;
            const char* value = ValueStart(p, end, attribute, spacesAroundEquals);
            if (value == nullptr)
                continue;
            const char* valueEnd = ValueEnd(value, end);
            if (!sink->OnValue(std::string_view(value, static_cast<std::size_t>(valueEnd - value)),
                               attribute == "srcset"))
                return false;
            p = valueEnd - 1; // the next search starts where this value ends
            break;
        }
    }
    return true;
}

} // namespace

void ScanLinkValues(std::string_view text, LinkKind kind, LinkValueSink* sink)
{
    const KindRule rule = RuleOf(kind);
    const char* p = text.data();
    const char* const end = text.data() + text.size();
    while (p < end) {
        const void* open = std::memchr(p, '<', static_cast<std::size_t>(end - p));
        if (open == nullptr)
            return;
        p = static_cast<const char*>(open) + 1;
        const TagRule* tag = nullptr;
        const char* attributes = AttributesOfTagAt(rule, p, end, &tag);
        if (attributes == nullptr)
            continue;
        const void* close =
            std::memchr(attributes, '>', static_cast<std::size_t>(end - attributes));
        if (close == nullptr) // no later tag can end either
            return;
        const char* tagEnd = static_cast<const char*>(close);
        if (!ScanAttributes(*tag, rule.spacesAroundEquals, attributes, tagEnd, sink))
            return;
        p = tagEnd + 1;
    }
}
