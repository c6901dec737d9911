// The main window's side of a crawl: Start, Resume and Retry failed, Stop, the progress events,
// the outcomes for the log, the enabling of the inputs, the two spin buttons, and closing the
// window while a crawl runs.
#include <algorithm>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/spinbutt.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "downloader/engine/crawlevents.h"
#include "downloader/engine/jobsettings.h"
#include "downloader/engine/toppageurl.h"
#include "downloader/net/ratelimit.h"
#include "downloader/ui/crawllogpanel.h"
#include "downloader/ui/dlgconfig.h"
#include "downloader/ui/frmmain.h"
#include "downloader/ui/numbertext.h"
#include "downloader/ui/progressstatusbar.h"
#include "downloader/util/textconv.h"

namespace {

constexpr int kProgressRefreshMs = 500;
// Often enough that the current URL and the log seem to follow the crawl, seldom enough that
// each tick brings a batch, however many URLs a second the crawl meets.
constexpr int kViewRefreshMs = 100;
// The crawl's threads give way to the window's and the display's: a crawl of ten workers on two
// processors otherwise keeps the event loop waiting for one beyond its 50 ms.
constexpr int kCrawlPriorityBelowWindow = 10;

void ShowError(wxWindow* parent, const wxString& message)
{
    wxMessageBox(message, _("Error"), wxOK | wxICON_ERROR, parent);
}

} // namespace

void frmMain::EnableGUI(bool enable)
{
    m_gui_enabled = enable;
    txtTopPageURL->Enable(enable);
    txtRootDir->Enable(enable);
    btnRootDir->Enable(enable);
    chkDownThumbImage->Enable(enable);
    chkSkipAnotherSite->Enable(enable);
    txtStackDeeps->Enable(enable);
    spinStackDeeps->Enable(enable);
    txtThreadCounts->Enable(enable);
    spinThreadCounts->Enable(enable);
    btnStart->Enable(enable);
    btnStop->Enable(!enable);
    GetMenuBar()->Enable(ID_MENUITEM_RESUME, enable);
    GetMenuBar()->Enable(ID_MENUITEM_RETRY_FAILED, enable);
}

void frmMain::OnButtonStartClick(wxCommandEvent& /*event*/)
{
    BeginCrawl(downloadThreadParam::Start::Fresh);
}

void frmMain::OnMenuitemResumeClick(wxCommandEvent& /*event*/)
{
    BeginCrawl(downloadThreadParam::Start::Continue);
}

void frmMain::OnMenuitemRetryFailedClick(wxCommandEvent& /*event*/)
{
    BeginCrawl(downloadThreadParam::Start::RetryFailed);
}

// A fresh crawl begins a new log; one that carries on the recorded crawl adds to the log.
void frmMain::BeginCrawl(downloadThreadParam::Start start)
{
    if (m_crawl_state != CrawlState::Idle)
        return;
    const wxString topPageURL = wxString(txtTopPageURL->GetValue()).Trim(true).Trim(false);
    GlobError patternError;
    if (!CheckTopPageURL(topPageURL, &patternError)) {
        ShowError(this, wxString::Format(_("Bad URL pattern at column %zu: %s."),
                                         patternError.column, patternError.message));
        return;
    }
    wxString rootDir = txtRootDir->GetValue();
    if (rootDir.Trim(true).empty()) {
        ShowError(this, _("Please input root directory path."));
        return;
    }
    m_top_page_url = topPageURL;
    m_root_dir = txtRootDir->GetValue();
    m_down_thumb_image = chkDownThumbImage->GetValue();
    m_skip_another_site = chkSkipAnotherSite->GetValue();
    SaveConfig();

    // The last crawl's log, as far as it is read: all of it for a crawl that carries it on.
    if (start == downloadThreadParam::Start::Fresh)
        m_stored_log.Cancel();
    else
        m_stored_log.Finish();
    m_log_panel->Add(m_outcome_inbox.TakeAll());

    downloadThreadParam job = MakeCrawlJob(topPageURL);
    job.start = start;
    if (!StartCrawl(job))
        return;
    if (start == downloadThreadParam::Start::Fresh)
        m_log_panel->Clear();
    m_crawl_state = CrawlState::Crawling;
    m_crawl_start = start;
    m_completion_seen = false;
    EnableGUI(false);
    const wxString notice = m_crawl.Notice();
    m_status_bar->ShowState(notice.empty() ? _("Crawling...") : _("Crawling...") + " " + notice);
    ShowProgress();
    m_progress_timer.Start(kProgressRefreshMs);
    m_view_timer.Start(kViewRefreshMs);
}

