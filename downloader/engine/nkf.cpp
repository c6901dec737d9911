#include "downloader/engine/nkf.h"

#include "common/utf8step.h"
#include "downloader/util/textcase.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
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

// The length of the seven-bit run at the start of [from, to), read eight bytes at a time.
size_t SevenBitRun(const unsigned char* from, const unsigned char* to)
{
    const unsigned char* p = from;
    for (uint64_t word; to - p >= 8; p += 8) {
        std::memcpy(&word, p, 8);
        if ((word & 0x8080808080808080u) != 0)
            break;
    }
    while (p < to && *p < 0x80)
        ++p;
    return static_cast<size_t>(p - from);
}

bool IsSevenBit(Bytes in)
{
    return SevenBitRun(in.data, in.data + in.size) == in.size;
}

// Seven-bit text without escape sequences (an ESC may start ISO-2022-JP).
bool IsPlainAscii(Bytes in)
{
    return IsSevenBit(in) && std::memchr(in.data, 0x1B, in.size) == nullptr;
}

// The length of the valid UTF-8 sequence at data[i], or 0 when none starts there.
size_t Utf8SequenceLength(Bytes in, size_t i)
{
    const Utf8Step step = NextUtf8Step(in.data + i, in.size - i);
    return step.valid ? step.length : 0;
}

