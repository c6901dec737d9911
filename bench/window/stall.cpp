// How long the main window's event loop goes without turning while the window crawls a site
// with its log shown. A 10 ms timer notes the time between its ticks; a tick late by more
// than its period means the loop was busy (or blocked) that long. Once the log holds
// SEARCH-AT rows (20,000 unless given), a search is typed into it, as a user would, so the
// rows that arrive after it are searched too. Once the crawl has ended, the filter and the search
// are changed on the full log and timed on their own.
//
//   window_stall URL [SEARCH-AT]    (under a display; bench/window/run.sh runs it under Xvfb)
//
// The settings file and the store are those of the environment (HOME, XDG_CONFIG_HOME and the
// working folder): run it in a folder of its own. Saves below ./out.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/fileconf.h>
#include <wx/log.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/srchctrl.h>
#include <wx/statusbr.h>
#include <wx/timer.h>

#include "bench/window/threadtimes.h"
#include "downloader/net/downloader.h"
#include "downloader/ui/crawllogpanel.h"
#include "downloader/ui/frmmain.h"
#include "downloader/ui/settingsstore.h"

namespace {

// The longest, the 99th percentile and the number over `limit` of values.
struct Spread
{
    double longest = 0;
    double p99 = 0;
    long over = 0;

    Spread(std::vector<double> values, double limit)
    {
        if (values.empty())
            return;
        std::sort(values.begin(), values.end());
        longest = values.back();
        p99 = values[values.size() * 99 / 100];
        over = std::count_if(values.begin(), values.end(), [&](double v) { return v > limit; });
    }
};

// The completion box, and any other, is answered at once: nobody is there to close it.
class AnswerEveryDialog : public wxModalDialogHook
{
protected:
    int Enter(wxDialog* dialog) override
    {
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog))
            std::printf("box: %s\n", box->GetMessage().utf8_string().c_str());
        return wxID_OK;
    }
    void Exit(wxDialog* /*dialog*/) override {}
};

class StallBenchApp : public wxApp
{
public:
    bool OnInit() override;
    int OnExit() override;

private:
    void OnTick(wxTimerEvent& event);
    void TypeSearch(const wxString& text);
    void ChooseFilter(int selection);
    double TimedMs(const std::function<void()>& change);
    void Report();

    frmMain* m_window = nullptr;
    CrawlLogPanel* m_log = nullptr;
    wxSearchCtrl* m_search = nullptr;
    wxChoice* m_filter = nullptr;
    wxTimer m_timer;
    AnswerEveryDialog m_answer;
    Clock::time_point m_start;
    TickWatch m_ticks;
    std::vector<double> m_gaps;  // ms between ticks
    std::vector<double> m_busy;  // ms the main thread ran between ticks
    std::vector<double> m_unfed; // ms of a gap not spent waiting for a processor
    std::vector<TickGap> m_late; // the gaps over the budget
    bool m_searched = false;
    std::size_t m_searchAt = 20000; // rows in the log when the search is typed
};

bool StallBenchApp::OnInit()
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: window_stall URL [SEARCH-AT]\n");
        return false;
    }
    if (argc > 2)
        m_searchAt = static_cast<std::size_t>(wxAtol(argv[2]));
    Downloader::GlobalInit();
    {
        std::unique_ptr<wxFileConfig> settings = OpenSettingsStore();
        settings->Write("General/TopPageURL", argv[1]);
        settings->Write("General/RootDir", "out");
        settings->Write("General/StackDeeps", -1L);
        settings->Write("General/ThreadCounts", 10L);
    }
    m_answer.Register();
    m_window = new frmMain(nullptr, ID_FRMMAIN, "frmMain");
    m_window->SetSize(1000, 800);
    m_window->Show();
    m_log = dynamic_cast<CrawlLogPanel*>(m_window->FindWindow(ID_PANEL_LOG));
    m_search = dynamic_cast<wxSearchCtrl*>(m_window->FindWindow(ID_SEARCHCTRL_LOG));
    m_filter = dynamic_cast<wxChoice*>(m_window->FindWindow(ID_CHOICE_LOG_FILTER));
    if (!m_log || !m_search || !m_filter) {
        std::fprintf(stderr, "the window has no log\n");
        return false;
    }
    Bind(wxEVT_TIMER, &StallBenchApp::OnTick, this);
    m_timer.SetOwner(this);
    CallAfter([this] {
        wxCommandEvent click(wxEVT_BUTTON, ID_BUTTON_START);
        m_window->FindWindow(ID_BUTTON_START)->ProcessWindowEvent(click);
        m_start = Clock::now();
        m_ticks.Start();
        m_timer.Start(kTickMs);
    });
    return true;
}

