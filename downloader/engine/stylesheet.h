#pragma once

#include "downloader/engine/linkbase.h"

#include <string>
#include <string_view>
#include <vector>

// What CSS links to: the pictures of its url() values and of the bare strings of image-set()
// and -webkit-image-set(), and the sheets its @import rules name. The text is read as CSS
// reads it: comments, strings with their escapes and line continuations, and escapes in names
// and url() values, so that a url() inside a comment or a string names nothing. Pure: any
// thread. Reads only the text given, in time linear in its length, without recursion.

// A sheet's links, resolved, in the order of the text.
struct StyleSheetLinks
{
    std::vector<std::string> pictures;
    std::vector<std::string> imports;
};

enum class StyleLink {
    Picture, // a url() value or an image-set() string
    Import,  // the target of an @import
};

// Receives each link of a sheet as it is read.
class StyleLinkSink
{
public:
    virtual ~StyleLinkSink() = default;
    // `url` is an absolute http or https URL, valid during the call only.
    virtual void OnStyleLink(StyleLink kind, std::string_view url) = 0;
};

// A sheet's bytes as UTF-8, read in the encoding that the first of these names: a byte order
// mark (UTF-8, UTF-16LE or UTF-16BE), an @charset rule written as the sheet's very first bytes
// (`@charset "name";`), the charset of the answer's Content-Type (the parameter's value,
// quotes allowed; empty for none); else UTF-8. A name iconv does not know counts as none.
// Bytes that cannot be decoded become U+FFFD.
std::string StyleSheetText(std::string_view bytes, std::string_view answerCharset);

// The links of CSS text (a sheet, a <style> element's text or a style attribute's
// declarations, as UTF-8), resolved against `base`: the sheet's own URL, or the page's for CSS
// inside a page. A value that resolves to nothing (an empty url(), a "#fragment") or to another
// scheme than http and https (a data: picture) names nothing. Each goes to the sink, or is
// appended to the lists.
void ReadStyleSheet(std::string_view css, const LinkBase& base, StyleLinkSink* sink);
void ReadStyleSheet(std::string_view css, const LinkBase& base, StyleSheetLinks* links);
