#include "downloader/cli/reportfile.h"

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "common/utf8step.h"
#include "downloader/engine/wholefile.h"

namespace {

// Lines wait until this much is waiting, a store commit, or the close.
constexpr std::size_t kFlushAt = 64 * 1024;

std::string SystemError(const std::string& what, const std::string& path)
{
    return "the report file " + path + " cannot be " + what + ": " + std::strerror(errno);
}

bool IsPlainAscii(unsigned char byte)
{
    return byte >= 0x20 && byte < 0x80 && byte != '"' && byte != '\\';
}

void AppendAsciiEscape(unsigned char byte, std::string* out)
{
    switch (byte) {
    case '"':
        *out += "\\\"";
        return;
    case '\\':
        *out += "\\\\";
        return;
    case '\b':
        *out += "\\b";
        return;
    case '\f':
        *out += "\\f";
        return;
    case '\n':
        *out += "\\n";
        return;
    case '\r':
        *out += "\\r";
        return;
    case '\t':
        *out += "\\t";
        return;
    default:
        static const char kHex[] = "0123456789abcdef";
        *out += "\\u00";
        out->push_back(kHex[byte >> 4]);
        out->push_back(kHex[byte & 0xF]);
    }
}

// Whether none of the eight bytes of `word` needs more than copying: each is ASCII, not a
// control character, a quote or a backslash. Each test sets a byte's top bit where a byte
// fails it, and only where some byte of the word fails (borrows run upwards from a failing
// byte alone), which is all a yes or no needs.
bool IsPlainAsciiWord(std::uint64_t word)
{
    constexpr std::uint64_t kOnes = 0x0101010101010101;
    constexpr std::uint64_t kTops = 0x8080808080808080;
    const std::uint64_t quotes = word ^ (kOnes * '"');
    const std::uint64_t backslashes = word ^ (kOnes * '\\');
    const std::uint64_t failing = word | ((word - kOnes * 0x20) & ~word) |
                                  ((quotes - kOnes) & ~quotes) |
                                  ((backslashes - kOnes) & ~backslashes);
    return (failing & kTops) == 0;
}

// The end of the run of plain ASCII that starts at `at`, eight bytes a step: a report is mostly
// URLs, and byte by byte its text took a crawl more instructions than writing its rows.
std::size_t PlainAsciiEnd(const unsigned char* bytes, std::size_t at, std::size_t size)
{
    for (std::uint64_t word = 0; size - at >= sizeof word; at += sizeof word) {
        std::memcpy(&word, bytes + at, sizeof word);
        if (!IsPlainAsciiWord(word))
            break;
    }
    while (at < size && IsPlainAscii(bytes[at]))
        ++at;
    return at;
}

// Text as the body of a JSON string: runs of plain ASCII copied at once, bytes that are not
// UTF-8 replaced with U+FFFD so that every line parses.
void AppendEscaped(const std::string& text, std::string* out)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t plainEnd = PlainAsciiEnd(bytes, at, text.size());
        out->append(text, at, plainEnd - at);
        at = plainEnd;
        if (at == text.size())
            break;
        if (bytes[at] < 0x80) {
            AppendAsciiEscape(bytes[at++], out);
            continue;
        }
        const Utf8Step step = NextUtf8Step(bytes + at, text.size() - at);
        if (step.valid)
            out->append(text, at, step.length);
        else
            *out += "\xEF\xBF\xBD";
        at += step.length;
    }
}

// Appends `"name":` and the value.
void AppendText(const char* name, const std::string& text, std::string* out)
{
    *out += name;
    out->push_back('"');
    AppendEscaped(text, out);
    out->push_back('"');
}

void AppendTextOrNull(const char* name, const std::string& text, std::string* out)
{
    if (text.empty())
        (*out += name) += "null";
    else
        AppendText(name, text, out);
}

void AppendNumber(const char* name, std::int64_t number, std::string* out)
{
    char digits[24];
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, number);
    (*out += name).append(digits, end.ptr);
}

void AppendNumberOrNull(const char* name, bool known, std::int64_t number, std::string* out)
{
    if (known)
        AppendNumber(name, number, out);
    else
        (*out += name) += "null";
}

} // namespace

// Written field by field into the waiting lines: a JSON object built for each line cost an
// allocation or more for every field.
void AppendOutcomeJsonLine(const UrlOutcome& outcome, std::string* lines)
{
    AppendText("{\"url\":", outcome.url, lines);
    AppendTextOrNull(",\"final_url\":", outcome.finalUrl, lines);
    AppendTextOrNull(",\"parent\":", outcome.parent, lines);
    AppendNumber(",\"level\":", outcome.level, lines);
    AppendText(",\"outcome\":", UrlOutcome::KindName(outcome.kind), lines);
    AppendTextOrNull(",\"reason\":", outcome.reason, lines);
    AppendTextOrNull(",\"detail\":", outcome.detail, lines);
    AppendNumberOrNull(",\"http_status\":", outcome.httpStatus != 0, outcome.httpStatus, lines);
    AppendTextOrNull(",\"content_type\":", outcome.contentType, lines);
    AppendTextOrNull(",\"path\":", outcome.path, lines);
    AppendNumberOrNull(",\"bytes\":", outcome.bytes >= 0, outcome.bytes, lines);
    *lines += "}\n";
}

ReportFile::~ReportFile()
{
    if (m_fd < 0)
        return;
    Flush();
    close(m_fd);
}

bool ReportFile::Open(const std::string& path, bool append, std::string* error)
{
    m_path = path;
    const int flags = O_RDWR | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
    m_fd = open(path.c_str(), flags, 0666);
    if (m_fd < 0) {
        *error = SystemError("written", path);
        return false;
    }
    if (append && !DropCutLastLine(error)) {
        close(m_fd);
        m_fd = -1;
        return false;
    }
    return true;
}

// A kill can cut the line being written: everything after the last newline goes.
bool ReportFile::DropCutLastLine(std::string* error)
{
    const off_t size = lseek(m_fd, 0, SEEK_END);
    if (size < 0) {
        *error = SystemError("read", m_path);
        return false;
    }
    off_t keep = size;
    char chunk[4096];
    while (keep > 0) {
        const off_t start =
            keep > static_cast<off_t>(sizeof chunk) ? keep - static_cast<off_t>(sizeof chunk) : 0;
        const ssize_t got = pread(m_fd, chunk, static_cast<std::size_t>(keep - start), start);
        if (got != keep - start) {
            *error = SystemError("read", m_path);
            return false;
        }
        const void* newline = memrchr(chunk, '\n', static_cast<std::size_t>(got));
        if (newline != nullptr) {
            keep = start + (static_cast<const char*>(newline) - chunk) + 1;
            break;
        }
        keep = start;
    }
    if (keep != size && ftruncate(m_fd, keep) != 0) {
        *error = SystemError("written", m_path);
        return false;
    }
    return true;
}

bool ReportFile::Write(const UrlOutcome& outcome)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_error.empty())
        return false;
    AppendOutcomeJsonLine(outcome, &m_waiting);
    return m_waiting.size() < kFlushAt || FlushWaiting();
}

bool ReportFile::Flush()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_error.empty() && FlushWaiting();
}

bool ReportFile::FlushWaiting()
{
    const bool written = WriteAll(m_fd, m_waiting.data(), m_waiting.size());
    if (!written)
        m_error = SystemError("written", m_path);
    m_waiting.clear();
    return written;
}

std::string ReportFile::Error() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_error;
}