bool IsValidUtf8(Bytes in)
{
    for (size_t i = 0; i < in.size;) {
        i += SevenBitRun(in.data + i, in.data + in.size);
        if (i == in.size)
            break;
        const size_t length = Utf8SequenceLength(in, i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

Bytes BytesOf(const std::string& text)
{
    return Bytes{reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

// Replaces every byte that starts no valid sequence with U+FFFD: iconv passes some values on
// that UTF-8 cannot hold (past U+10FFFF from UTF-8 or UCS-4 input).
void MakeValidUtf8(std::string* text)
{
    const Bytes in = BytesOf(*text);
    if (IsValidUtf8(in))
        return;
    std::string valid;
    valid.reserve(in.size + in.size / 2);
    for (size_t i = 0; i < in.size;) {
        const size_t length = Utf8SequenceLength(in, i);
        if (length == 0) {
            valid += kReplacement;
            ++i;
        } else {
            valid.append(reinterpret_cast<const char*>(in.data + i), length);
            i += length;
        }
    }
    text->swap(valid);
}

// First case-insensitive occurrence of `needle` (ASCII, lower case) in [from, to), or `to`.
const unsigned char* FindNoCase(const unsigned char* from, const unsigned char* to,
                                const char* needle)
{
    const size_t length = std::strlen(needle);
    for (const unsigned char* p = from; p + length <= to; ++p) {
        size_t k = 0;
        while (k < length && AsciiLower(p[k]) == static_cast<unsigned char>(needle[k]))
            ++k;
        if (k == length)
            return p;
    }
    return to;
}

// The value at p, just past an attribute's name, up to `to`: optional spaces, "=", optional
// spaces and quotes, then the value's characters; "" without the "=".
std::string ValueAt(const unsigned char* p, const unsigned char* to)
{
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

// The value of the first `name` inside [from, to), quoted or not: "charset=Shift_JIS" both as
// a meta attribute and inside a content attribute.
std::string ValueAfter(const unsigned char* from, const unsigned char* to, const char* name)
{
    const unsigned char* p = FindNoCase(from, to, name);
    return p == to ? std::string() : ValueAt(p + std::strlen(name), to);
}

// The charset of the first meta tag that names one. A tag reads from its "<meta" to the next
// ">", so the tags opened before one ">" share their end, and all those before the same
// "charset" share their answer: each is asked once, and every byte is read a bounded number
// of times however many tags a page opens.
std::string MetaCharset(const unsigned char* from, const unsigned char* limit)
{
    static const char kName[] = "charset";
    const unsigned char* tag = FindNoCase(from, limit, "<meta");
    while (tag != limit) {
        const unsigned char* end = std::find(tag, limit, '>');
        while (tag != end) {
            const unsigned char* name = FindNoCase(tag, end, kName);
            if (name == end)
                break;
            const std::string charset = ValueAt(name + sizeof kName - 1, end);
            if (!charset.empty())
                return charset;
            tag = FindNoCase(name + 1, end, "<meta");
        }
        tag = FindNoCase(end, limit, "<meta");
    }
    return std::string();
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
    return MetaCharset(in.data, limit);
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

// How many bytes iconv writes for `text` in the converter's charset, from its initial state.
size_t EncodedLength(iconv_t cd, const char* text)
{
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char buffer[32];
    char* input = const_cast<char*>(text);
    size_t inputLeft = std::strlen(text);
    char* output = buffer;
    size_t outputLeft = sizeof buffer;
    iconv(cd, &input, &inputLeft, &output, &outputLeft);
    iconv(cd, nullptr, nullptr, &output, &outputLeft);
    return sizeof buffer - outputLeft;
}

// The bytes of one code unit of a charset: 2 for UTF-16, 4 for UCS-4, 1 for the byte-oriented
// ones and for names iconv does not know. One more "A" costs one unit, whatever mark or
// escape the charset writes first.
size_t CodeUnitWidth(const std::string& charset)
{
    iconv_t cd = iconv_open(charset.c_str(), "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return 1;
    const size_t one = EncodedLength(cd, "A");
    const size_t two = EncodedLength(cd, "AA");
    iconv_close(cd);
    return two > one ? two - one : 1;
}

// The iconv name for a charset as pages and the detector name it.
std::string IconvName(const std::string& charset)
{
    const std::string name = AsciiLowerCase(charset);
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
    // A declaration readable as ASCII cannot be in a charset of wider code units (UTF-16,
    // UCS-4 and their many aliases).
    if (CodeUnitWidth(name) > 1)
        return "UTF-8";
    return name;
}

// Runs iconv on the input until it is used up or stops for another reason than a full output,
// appending what it writes to *out through a small buffer: the page's text is written once,
// never zero-filled or moved ahead of it. False, with errno, when iconv stopped early. With a
// null *input it flushes the shift state.
bool IconvAppend(iconv_t cd, char** input, size_t* inputLeft, std::string* out)
{
    char buffer[16 * 1024];
    for (;;) {
        char* output = buffer;
        size_t outputLeft = sizeof buffer;
        const size_t result = iconv(cd, input, inputLeft, &output, &outputLeft);
        const int error = errno;
        out->append(buffer, sizeof buffer - outputLeft);
        if (result != size_t(-1))
            return true;
        if (error != E2BIG) {
            errno = error;
            return false;
        }
    }
}

// Converts the whole input with iconv: an invalid code unit becomes U+FFFD and is skipped
// whole (two bytes of UTF-16, so that the rest keeps its alignment), so does an incomplete
// character at the very end (a page cut inside one, a high surrogate with nothing after it),
// and the shift state is flushed at the end (ISO-2022-JP). What follows a bad unit never
// changes what it became.
void ConvertWithIconv(iconv_t cd, const std::string& charset, Bytes in, std::string* out)
{
    char* input = const_cast<char*>(reinterpret_cast<const char*>(in.data));
    size_t inputLeft = in.size;
    size_t unitWidth = 0; // looked up at the first invalid unit
    out->clear();
    // Japanese text grows by half from two-byte codes to three-byte UTF-8; reserving touches
    // no page of it yet.
    out->reserve(in.size + in.size / 2);
    while (!IconvAppend(cd, &input, &inputLeft, out)) {
        if (inputLeft == 0 || (errno != EILSEQ && errno != EINVAL))
            break;
        if (errno == EINVAL) {
            out->append(kReplacement);
            break;
        }
        if (unitWidth == 0)
            unitWidth = CodeUnitWidth(charset);
        const size_t skip = std::min(unitWidth, inputLeft);
        input += skip;
        inputLeft -= skip;
        out->append(kReplacement);
    }
    char* flush = nullptr;
    size_t none = 0;
    IconvAppend(cd, &flush, &none, out);
}

bool ConvertFrom(const std::string& charset, Bytes in, std::string* out)
{
    if (charset == "UTF-8" && IsValidUtf8(in)) {
        out->assign(in.data, in.data + in.size);
        return true;
    }
    iconv_t cd = iconv_open("UTF-8", charset.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    ConvertWithIconv(cd, charset, in, out);
    iconv_close(cd);
    MakeValidUtf8(out);
    return true;
}

// The page as UTF-8: a byte order mark, then a declared charset, then detection decide.
void ConvertToUtf8(Bytes in, std::string* out)
{
    size_t bomLength = 0;
    if (const char* bomEncoding = EncodingOfBom(in, &bomLength)) {
        ConvertFrom(bomEncoding, Bytes{in.data + bomLength, in.size - bomLength}, out);
        return;
    }
    if (IsPlainAscii(in)) {
        out->assign(in.data, in.data + in.size);
        return;
    }
    const std::string declared = DeclaredCharset(in);
    if (!declared.empty() && ConvertFrom(IconvName(declared), in, out))
        return;
    // Seven-bit text with escapes is valid UTF-8 too, but detection tells ISO-2022-JP.
    if (!IsSevenBit(in) && IsValidUtf8(in)) {
        out->assign(in.data, in.data + in.size);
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

std::string NkfConvertToUtf8(const char* in, std::size_t inSize)
{
    std::string out;
    if (in != nullptr && inSize > 0)
        ConvertToUtf8(Bytes{reinterpret_cast<const unsigned char*>(in), inSize}, &out);
    return out;
}

bool NkfConvertSafe(char* out, unsigned long outSize, unsigned long* written, const char* in,
                    unsigned long inSize)
{
    if (written != nullptr)
        *written = 0;
    if (out == nullptr || written == nullptr || (in == nullptr && inSize > 0))
        return false;
    const std::string utf8 = NkfConvertToUtf8(in, inSize);
    size_t length = std::min<size_t>(utf8.size(), outSize);
    if (length < utf8.size())
        while (length > 0 && (static_cast<unsigned char>(utf8[length]) & 0xC0) == 0x80)
            --length;
    std::memcpy(out, utf8.data(), length);
    *written = length;
    return length == utf8.size();
}

std::optional<std::string_view> NkfUtf8AsIs(const char* in, std::size_t inSize)
{
    const Bytes bytes{reinterpret_cast<const unsigned char*>(in), in == nullptr ? 0 : inSize};
    size_t bomLength = 0;
    if (const char* bomEncoding = EncodingOfBom(bytes, &bomLength)) {
        const Bytes rest{bytes.data + bomLength, bytes.size - bomLength};
        if (std::strcmp(bomEncoding, "UTF-8") != 0 || !IsValidUtf8(rest))
            return std::nullopt;
        return std::string_view(in + bomLength, rest.size);
    }
    if (IsPlainAscii(bytes))
        return std::string_view(in, bytes.size);
    const std::string declared = DeclaredCharset(bytes);
    const bool utf8 = declared.empty() ? !IsSevenBit(bytes) : IconvName(declared) == "UTF-8";
    if (!utf8 || !IsValidUtf8(bytes))
        return std::nullopt;
    return std::string_view(in, bytes.size);
}

std::optional<std::string> NkfConvertFrom(std::string_view bytes, const std::string& charset)
{
    const Bytes in{reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()};
    size_t bomLength = 0;
    const char* bomEncoding = EncodingOfBom(in, &bomLength);
    if (bomEncoding == nullptr && charset.empty())
        return std::nullopt; // iconv would take "" for the locale's charset
    std::string out;
    const bool known =
        bomEncoding != nullptr
            ? ConvertFrom(bomEncoding, Bytes{in.data + bomLength, in.size - bomLength}, &out)
            : ConvertFrom(IconvName(charset), in, &out);
    if (!known)
        return std::nullopt;
    return out;
}
