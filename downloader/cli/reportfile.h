#pragma once

#include <mutex>
#include <string>

#include "downloader/store/urloutcome.h"

// Appends one outcome as a line of JSON (with its newline): url, final_url, parent, level,
// outcome, reason, detail, http_status, content_type, path, bytes; what is not known is null.
// Text that is not UTF-8 is mended with U+FFFD, so every line parses.
void AppendOutcomeJsonLine(const UrlOutcome& outcome, std::string* lines);

// The --report file of tarvine-crawl: JSON Lines, one object a URL, written as the outcomes
// are recorded. Lines wait in memory and go out whole, many in one write: once 64 KiB wait, at
// each Flush (the crawl flushes before every store commit, so an outcome in the store has its
// line in the file) and when closed. A killed crawl leaves whole lines, at most the last cut.
class ReportFile
{
public:
    ReportFile() = default;
    ~ReportFile();
    ReportFile(const ReportFile&) = delete;
    ReportFile& operator=(const ReportFile&) = delete;

    // Creates or empties `path`; or, with `append`, keeps its lines and first drops a last line
    // that a kill cut short. False with *error (for the user) when it cannot be written.
    bool Open(const std::string& path, bool append, std::string* error);
    bool IsOpen() const { return m_fd >= 0; }

    // Any thread. Adds the outcome's line to those waiting. False once a write has failed (the
    // first error is kept in Error()).
    bool Write(const UrlOutcome& outcome);
    // Any thread. Writes out the lines waiting; false once a write has failed.
    bool Flush();
    std::string Error() const;

private:
    bool DropCutLastLine(std::string* error);
    bool FlushWaiting(); // m_mutex held

    int m_fd = -1;
    std::string m_path;
    mutable std::mutex m_mutex; // the file's writes, m_waiting, m_error
    std::string m_waiting;      // whole lines not yet written
    std::string m_error;
};
