#pragma once

#include <wx/statusbr.h>

struct CrawlCounters;

// The main window's status bar: what the crawl is doing (first field) and the engine's progress
// counters (second field), which stay shown after the crawl has ended.
class ProgressStatusBar : public wxStatusBar
{
public:
    explicit ProgressStatusBar(wxWindow* parent);

    void ShowState(const wxString& state);
    void ShowCounters(const CrawlCounters& counters);
};

// "Level 2 | Pages 14 | Saved 9 (1.2 MB) | Skipped 3 | Failed 1 | Retried 2"
wxString FormatCounters(const CrawlCounters& counters);
