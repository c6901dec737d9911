#pragma once

#include <string_view>

// Finds the attribute values a page links through, in its UTF-8 text, without a regular
// expression and without allocating.
//
// The first kinds read like their pattern of tag and value:
//   frame     <frame\s+([^>]*)>          src=(V)
//   link      <\s*a\s+([^>]*)>           href\s*=\s*(V)
//   image     <img\s+([^>]*)>            src\s*=\s*(V)
//   base      <base\s+([^>]*)>           href\s*=\s*(V)
//   embedded  <(iframe|img|source|video|audio|embed|track|object)\s+([^>]*)>, with the
//             tag's attributes below, spaces allowed around "="
//   iframes   the same for iframe alone
// where V is "[^"]*"|'[^']*'|"?'?[^"\s]* and \s is any Unicode white space. Names are matched
// without regard to ASCII case, as HTML reads them (not with the Unicode folds a pattern's
// "(?i)" also allows, such as "\u017Frc" for "src").
//
// The kinds after them read a tag's attributes as HTML does: a name, then optionally "=" and
// a value in double quotes, single quotes or none, ASCII white space or "/" between
// attributes; the tag's name follows "<" at once:
//   lazy      every attribute whose name begins with "data-", of any element
//   social    <meta> whose property or name is og:image, og:image:url, og:image:secure_url,
//             twitter:image or twitter:image:src: its content; <link> whose rel holds
//             image_src: its href; <link> whose rel holds preload and whose "as" is image: its
//             href and imagesrcset
//   script    each <script> start tag, without a value
//   styles    the first style attribute of any element but <link>, when its tag holds a
//             "(" (CSS names a picture only through a function); the text of each <style>
//             element; the href of each <link> whose rel holds stylesheet
//
// Every kind reads a tag to its first ">" (quotes or not) and looks for its next tag after
// it, and every matching attribute of a tag counts, in the order written. Tags inside
// comments, scripts and <noscript> count as any others. The text of a <style> element, up to
// its "</style" (or the end of the page), is CSS: no kind reads tags in it. A "<style" inside
// a comment or a script opens no such text, nor does one inside a style's text.
enum class LinkKind {
    Frame,
    Link,
    Image,
    Base,
    Embedded,
    Iframes,
    Lazy,
    Social,
    Script,
    Styles,
};

// Kinds scanned together: a bit (LinkKindBit) for each.
using LinkKinds = unsigned;

constexpr LinkKinds LinkKindBit(LinkKind kind)
{
    return 1u << static_cast<unsigned>(kind);
}

// What a value holds.
enum class ValueForm {
    Url,         // one URL
    Srcset,      // a srcset: URLs, each with its descriptors ("a.jpg 1x, b.jpg 2x")
    UrlOrSrcset, // either, as the value reads (a data- attribute's)
    None,        // no value: the tag itself counts (a <script>)
    Style,       // a style attribute's declarations, as written (quotes and references)
    StyleText,   // a <style> element's text, as is
};

// Receives each value of a kind as written (quotes included); returns false when it wants no
// more values of that kind.
class LinkValueSink
{
public:
    virtual ~LinkValueSink() = default;
    virtual bool OnValue(LinkKind kind, std::string_view written, ValueForm form) = 0;
};

// Every value of the kinds in `kinds` in `text` (valid UTF-8), read in one pass: each kind's
// values come in the order of the page, as a scan for that kind alone finds them; values of
// different kinds interleave. Any thread.
void ScanLinkValues(std::string_view text, LinkKinds kinds, LinkValueSink* sink);
