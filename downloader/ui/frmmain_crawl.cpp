// The main window's side of a crawl: Start, Stop, the progress events, the enabling of the
// inputs, the two spin buttons, and closing the window while a crawl runs.
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/spinbutt.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "downloader/engine/downloadthread.h"
#include "downloader/engine/toppageurl.h"
#include "downloader/ui/dlgconfig.h"
#include "downloader/ui/frmmain.h"
#include "downloader/ui/numbertext.h"
#include "downloader/ui/progressstatusbar.h"

namespace {

constexpr int kProgressRefreshMs = 500;
// The previous driver has posted its last event and is only freeing itself.
constexpr int kPreviousDriverWaitMs = 5000;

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
    spinStackDeeps->Enable(enable);
    spinThreadCounts->Enable(enable);
    btnStart->Enable(enable);
    btnStop->Enable(!enable);
}

void frmMain::OnButtonStartClick(wxCommandEvent& /*event*/)
{
    if (m_crawl_state != CrawlState::Idle)
        return;
    GlobError patternError;
    if (!CheckTopPageURL(wxString(txtTopPageURL->GetValue()).Trim(true).Trim(false),
                         &patternError)) {
        ShowError(this, wxString::Format(_("Bad URL pattern at column %zu: %s."),
                                         patternError.column, patternError.message));
        return;
    }
    wxString rootDir = txtRootDir->GetValue();
    if (rootDir.Trim(true).empty()) {
        ShowError(this, _("Please input root directory path."));
        return;
    }
    if (!WaitForPreviousDriver()) {
        ShowError(this, _("The previous crawl is still ending. Please try again."));
        return;
    }
    const wxString topPageURL = wxString(txtTopPageURL->GetValue()).Trim(true).Trim(false);
    m_top_page_url = topPageURL;
    m_root_dir = txtRootDir->GetValue();
    m_down_thumb_image = chkDownThumbImage->GetValue();
    m_skip_another_site = chkSkipAnotherSite->GetValue();
    SaveConfig();

    if (!StartCrawl(MakeCrawlJob(topPageURL)))
        return;
    m_crawl_state = CrawlState::Crawling;
    EnableGUI(false);
    m_status_bar->ShowState(_("Crawling..."));
    ShowProgress();
    m_progress_timer.Start(kProgressRefreshMs);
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
    job.rootDir = m_root_dir;
    job.ext = settings.txtExt;
    job.useProxy = settings.chkUseProxy;
    job.proxyServer = settings.txtProxyServer;
    job.proxyPort = settings.txtProxyPort;
    job.sitePermit = settings.chkSitePermit;
    job.siteProhibit = settings.chkSiteProhibit;
    job.sitePermitList = settings.txtSitePermit;
    job.siteProhibitList = settings.txtSiteProhibit;
    job.fileSizeUpper = settings.chkFileSizeUpper;
    job.fileSizeLower = settings.chkFileSizeLower;
    job.lowerSize = settings.txtLowerSize;
    job.upperSize = settings.txtUpperSize;
    job.hierarchicalNum = settings.txtHierarchicalNum;
    job.tries = settings.txtTries;
    job.waitSeconds = settings.txtWait;
    job.obeyRobots = settings.chkObeyRobots;
    job.userAgent = settings.txtUserAgent;
    job.cookiesFile = settings.txtCookiesFile;
    job.caFile = settings.txtCaFile;
    job.checkCertificate = settings.chkCheckCertificate;
    job.monitor = &m_monitor;
    return job;
}

bool frmMain::StartCrawl(const downloadThreadParam& job)
{
    m_notifier.Resume();
    auto* driver = new DownloadThread(&job);
    wxString why;
    if (!driver->StoreReady(&why)) {
        delete driver;
        ShowError(this, why);
        return false;
    }
    if (driver->Create() != wxTHREAD_NO_ERROR || driver->Run() != wxTHREAD_NO_ERROR) {
        delete driver;
        ShowError(this, _("The crawl could not be started."));
        return false;
    }
    // From here the driver deletes itself when the crawl has ended.
    return true;
}

bool frmMain::WaitForPreviousDriver()
{
    for (int waited = 0; !m_monitor.DriverGone(); waited += 10) {
        if (waited >= kPreviousDriverWaitMs)
            return false;
        wxMilliSleep(10);
    }
    return true;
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
    m_stopper.Start(
        &m_monitor, [this] { m_notifier.ReleaseWaiting(); }, this);
}

void frmMain::OnStopFinished(wxCommandEvent& /*event*/)
{
    m_stopper.Join();
    GetMenuBar()->Enable(ID_MENUITEM_CONFIG, true);
    FinishCrawl(_("Canceled"));
    if (m_close_when_stopped) {
        Close();
        return;
    }
    wxMessageBox(_("Download Canceled."), _("Tarvine Downloader"), wxOK | wxICON_INFORMATION, this);
}

void frmMain::FinishCrawl(const wxString& state)
{
    m_crawl_state = CrawlState::Idle;
    m_progress_timer.Stop();
    ShowProgress();
    m_status_bar->ShowState(state);
    EnableGUI(true);
}

void frmMain::OnDownloadComplete(wxCommandEvent& /*event*/)
{
    // A crawl being stopped reports its cancellation instead, and a late event of an earlier
    // crawl changes nothing.
    if (m_crawl_state != CrawlState::Crawling)
        return;
    FinishCrawl(_("Completed"));
    wxMessageBox(_("Download Completed."), _("Complete"), wxOK | wxICON_INFORMATION, this);
}

void frmMain::OnDownloadContents(wxCommandEvent& /*event*/) {}

void frmMain::OnDownloadCurrentSrc(wxCommandEvent& event)
{
    txtCurrentSrc->Clear();
    txtCurrentSrc->SetValue(event.GetString());
}

void frmMain::OnDownloadCurrentURL(wxCommandEvent& event)
{
    txtCurrentURL->Clear();
    txtCurrentURL->SetValue(event.GetString());
}

void frmMain::OnProgressTimer(wxTimerEvent& /*event*/)
{
    ShowProgress();
}

void frmMain::ShowProgress()
{
    m_status_bar->ShowCounters(m_monitor.Snapshot());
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
    const bool crawlLeft = m_crawl_state != CrawlState::Idle || !m_monitor.DriverGone();
    if (!crawlLeft) {
        event.Skip(); // destroyed as usual
        return;
    }
    if (!event.CanVeto()) {
        // The window goes now: stop here, on the main thread (the destructor does).
        event.Skip();
        return;
    }
    // Stop first, and close once the driver is gone.
    event.Veto();
    m_close_when_stopped = true;
    if (m_crawl_state != CrawlState::Stopping)
        BeginStop();
}
