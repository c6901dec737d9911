#pragma once

#include <memory>
#include <string>

#include <wx/string.h>

#include "downloader/net/crawlconnection.h"

struct downloadThreadParam;

// The job's settings for meeting real servers, checked the same way by both front ends before a
// crawl starts. Each check is false with a sentence for the user in *why; a header line's value
// or a cookie's value is never quoted.
namespace ConnectionSettings {

// A plain decimal number of seconds ("2", "0.5", ".5"): no sign, exponent or other forms.
bool ParseSeconds(const std::string& text, double* seconds);

bool CheckTries(long tries, std::string* why);
bool CheckWait(double seconds, std::string* why);
bool CheckHeader(const wxString& line, std::string* why);      // "Name: value"
bool CheckCookiesFile(const wxString& path, std::string* why); // empty: none, fine
bool CheckCaFile(const wxString& path, std::string* why);      // empty: none, fine

// All of the above on one job.
bool Check(const downloadThreadParam& job, std::string* why);

} // namespace ConnectionSettings

// The crawl-wide connection state for a job; its monitor's abort ends the waits.
std::unique_ptr<CrawlConnection> MakeCrawlConnection(const downloadThreadParam& job);
