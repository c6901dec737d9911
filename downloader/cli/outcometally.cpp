#include "downloader/cli/outcometally.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

std::string FailureKey(const UrlOutcome& outcome)
{
    if (outcome.reason == "http-status" && outcome.httpStatus != 0)
        return "HTTP " + std::to_string(outcome.httpStatus);
    return outcome.reason.empty() ? "unknown" : outcome.reason;
}

std::string CountsLine(const char* title, const std::map<std::string, long long>& counts)
{
    if (counts.empty())
        return "";
    std::vector<std::pair<std::string, long long>> sorted(counts.begin(), counts.end());
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    std::string line = title;
    const char* separator = ": ";
    for (const auto& [reason, count] : sorted) {
        line += separator + reason + " " + std::to_string(count);
        separator = ", ";
    }
    return line + "\n";
}

} // namespace

void OutcomeTally::Add(const UrlOutcome& outcome)
{
    if (outcome.kind != UrlOutcome::Kind::Skipped && outcome.kind != UrlOutcome::Kind::Failed)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (outcome.kind == UrlOutcome::Kind::Skipped)
        ++m_skipped[outcome.reason.empty() ? "unknown" : outcome.reason];
    else
        ++m_failed[FailureKey(outcome)];
}

std::string OutcomeTally::Summary() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return CountsLine("Skipped or left out", m_skipped) + CountsLine("Failed", m_failed);
}
