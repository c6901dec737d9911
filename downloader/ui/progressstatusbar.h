#pragma once

#include <cstdint>

#include <wx/statusbr.h>
#include <wx/stopwatch.h>

#include "downloader/engine/transferrate.h"

struct CrawlCounters;

// The main window's status bar: what the crawl is doing, the engine's progress counters and the
// bytes received (with their rate while the crawl runs); the last two stay shown after the crawl
// has ended.
class ProgressStatusBar : public wxStatusBar
{
public:
    explicit ProgressStatusBar(wxWindow* parent);

    void ShowState(const wxString& state);
    // `running`: the crawl still runs, and the rate at which bytes arrive is shown too.
    void ShowCounters(const CrawlCounters& counters, bool running);

    // The width the window needs to show every field whole, for large counts too.
    int FittingWidth() const;

protected:
    // Marks the field for the next repaint, without wxStatusBarGeneric's immediate Update(),
    // which waits for the X server to finish drawing: the counters change twice a second while
    // the event loop must keep turning, and the server may be slow to answer.
    void DoUpdateStatusText(int field) override;

private:
    int TextWidth(const wxString& text) const;

    wxStopWatch m_clock;
    TransferRate m_rate;
};

// "Level 2 | Pages 14 | Saved 9 (1.2 MB) | Skipped 3 | Failed 1 | Retried 2"
wxString FormatCounters(const CrawlCounters& counters);

// "Received 3.4 MB, 250.0 KB/s" while the crawl runs, "Received 3.4 MB" after it.
wxString FormatReceived(std::int64_t bytes, double bytesPerSecond, bool running);
