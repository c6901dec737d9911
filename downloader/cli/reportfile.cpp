#include "downloader/cli/reportfile.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "downloader/engine/wholefile.h"

namespace {

nlohmann::json TextOrNull(const std::string& text)
{
    return text.empty() ? nlohmann::json() : nlohmann::json(text);
}

std::string SystemError(const std::string& what, const std::string& path)
{
    return "the report file " + path + " cannot be " + what + ": " + std::strerror(errno);
}

} // namespace

std::string OutcomeJsonLine(const UrlOutcome& outcome)
{
    nlohmann::ordered_json line;
    line["url"] = outcome.url;
    line["final_url"] = TextOrNull(outcome.finalUrl);
    line["parent"] = TextOrNull(outcome.parent);
    line["level"] = outcome.level;
    line["outcome"] = UrlOutcome::KindName(outcome.kind);
    line["reason"] = TextOrNull(outcome.reason);
    line["detail"] = TextOrNull(outcome.detail);
    line["http_status"] = outcome.httpStatus != 0 ? nlohmann::json(outcome.httpStatus) : nullptr;
    line["content_type"] = TextOrNull(outcome.contentType);
    line["path"] = TextOrNull(outcome.path);
    line["bytes"] = outcome.bytes >= 0 ? nlohmann::json(outcome.bytes) : nullptr;
    return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

ReportFile::~ReportFile()
{
    if (m_fd >= 0)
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
    const std::string line = OutcomeJsonLine(outcome);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_error.empty())
        return false;
    if (!WriteAll(m_fd, line.data(), line.size())) {
        m_error = SystemError("written", m_path);
        return false;
    }
    return true;
}

std::string ReportFile::Error() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_error;
}
