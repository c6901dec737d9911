#include "downloader/ui/progressstatusbar.h"

#include <wx/filename.h>
#include <wx/intl.h>

#include "downloader/engine/crawlmonitor.h"

namespace {

enum Field { FIELD_STATE, FIELD_COUNTERS, FIELD_COUNT };

} // namespace

ProgressStatusBar::ProgressStatusBar(wxWindow* parent) : wxStatusBar(parent, wxID_ANY)
{
    const int widths[FIELD_COUNT] = {120, -1};
    SetFieldsCount(FIELD_COUNT, widths);
}

void ProgressStatusBar::ShowState(const wxString& state)
{
    SetStatusText(state, FIELD_STATE);
}

void ProgressStatusBar::ShowCounters(const CrawlCounters& counters)
{
    SetStatusText(FormatCounters(counters), FIELD_COUNTERS);
}

wxString FormatCounters(const CrawlCounters& counters)
{
    const wxString bytes = wxFileName::GetHumanReadableSize(
        wxULongLong(static_cast<unsigned long long>(counters.bytesSaved)), "0 B");
    return wxString::Format(
        _("Level %d | Pages %lld | Saved %lld (%s) | Skipped %lld | Failed %lld | Retried %lld"),
        counters.level, static_cast<long long>(counters.pagesParsed),
        static_cast<long long>(counters.filesSaved), bytes,
        static_cast<long long>(counters.skipped), static_cast<long long>(counters.failed),
        static_cast<long long>(counters.retried));
}
