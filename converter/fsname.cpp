#include "converter/fsname.h"

namespace {

// The lone surrogates U+DC80 to U+DCFF stand for the bytes 80 to FF that are not UTF-8.
constexpr char32_t kByteMarks = 0xDC00;

bool IsByteMark(char32_t code)
{
    return code >= kByteMarks + 0x80 && code <= kByteMarks + 0xFF;
}

bool IsContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// The length of the valid UTF-8 sequence that starts `bytes`, `left` bytes long, or 0 when
// its first byte starts none. The second byte's bounds rule out overlong forms, surrogates
// and values past U+10FFFF.
size_t SequenceLength(const unsigned char* bytes, size_t left)
{
    const unsigned char lead = bytes[0];
    if (lead < 0x80)
        return 1;
    size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : low;
        high = lead == 0xED ? 0x9F : high;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : low;
        high = lead == 0xF4 ? 0x8F : high;
    } else {
        return 0;
    }
    if (left < length || bytes[1] < low || bytes[1] > high)
        return 0;
    for (size_t i = 2; i < length; ++i)
        if (!IsContinuation(bytes[i]))
            return 0;
    return length;
}

char32_t Decode(const unsigned char* bytes, size_t length)
{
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
        const size_t length = SequenceLength(bytes, left);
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
