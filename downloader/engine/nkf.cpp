#include "downloader/engine/nkf.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <string>
#include <uchardet/uchardet.h>

namespace {

// Where a declared charset is looked for: the head of any sensible page.
constexpr size_t kDeclarationScanBytes = 64 * 1024;
// Enough for the detector to be sure, and bounded: it slows down on long repetitive text.
constexpr size_t kDetectionSampleBytes = 8 * 1024;
const char kReplacement[] = "\xEF\xBF\xBD"; // U+FFFD

struct Bytes
{
    const unsigned char* data;
    size_t size;
};

// The output buffer as it fills; `cut` once something did not fit.
struct Output
{
    char* data;
    size_t size;
    size_t used = 0;
    bool cut = false;
};

bool StartsWith(Bytes in, const char* prefix)
{
    const size_t length = std::strlen(prefix);
    return in.size >= length && std::memcmp(in.data, prefix, length) == 0;
}

// The encoding a byte order mark names, and the mark's length; nullptr without one.
const char* EncodingOfBom(Bytes in, size_t* bomLength)
{
    if (StartsWith(in, "\xEF\xBB\xBF")) {
        *bomLength = 3;
        return "UTF-8";
    }
    *bomLength = 2;
    if (StartsWith(in, "\xFF\xFE"))
        return "UTF-16LE";
    if (StartsWith(in, "\xFE\xFF"))
        return "UTF-16BE";
    return nullptr;
}

bool IsSevenBit(Bytes in)
{
    return std::none_of(in.data, in.data + in.size, [](unsigned char c) { return c >= 0x80; });
}

// Seven-bit text without escape sequences (an ESC may start ISO-2022-JP).
bool IsPlainAscii(Bytes in)
{
    return IsSevenBit(in) && std::find(in.data, in.data + in.size, 0x1B) == in.data + in.size;
}

bool IsValidUtf8(Bytes in)
{
    size_t i = 0;
    while (i < in.size) {
        const unsigned char c = in.data[i];
        size_t length;
        unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
        if (c < 0x80)
            length = 1;
        else if (c >= 0xC2 && c <= 0xDF)
            length = 2;
        else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            low = c == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
            high = c == 0xED ? 0x9F : 0xBF; // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            low = c == 0xF0 ? 0x90 : 0x80;
            high = c == 0xF4 ? 0x8F : 0xBF;
        } else
            return false;
        if (length > in.size - i)
            return false;
        for (size_t k = 1; k < length; ++k) {
            const unsigned char next = in.data[i + k];
            if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF))
                return false;
        }
        i += length;
    }
    return true;
}

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// First case-insensitive occurrence of `needle` (lower case) in [from, to), or `to`.
const unsigned char* FindNoCase(const unsigned char* from, const unsigned char* to,
                                const char* needle)
{
    const size_t length = std::strlen(needle);
    for (const unsigned char* p = from; p + length <= to; ++p) {
        size_t k = 0;
        while (k < length && std::tolower(p[k]) == static_cast<unsigned char>(needle[k]))
            ++k;
        if (k == length)
            return p;
    }
    return to;
}

// The value of `name`=value inside [from, to), quoted or not: "charset=Shift_JIS" both as a
// meta attribute and inside a content attribute.
std::string ValueAfter(const unsigned char* from, const unsigned char* to, const char* name)
{
    const unsigned char* p = FindNoCase(from, to, name);
    if (p == to)
        return std::string();
    p += std::strlen(name);
    while (p < to && std::isspace(*p))
        ++p;
    if (p == to || *p != '=')
        return std::string();
    ++p;
    while (p < to && (std::isspace(*p) || *p == '"' || *p == '\''))
        ++p;
    const unsigned char* end = p;
    while (end < to && (std::isalnum(*end) || (*end != 0 && std::strchr("-_.:", *end) != nullptr)))
        ++end;
    return std::string(p, end);
}

// The charset an XML declaration or a meta tag near the top of the page names, or "".
std::string DeclaredCharset(Bytes in)
{
    const unsigned char* const limit = in.data + std::min(in.size, kDeclarationScanBytes);
    if (StartsWith(in, "<?xml")) {
        const unsigned char* end = FindNoCase(in.data, limit, "?>");
        const std::string encoding = ValueAfter(in.data, end, "encoding");
        if (!encoding.empty())
            return encoding;
    }
    for (const unsigned char* tag = FindNoCase(in.data, limit, "<meta"); tag != limit;
         tag = FindNoCase(tag + 1, limit, "<meta")) {
        const unsigned char* end = std::find(tag, limit, '>');
        const std::string charset = ValueAfter(tag, end, "charset");
        if (!charset.empty())
            return charset;
    }
    return std::string();
}

// What the detector reads. On a mostly-ASCII page the markup outweighs a few Japanese
// characters, which then read as a Western encoding, so it gets the runs of 8-bit bytes, each
// with the byte after it (a Shift_JIS trail byte may be 7-bit). Seven-bit text with escapes
// (ISO-2022-JP) is read from its start.
std::string DetectionSample(Bytes in)
{
    if (IsSevenBit(in))
        return std::string(in.data, in.data + std::min(in.size, kDetectionSampleBytes));
    std::string sample;
    size_t i = 0;
    while (i < in.size && sample.size() < kDetectionSampleBytes) {
        if (in.data[i] < 0x80) {
            ++i;
            continue;
        }
        while (i < in.size && in.data[i] >= 0x80 && sample.size() < kDetectionSampleBytes)
            sample += static_cast<char>(in.data[i++]);
        if (i < in.size && sample.size() < kDetectionSampleBytes)
            sample += static_cast<char>(in.data[i++]);
    }
    return sample;
}