downloadThreadParam frmMain::MakeCrawlJob(const wxString& topPageURL)
{
    const dlgConfig& settings = *m_dlg_config;
    downloadThreadParam job;
    job.evtHandler = this;
    job.topPageURL = topPageURL;
    job.downThumbImage = m_down_thumb_image;
    job.skipAnotherSite = m_skip_another_site;
    job.stackDeeps = m_stack_deeps;
    job.threadCounts = m_thread_counts;
    job.lowerPriority = kCrawlPriorityBelowWindow;
    job.rootDir = m_root_dir;
    job.ext = settings.txtExt;
    job.useProxy = settings.chkUseProxy;
    job.proxyServer = settings.txtProxyServer;
    job.proxyPort = settings.txtProxyPort;
    job.sitePermit = settings.chkSitePermit;
    job.siteProhibit = settings.chkSiteProhibit;
    job.sitePermitList = settings.txtSitePermit;
    job.siteProhibitList = settings.txtSiteProhibit;
    job.anyHostContents = settings.chkAnyHostContents;
    job.fileSizeUpper = settings.chkFileSizeUpper;
    job.fileSizeLower = settings.chkFileSizeLower;
    job.lowerSize = settings.txtLowerSize;
    job.upperSize = settings.txtUpperSize;
    job.hierarchicalNum = settings.txtHierarchicalNum;
    job.tries = settings.txtTries;
    job.waitSeconds = settings.txtWait;
    job.obeyRobots = settings.chkObeyRobots;
    job.readSitemaps = settings.chkReadSitemaps;
    job.headFirst = settings.chkHeadFirst;
    job.userAgent = settings.txtUserAgent;
    job.cookiesFile = settings.txtCookiesFile;
    job.caFile = settings.txtCaFile;
    job.checkCertificate = settings.chkCheckCertificate;
    job.headers = settings.txtHeaders;
    // The dialog let only readable values through.
    RateLimit::Parse(Utf8Of(settings.txtRateLimit), &job.rateLimit);
    ParsePixelSize(Utf8Of(settings.txtMinImage), &job.minImageWidth, &job.minImageHeight);
    const downloadThreadParam::Duplicates duplicates[] = {downloadThreadParam::Duplicates::Keep,
                                                          downloadThreadParam::Duplicates::Link,
                                                          downloadThreadParam::Duplicates::Skip};
    job.duplicates = duplicates[std::clamp(settings.choiceDuplicates, 0, 2)];
    job.srcset = settings.choiceSrcset == 1 ? downloadThreadParam::Srcset::Largest
                                            : downloadThreadParam::Srcset::All;
    return job;
}

bool frmMain::StartCrawl(const downloadThreadParam& job)
{
    if (m_crawl.Start(job, this))
        return true;
    ShowError(this, m_crawl.Reason());
    return false;
}

void frmMain::OnButtonStopClick(wxCommandEvent& /*event*/)
{
    if (m_crawl_state == CrawlState::Crawling)
        BeginStop();
}

void frmMain::BeginStop()
{
    m_crawl_state = CrawlState::Stopping;
    btnStart->Disable();
    btnStop->Disable();
    GetMenuBar()->Enable(ID_MENUITEM_CONFIG, false);
    m_status_bar->ShowState(_("Stopping..."));
    m_crawl.Stop();
}

void frmMain::OnCrawlEnded()
{
    PostCrawlEvent(this, ID_CRAWL_ENDED, wxEmptyString, 0);
}

void frmMain::OnUrlOutcome(const UrlOutcome& outcome)
{
    m_outcome_inbox.Put(outcome);
}

void frmMain::OnBigTransfer(const BigTransfer& transfer)
{
    m_outcome_inbox.Put(transfer);
}

// Between crawls only: a crawl's own rows come with the view timer.
void frmMain::OnStoredLogRead(wxCommandEvent& /*event*/)
{
    if (m_crawl_state == CrawlState::Idle)
        m_log_panel->Add(m_outcome_inbox.TakeAll());
}

void frmMain::OnViewTimer(wxTimerEvent& /*event*/)
{
    RefreshCrawlView();
}

void frmMain::RefreshCrawlView()
{
    if (m_current_url_changed) {
        txtCurrentURL->ChangeValue(m_current_url);
        m_current_url_changed = false;
    }
    m_log_panel->Add(m_outcome_inbox.TakeAll());
}