int StallBenchApp::OnExit()
{
    Downloader::GlobalCleanup();
    return wxApp::OnExit();
}

void StallBenchApp::OnTick(wxTimerEvent& /*event*/)
{
    const TickGap gap = m_ticks.Tick();
    m_gaps.push_back(gap.clockMs);
    m_busy.push_back(gap.busyMs);
    m_unfed.push_back(gap.unfedMs);
    if (gap.IsLate())
        m_late.push_back(gap);
    if (!m_searched && m_log->Log().Size() >= m_searchAt) {
        m_searched = true;
        TypeSearch("img1");
    }
    if (m_window->GetCrawlState() != frmMain::CrawlState::Idle)
        return;
    m_timer.Stop();
    Report();
    m_window->Close();
}

void StallBenchApp::TypeSearch(const wxString& text)
{
    m_search->SetValue(text);
}

void StallBenchApp::ChooseFilter(int selection)
{
    m_filter->SetSelection(selection);
    wxCommandEvent event(wxEVT_CHOICE, ID_CHOICE_LOG_FILTER);
    event.SetInt(selection);
    m_filter->ProcessWindowEvent(event);
}

double StallBenchApp::TimedMs(const std::function<void()>& change)
{
    const Clock::time_point before = Clock::now();
    change();
    m_window->Update(); // the list draws its new lines
    return MillisecondsBetween(before, Clock::now());
}

// Three views of each gap between ticks: its length on the clock; the gap less the time the
// main thread waited for a processor, which is what the gap would be on a machine of its own
// (its work, and its waits for the X server or a lock); and the main thread's time on a
// processor, the window's own work.
void StallBenchApp::Report()
{
    const double wall = MillisecondsBetween(m_start, Clock::now()) / 1000;
    const Spread gaps(m_gaps, kLateMs);
    const Spread unfed(m_unfed, kLateMs);
    const Spread busy(m_busy, kBudgetMs);
    std::printf("crawl: %.1f s, %zu log rows; %s\n", wall, m_log->Log().Size(),
                m_window->GetStatusBar()->GetStatusText(1).utf8_string().c_str());
    std::printf("ticks: %zu of %d ms\n", m_gaps.size(), kTickMs);
    std::printf("gap on the clock: longest %.1f ms, p99 %.1f ms, %ld over %.0f ms\n", gaps.longest,
                gaps.p99, gaps.over, kLateMs);
    std::printf("gap less the wait for a processor: longest %.1f ms, p99 %.1f ms, %ld over %.0f "
                "ms\n",
                unfed.longest, unfed.p99, unfed.over, kLateMs);
    std::printf("main thread busy in a gap: longest %.1f ms, p99 %.1f ms, %ld over %.0f ms\n",
                busy.longest, busy.p99, busy.over, kBudgetMs);
    for (const TickGap& late : m_late)
        late.Print("");
    TypeSearch("");
    const double failed = TimedMs([this] { ChooseFilter(3); });
    const double all = TimedMs([this] { ChooseFilter(0); });
    const double search = TimedMs([this] { TypeSearch("img12"); });
    std::printf("on the full log: filter Failed %.1f ms, filter All %.1f ms, search %.1f ms\n",
                failed, all, search);
}

} // namespace

wxIMPLEMENT_APP(StallBenchApp);
