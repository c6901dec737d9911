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

// Receives each value as written (quotes included) and whether it is a srcset; returns false
// to end the scan.
class LinkValueSink
{
public:
    virtual ~LinkValueSink() = default;
    virtual bool OnValue(std::string_view written, bool srcset) = 0;
};

// Every value of the kind in `text` (valid UTF-8), in the order of the page. Any thread.
void ScanLinkValues(std::string_view text, LinkKind kind, LinkValueSink* sink);
