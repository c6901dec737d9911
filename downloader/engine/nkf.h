#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The character-code converter: turns a page's bytes, whatever their Japanese or Western
// encoding, into UTF-8. The encoding is taken from a byte order mark, else from a charset the
// page declares; else bytes that are valid UTF-8 are kept as they are; else it is detected,
// and Windows-1252 is read when nothing is. Every call opens its own converter and detector
// and keeps no state between calls; the link extractor still converts one page at a time,
// under DownContentThread::s_mutexNkf.

// Whether `option` is "-w" (UTF-8), the only output there is. It selects nothing: every
// conversion gives UTF-8 whatever was asked.
bool SetNkfOption(const char* option);

// The whole of `in` (inSize bytes) as UTF-8, however much it grows. Always valid UTF-8 (no
// overlong form, no surrogate, nothing past U+10FFFF): what cannot be converted becomes U+FFFD
// and the conversion goes on; an invalid UTF-16 or UCS-4 code unit is replaced whole, so the
// rest keeps its alignment. Time linear in inSize.
std::string NkfConvertToUtf8(const char* in, std::size_t inSize);

// The same into `out` (outSize bytes), setting *written to the bytes written. Output that does
// not fit is cut after the last whole character, so it stays valid UTF-8. Never reads or
// writes outside the two buffers. Returns false when the output was cut or an argument is
// null.
bool NkfConvertSafe(char* out, unsigned long outSize, unsigned long* written, const char* in,
                    unsigned long inSize);

// The page's UTF-8 form when that is its own bytes, which are only checked: seven-bit text
// without escapes, or valid UTF-8 that neither a byte order mark nor a declared charset says
// is something else (a UTF-8 mark is left out of the view). Else nullopt: NkfConvertToUtf8
// converts it. Gives what NkfConvertToUtf8 gives whenever it gives something. Takes no lock.
std::optional<std::string_view> NkfUtf8AsIs(const char* in, std::size_t inSize);

// The bytes as UTF-8, read in the encoding their byte order mark names (the mark left out),
// else in `charset` (a name as pages and servers write it, Shift_JIS read as its Windows
// superset); nullopt when there is no mark and iconv knows no such charset. What cannot be
// converted becomes U+FFFD, as above. Takes no lock.
std::optional<std::string> NkfConvertFrom(std::string_view bytes, const std::string& charset);