void frmMain::OnCrawlFinished(wxCommandEvent& /*event*/)
{
    m_crawl.Wait(); // returns at once: the crawl's last thread is past its last act
    if (m_crawl_state == CrawlState::Stopping) {
        GetMenuBar()->Enable(ID_MENUITEM_CONFIG, true);
        FinishCrawl(_("Canceled"));
        if (m_close_when_stopped) {
            Close();
            return;
        }
        wxMessageBox(_("Download Canceled."), _("Tarvine Downloader"), wxOK | wxICON_INFORMATION,
                     this);
        return;
    }
    if (m_crawl.End() == CrawlEnd::Failed) {
        FinishCrawl(_("Failed"));
        ShowError(this, m_crawl.Reason());
        return;
    }
    CrawlRecordTotals record;
    if (m_completion_seen && m_crawl.Record(&record) && record.NoStartAnswered()) {
        FinishCrawl(_("Failed"));
        ShowError(this, _("No start URL could be fetched:") + "\n" +
                            wxString::FromUTF8(FailedStartLines(record, std::string())));
        return;
    }
    FinishCrawl(m_completion_seen ? _("Completed") : _("Canceled"));
    if (m_completion_seen)
        wxMessageBox(_("Download Completed."), _("Complete"), wxOK | wxICON_INFORMATION, this);
}

void frmMain::FinishCrawl(const wxString& state)
{
    m_crawl_state = CrawlState::Idle;
    m_progress_timer.Stop();
    m_view_timer.Stop();
    RefreshCrawlView(); // the last ones: every worker is gone
    m_log_panel->DropTransfers();
    ShowProgress();
    m_status_bar->ShowState(state);
    ShowWholeCrawl(state);
    EnableGUI(true);
}

// A crawl carried on counts as a whole, as its log shows it: the store's totals in the
// counters, and what this run did beside the state.
void frmMain::ShowWholeCrawl(const wxString& state)
{
    CrawlRecordTotals record;
    if (m_crawl_start == downloadThreadParam::Start::Fresh || !m_crawl.Record(&record))
        return;
    const CrawlCounters run = m_crawl.Counters();
    CrawlCounters whole = run;
    whole.pagesParsed = record.pages;
    whole.filesSaved = record.saved;
    whole.bytesSaved = record.bytesSaved;
    whole.skipped = record.skipped;
    whole.failed = record.failed;
    m_status_bar->ShowCounters(whole, false);
    m_status_bar->ShowState(
        state + " " +
        wxString::Format(_("(the whole crawl; this run: %lld saved, %lld pages parsed)"),
                         static_cast<long long>(run.filesSaved),
                         static_cast<long long>(run.pagesParsed)));
}

// The crawl has posted its last progress event; its end is shown once its threads are gone,
// right after (OnCrawlFinished). A crawl being stopped reports its cancellation instead.
void frmMain::OnDownloadComplete(wxCommandEvent& /*event*/)
{
    if (m_crawl_state == CrawlState::Crawling)
        m_completion_seen = true;
}

void frmMain::OnDownloadContents(wxCommandEvent& /*event*/) {}

void frmMain::OnDownloadCurrentSrc(wxCommandEvent& event)
{
    txtCurrentSrc->Clear();
    txtCurrentSrc->SetValue(event.GetString());
}

// Shown by the view timer (see m_current_url).
void frmMain::OnDownloadCurrentURL(wxCommandEvent& event)
{
    m_current_url = event.GetString();
    m_current_url_changed = true;
}

void frmMain::OnProgressTimer(wxTimerEvent& /*event*/)
{
    ShowProgress();
}

void frmMain::ShowProgress()
{
    m_status_bar->ShowCounters(m_crawl.Counters(), m_crawl_state != CrawlState::Idle);
}

void frmMain::OnUserNotifierRequest(wxCommandEvent& /*event*/)
{
    m_notifier.ServeRequests(this);
}

void frmMain::OnSpinbuttonStackDeepsUpdated(wxSpinEvent& event)
{
    m_stack_deeps = event.GetPosition();
    txtStackDeeps->SetValue(LimitText(m_stack_deeps));
}

void frmMain::OnSpinbuttonThreadCountsUpdated(wxSpinEvent& event)
{
    m_thread_counts = event.GetPosition();
    txtThreadCounts->SetValue(wxString::Format("%d", m_thread_counts));
}

void frmMain::OnClose(wxCloseEvent& event)
{
    if (m_crawl_state == CrawlState::Idle) {
        event.Skip(); // destroyed as usual
        return;
    }
    if (!event.CanVeto()) {
        // The window goes now: stop here, on the main thread (the destructor does).
        event.Skip();
        return;
    }
    // Stop first, and close once the crawl has ended.
    event.Veto();
    m_close_when_stopped = true;
    if (m_crawl_state != CrawlState::Stopping)
        BeginStop();
}