std::string DetectedCharset(Bytes in)
{
    const std::string sample = DetectionSample(in);
    uchardet_t detector = uchardet_new();
    uchardet_handle_data(detector, sample.data(), sample.size());
    uchardet_data_end(detector);
    std::string charset = uchardet_get_charset(detector);
    uchardet_delete(detector);
    return charset;
}

// The iconv name for a charset as pages and the detector name it.
std::string IconvName(const std::string& charset)
{
    const std::string name = Lower(charset);
    // Shift_JIS pages are written with the Windows superset (circled digits, wave dash...).
    for (const char* sjis : {"shift_jis", "shift-jis", "sjis", "x-sjis", "ms_kanji", "windows-31j",
                             "csshiftjis", "cp932"})
        if (name == sjis)
            return "CP932";
    // Browsers read these as windows-1252, its superset.
    for (const char* latin : {"iso-8859-1", "iso8859-1", "latin1", "us-ascii", "ascii"})
        if (name == latin)
            return "WINDOWS-1252";
    if (name == "utf-8" || name == "utf8")
        return "UTF-8";
    if (name == "x-euc-jp")
        return "EUC-JP";
    // A declaration readable as ASCII cannot be in UTF-16 or UTF-32.
    if (name.rfind("utf-16", 0) == 0 || name.rfind("utf-32", 0) == 0)
        return "UTF-8";
    return name;
}

void CopyAscii(Bytes in, Output* out)
{
    const size_t length = std::min(in.size, out->size);
    std::memcpy(out->data, in.data, length);
    out->used = length;
    out->cut = length < in.size;
}

// Copies valid UTF-8, cut before the first character that does not fit whole.
void CopyUtf8(Bytes in, Output* out)
{
    size_t length = std::min(in.size, out->size);
    if (length < in.size)
        while (length > 0 && (in.data[length] & 0xC0) == 0x80)
            --length;
    std::memcpy(out->data, in.data, length);
    out->used = length;
    out->cut = length < in.size;
}

// Converts with iconv: an invalid byte becomes U+FFFD and is skipped, an incomplete character
// at the very end is dropped, and the shift state is flushed at the end (ISO-2022-JP).
void ConvertWithIconv(iconv_t cd, Bytes in, Output* out)
{
    char* input = const_cast<char*>(reinterpret_cast<const char*>(in.data));
    size_t inputLeft = in.size;
    char* output = out->data;
    size_t outputLeft = out->size;
    while (inputLeft > 0 && iconv(cd, &input, &inputLeft, &output, &outputLeft) == size_t(-1)) {
        if (errno == E2BIG) {
            out->cut = true;
            break;
        }
        if (errno == EINVAL)
            break;
        ++input;
        --inputLeft;
        if (outputLeft < sizeof kReplacement - 1) {
            out->cut = true;
            break;
        }
        std::memcpy(output, kReplacement, sizeof kReplacement - 1);
        output += sizeof kReplacement - 1;
        outputLeft -= sizeof kReplacement - 1;
    }
    if (!out->cut && iconv(cd, nullptr, nullptr, &output, &outputLeft) == size_t(-1))
        out->cut = true;
    out->used = out->size - outputLeft;
}

bool ConvertFrom(const std::string& charset, Bytes in, Output* out)
{
    if (charset == "UTF-8" && IsValidUtf8(in)) {
        CopyUtf8(in, out);
        return true;
    }
    iconv_t cd = iconv_open("UTF-8", charset.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    ConvertWithIconv(cd, in, out);
    iconv_close(cd);
    return true;
}

// The page as UTF-8: a byte order mark, then a declared charset, then detection decide.
void ConvertToUtf8(Bytes in, Output* out)
{
    size_t bomLength = 0;
    if (const char* bomEncoding = EncodingOfBom(in, &bomLength)) {
        ConvertFrom(bomEncoding, Bytes{in.data + bomLength, in.size - bomLength}, out);
        return;
    }
    if (IsPlainAscii(in)) {
        CopyAscii(in, out);
        return;
    }
    const std::string declared = DeclaredCharset(in);
    if (!declared.empty() && ConvertFrom(IconvName(declared), in, out))
        return;
    // Seven-bit text with escapes is valid UTF-8 too, but detection tells ISO-2022-JP.
    if (!IsSevenBit(in) && IsValidUtf8(in)) {
        CopyUtf8(in, out);
        return;
    }
    const std::string detected = DetectedCharset(in);
    if (!detected.empty() && ConvertFrom(IconvName(detected), in, out))
        return;
    ConvertFrom("WINDOWS-1252", in, out);
}

} // namespace

bool SetNkfOption(const char* option)
{
    return option != nullptr && std::strcmp(option, "-w") == 0;
}

bool NkfConvertSafe(char* out, unsigned long outSize, unsigned long* written, const char* in,
                    unsigned long inSize)
{
    if (written != nullptr)
        *written = 0;
    if (out == nullptr || written == nullptr || (in == nullptr && inSize > 0))
        return false;
    if (inSize == 0)
        return true;
    Output output{out, outSize};
    ConvertToUtf8(Bytes{reinterpret_cast<const unsigned char*>(in), inSize}, &output);
    *written = output.used;
    return !output.cut;
}
