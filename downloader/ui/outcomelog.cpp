#include "downloader/ui/outcomelog.h"

#include <algorithm>

#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/string.h>

namespace {

// Not std::tolower: the locale's rules are not wanted, and its call per character is what a
// search of 100,000 URLs would spend its time in.
char AsciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string AsciiLowerCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), AsciiLower);
    return text;
}

// needle is in lower case already.
bool ContainsIgnoringAsciiCase(const std::string& haystack, const std::string& needle)
{
    const auto found = std::search(
        haystack.begin(), haystack.end(), needle.begin(), needle.end(),
        [](char fromHaystack, char fromNeedle) { return AsciiLower(fromHaystack) == fromNeedle; });
    return found != haystack.end();
}

bool KindPasses(OutcomeLog::Filter filter, UrlOutcome::Kind kind)
{
    switch (filter) {
    case OutcomeLog::Filter::All:
        return true;
    case OutcomeLog::Filter::Saved:
        return kind == UrlOutcome::Kind::Saved;
    case OutcomeLog::Filter::Skipped:
        return kind == UrlOutcome::Kind::Skipped;
    case OutcomeLog::Filter::Failed:
        return kind == UrlOutcome::Kind::Failed;
    }
    return true;
}

} // namespace

OutcomeLog::Row OutcomeLog::Row::From(const UrlOutcome& outcome)
{
    Row row;
    row.url = outcome.url;
    row.level = outcome.level;
    row.kind = outcome.kind;
    row.reason = outcome.reason;
    row.detail = outcome.detail;
    row.path = outcome.path;
    row.bytes = outcome.bytes;
    return row;
}

void OutcomeLog::Clear()
{
    m_byUrl.clear();
    m_rows.clear();
    m_shown.clear();
}

void OutcomeLog::Add(std::vector<Row> rows)
{
    bool shownChanged = false;
    for (Row& row : rows) {
        const auto known = m_byUrl.find(row.url);
        if (known != m_byUrl.end()) {
            shownChanged |= Replace(known->second, std::move(row));
            continue;
        }
        const std::size_t index = m_rows.size();
        m_rows.push_back(std::move(row));
        m_byUrl.emplace(m_rows.back().url, index);
        if (!shownChanged && Matches(m_rows.back()))
            m_shown.push_back(index);
    }
    if (shownChanged)
        Rebuild();
}

bool OutcomeLog::Replace(std::size_t index, Row row)
{
    Row& old = m_rows[index];
    const bool wasShown = Matches(old);
    // The URL stays as it is: the index's key is a view of it.
    old.level = row.level;
    old.kind = row.kind;
    old.reason = std::move(row.reason);
    old.detail = std::move(row.detail);
    old.path = std::move(row.path);
    old.bytes = row.bytes;
    return wasShown != Matches(old);
}

void OutcomeLog::SetFilter(Filter filter)
{
    m_filter = filter;
    Rebuild();
}

void OutcomeLog::SetSearch(const std::string& text)
{
    m_search = AsciiLowerCase(text);
    Rebuild();
}

bool OutcomeLog::Matches(const Row& row) const
{
    return KindPasses(m_filter, row.kind) &&
           (m_search.empty() || ContainsIgnoringAsciiCase(row.url, m_search));
}

void OutcomeLog::Rebuild()
{
    m_shown.clear();
    for (std::size_t index = 0; index < m_rows.size(); ++index) {
        if (Matches(m_rows[index]))
            m_shown.push_back(index);
    }
}

wxString OutcomeKindText(UrlOutcome::Kind kind)
{
    switch (kind) {
    case UrlOutcome::Kind::Saved:
        return _("Saved");
    case UrlOutcome::Kind::Page:
        return _("Page");
    case UrlOutcome::Kind::Skipped:
        return _("Skipped");
    case UrlOutcome::Kind::Failed:
        return _("Failed");
    }
    return wxEmptyString;
}

wxString OutcomeReasonText(const OutcomeLog::Row& row)
{
    const wxString reason = wxString::FromUTF8(row.reason);
    if (row.detail.empty())
        return reason;
    const wxString detail = wxString::FromUTF8(row.detail);
    return reason.empty() ? detail : reason + " (" + detail + ")";
}

wxString OutcomeSizeText(std::int64_t bytes)
{
    if (bytes < 0)
        return wxEmptyString;
    return wxFileName::GetHumanReadableSize(wxULongLong(static_cast<unsigned long long>(bytes)),
                                            "0 B");
}
