#pragma once

#include <string_view>

// Finds the attribute values a page links through, in its UTF-8 text, without a regular
// expression and without allocating. Each kind reads like its pattern of tag and value:
//   frame     <frame\s+([^>]*)>          src=(V)
//   link      <\s*a\s+([^>]*)>           href\s*=\s*(V)
//   image     <img\s+([^>]*)>            src\s*=\s*(V)
//   base      <base\s+([^>]*)>           href\s*=\s*(V)
//   embedded  <(iframe|img|source|video|audio|embed|track|object)\s+([^>]*)>, with the
//             tag's attributes below, spaces allowed around "="
//   iframes   the same for iframe alone
// where V is "[^"]*"|'[^']*'|"?'?[^"\s]* and \s is any Unicode white space. Names are matched
// without regard to ASCII case, as HTML reads them (not with the Unicode folds a pattern's
// "(?i)" also allows, such as "\u017Frc" for "src"). A tag reads to its first ">", the next one of
// the same kind is looked for after it, and every matching attribute of a tag counts, in the order
// written.
enum class LinkKind {
    Frame,
    Link,
    Image,
    Base,
    Embedded,
    Iframes,
};

// Kinds scanned together: a bit (LinkKindBit) for each.
using LinkKinds = unsigned;

constexpr LinkKinds LinkKindBit(LinkKind kind)
{
    return 1u << static_cast<unsigned>(kind);
}

// Receives each value of a kind as written (quotes included) and whether it is a srcset;
// returns false when it wants no more values of that kind.
class LinkValueSink
{
public:
    virtual ~LinkValueSink() = default;
    virtual bool OnValue(LinkKind kind, std::string_view written, bool srcset) = 0;
};

// Every value of the kinds in `kinds` in `text` (valid UTF-8), read in one pass: each kind's
// values come in the order of the page, as a scan for that kind alone finds them; values of
// different kinds interleave. Any thread.
void ScanLinkValues(std::string_view text, LinkKinds kinds, LinkValueSink* sink);
