#pragma once

#include <string>
#include <string_view>

// Character references in an attribute value, decoded as HTML reads them: every named
// reference HTML defines, written with its semicolon ("&amp;", "&quot;", "&eacute;"), and
// numeric ones ("&#38;", "&#x26;", the semicolon optional). A numeric reference to nothing
// (0, a surrogate, past U+10FFFF) gives U+FFFD; 128 to 159 give the Windows-1252 characters,
// as browsers read them. A reference that names nothing stays as written. Appends the UTF-8
// `value`, decoded, to *out. Any thread.
void AppendDecodedCharRefs(std::string_view value, std::string* out);
