/*
 * Converts between wxString paths and the bytes of Linux file names. FromFsName walks the bytes
 * with NextUtf8Step, decoding each valid sequence and turning each byte that starts no valid one
 * into a byte mark. FsName encodes characters back to UTF-8 but writes a byte mark's byte as it
 * is. ShownName swaps byte marks for U+FFFD.
 */
#include "converter/fsname.h"

#include "common/utf8step.h"

namespace {

// The lone surrogates U+DC80 to U+DCFF stand for the bytes 80 to FF that are not UTF-8.
constexpr char32_t kByteMarks = 0xDC00;

bool IsByteMark(char32_t code)
{
    return code >= kByteMarks + 0x80 && code <= kByteMarks + 0xFF;
}

char32_t Decode(const unsigned char* bytes, size_t length)
{
    // The lead keeps its low 7 - length bits: for length 3, 0x7F >> 3 = 0x0F.
    char32_t code = length == 1 ? bytes[0] : bytes[0] & (0x7F >> length);
    for (size_t i = 1; i < length; ++i)
        code = (code << 6) | (bytes[i] & 0x3F);
    return code;
}

void AppendUtf8(std::string& out, char32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
        return;
    }
    // U+00E9 takes 2 bytes: C0 | 0x03 = C3, then 80 | 0x29 = A9.
    const size_t length = code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
    const unsigned char leads[] = {0, 0, 0xC0, 0xE0, 0xF0};
    out += static_cast<char>(leads[length] | (code >> (6 * (length - 1))));
    for (size_t i = length - 1; i-- > 0;)
        out += static_cast<char>(0x80 | ((code >> (6 * i)) & 0x3F));
}

// A character that no name read from disk holds (another surrogate, a value past U+10FFFF).
bool IsNoCharacter(char32_t code)
{
    return (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF;
}

} // namespace

std::string FsName(const wxString& path)
{
    std::string bytes;
    bytes.reserve(path.length());
    for (const wxUniChar c : path) {
        const char32_t code = c.GetValue();
        if (IsByteMark(code))
            bytes += static_cast<char>(code - kByteMarks);
        else
            AppendUtf8(bytes, IsNoCharacter(code) ? 0xFFFD : code);
    }
    return bytes;
}

wxString FromFsName(const char* name)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(name);
    size_t left = std::char_traits<char>::length(name);
    std::u32string codes;
    codes.reserve(left);
    while (left > 0) {
        const Utf8Step step = NextUtf8Step(bytes, left);
        // An invalid sequence marks only its first byte and the walk resumes one byte later: E0 A0
        // 41 gives U+DCE0, U+DCA0, 'A'.
        const size_t length = step.valid ? step.length : 0;
        codes += length > 0 ? Decode(bytes, length) : kByteMarks + bytes[0];
        const size_t used = length > 0 ? length : 1;
        bytes += used;
        left -= used;
    }
    wxString path;
    path.reserve(codes.size());
    for (const char32_t code : codes)
        path += wxUniChar(static_cast<wxUint32>(code));
    return path;
}

wxString ShownName(const wxString& path)
{
    wxString shown;
    shown.reserve(path.length());
    for (const wxUniChar c : path)
        shown += IsByteMark(c.GetValue()) ? wxUniChar(0xFFFD) : c;
    return shown;
}
