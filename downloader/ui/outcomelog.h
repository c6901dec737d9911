#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <wx/string.h>

#include "downloader/store/urloutcome.h"

// The rows of the window's crawl log, one a URL with its latest outcome, and the rows that the
// filter and the search leave shown. Main thread only; no window.
//
// It is built for a crawl that adds rows all the time to a log of 100,000 and more: adding
// rows touches only the new ones (the shown ones are kept as a list of row numbers, extended
// in place), and only a change of filter or search, or a row whose outcome changes so that it
// leaves or enters the shown ones, walks all rows once.
class OutcomeLog
{
public:
    enum class Filter { All, Saved, Skipped, Failed };

    // What the log keeps of an outcome. Text fields are UTF-8.
    struct Row
    {
        std::string url;
        int level = 0;
        UrlOutcome::Kind kind = UrlOutcome::Kind::Failed;
        std::string reason;
        std::string detail;
        std::string path;        // a saved content's file
        std::int64_t bytes = -1; // -1: not known

        static Row From(const UrlOutcome& outcome);
    };

    void Clear();
    // The rows of URLs not in the log are added at its end; a URL already there has its row
    // replaced in place, as a crawl again of failed URLs gives them a new outcome.
    void Add(std::vector<Row> rows);

    void SetFilter(Filter filter);
    // Shows only rows whose URL holds text, ignoring ASCII case; empty: every row.
    void SetSearch(const std::string& text);
    Filter GetFilter() const { return m_filter; }

    std::size_t Size() const { return m_rows.size(); }
    std::size_t ShownCount() const { return m_shown.size(); }
    // index < ShownCount().
    const Row& Shown(std::size_t index) const { return m_rows[m_shown[index]]; }

private:
    bool Matches(const Row& row) const;
    void Rebuild();
    // Replaces the row of an URL already in the log; false when that changed whether it is
    // shown.
    bool Replace(std::size_t index, Row row);

    // A deque, so that rows never move: the index keys are views of their URLs.
    std::deque<Row> m_rows;
    std::unordered_map<std::string_view, std::size_t> m_byUrl;
    std::vector<std::size_t> m_shown; // row numbers, in the rows' order
    Filter m_filter = Filter::All;
    std::string m_search; // lower case
};

// The column texts for people: "Saved", "extension", "http-status (HTTP 404 Not Found)",
// "48.0 KB".
wxString OutcomeKindText(UrlOutcome::Kind kind);
wxString OutcomeReasonText(const OutcomeLog::Row& row);
wxString OutcomeSizeText(std::int64_t bytes);
