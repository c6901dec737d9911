/*
 * Builds the converter's dialog, keeps its two settings, checks the root folder and drives each
 * run of the Tamvex worker. Start makes a TamvexControl with a fresh run id and starts the worker
 * and a 100 ms timer. The worker's count events only store numbers, which the timer copies into
 * the label and gauge. Completion, Stop and the destructor all end the run, and EndRun asks the
 * worker to stop and waits for it. A path-too-long event shows a box, then calls AnswerRequest on
 * the run.
 */
#include "converter/dlgmain.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/config.h>
#include <wx/dcscreen.h>
#include <wx/dirdlg.h>
#include <wx/display.h>
#include <wx/gauge.h>
#include <wx/imagbmp.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "converter/fsname.h"
#include "converter/iconfile.h"
#include "converter/rootfoldercheck.h"
#include "converter/tamvex.h"
#include "converter/tamvexerconfig.h"

// clang-format off
wxBEGIN_EVENT_TABLE(dlgMain, wxDialog)
    EVT_BUTTON(ID_BUTTON_SELECT_FOLDER, dlgMain::OnButtonSelectFolderClick)
    EVT_BUTTON(ID_BUTTON_OPEN_FOLDER, dlgMain::OnButtonOpenFolderClick)
    EVT_SPIN(ID_SPINBUTTON_FOLDER_DEEPS, dlgMain::OnSpinbuttonFolderDeepsUpdated)
    EVT_BUTTON(ID_BUTTON_STOP, dlgMain::OnButtonStopClick)
    EVT_BUTTON(ID_BUTTON_START, dlgMain::OnButtonStartClick)
    EVT_MENU(ID_FOLDERS_CONVERTED, dlgMain::OnFoldersConverted)
    EVT_MENU(ID_FOLDERS_ENTRIES_COUNT, dlgMain::OnFoldersEntriesCount)
    EVT_MENU(ID_FOLDERS_CONVERT_COUNT, dlgMain::OnFoldersConvertCount)
    EVT_MENU(ID_FOLDERS_TOTAL_COUNT, dlgMain::OnFoldersTotalCount)
    EVT_MENU(ID_FOLDERS_PATH_TOO_LONG, dlgMain::OnFoldersPathTooLong)
    EVT_TIMER(ID_TIMER_PROGRESS, dlgMain::OnTimerProgress)
wxEND_EVENT_TABLE()
// clang-format on

namespace {

// Trim(true) strips blanks on the right, Trim(false) on the left.
wxString Trimmed(wxString text)
{
    return text.Trim(true).Trim(false);
}

// A message box wraps its text only between words and after a "/", so one long name would make
// it wider than the screen: a path wider than two thirds of the screen `window` is on is
// shortened in the middle, keeping its start and its file name. Measured in bold, the widest
// the box's text may be drawn.
wxString FittingTheScreen(const wxString& path, const wxWindow* window)
{
    // Two thirds of the usable area of the display the window is on: a 1920-pixel-wide client area
    // gives 1280.
    const int width = wxDisplay(window).GetClientArea().GetWidth() * 2 / 3;
    wxScreenDC dc;
    dc.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).Bold());
    return wxControl::Ellipsize(path, dc, wxELLIPSIZE_MIDDLE, width, wxELLIPSIZE_FLAGS_NONE);
}

} // namespace

dlgMain::dlgMain(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                 const wxSize& size, long style)
{
    Create(parent, id, caption, pos, size, style);
}

dlgMain::~dlgMain()
{
    // The worker is stopped and waited for before any part of the dialog goes away.
    EndRun();
    SaveConfig();
    const wxLogNull quiet; // a settings file that cannot be written is not worth a box
    m_config.reset();
}

bool dlgMain::Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                     const wxSize& size, long style)
{
    // Set before the window is created, so command events from the controls stop at this dialog
    // instead of reaching the parent.
    SetExtraStyle(wxWS_EX_BLOCK_EVENTS);
    wxDialog::Create(parent, id, caption, pos, size, style);
    CreateControls();
    const wxIcon icon = GetIconResource("tamvexer.ico");
    if (icon.IsOk())
        SetIcon(icon);
    // Fits the dialog to its controls and makes that its minimum size.
    GetSizer()->SetSizeHints(this);
    Centre();
    // Opened only once the controls exist, since LoadConfig writes into them.
    m_config = OpenTamvexerConfig();
    LoadConfig();
    return true;
}

void dlgMain::CreateControls()
{
    auto* outer = new wxBoxSizer(wxVERTICAL);
    SetSizer(outer);
    auto* column = new wxBoxSizer(wxVERTICAL);
    outer->Add(column, wxSizerFlags(1).Expand().Border(wxALL, 5));

    column->Add(new wxStaticText(this, wxID_STATIC, _("Root folder")),
                wxSizerFlags().Expand().Border(wxALL, 5));

    auto* folderRow = new wxBoxSizer(wxHORIZONTAL);
    column->Add(folderRow, wxSizerFlags().Expand());
    m_textRootFolder = new wxTextCtrl(this, ID_TEXTCTRL_ROOT_FOLDER, wxEmptyString);
    folderRow->Add(m_textRootFolder, wxSizerFlags(1).CentreVertical().Border(wxALL, 5));
    // As narrow as the label allows: GTK's padding leaves no room for "..." in 24 pixels.
    m_buttonSelectFolder = new wxButton(this, ID_BUTTON_SELECT_FOLDER, _("..."), wxDefaultPosition,
                                        wxDefaultSize, wxBU_EXACTFIT);
    folderRow->Add(m_buttonSelectFolder, wxSizerFlags().CentreVertical().Border(wxALL, 5));
    m_buttonOpenFolder = new wxButton(this, ID_BUTTON_OPEN_FOLDER, _("Open"));
    folderRow->Add(m_buttonOpenFolder, wxSizerFlags().CentreVertical().Border(wxALL, 5));

    auto* deepsRow = new wxBoxSizer(wxHORIZONTAL);
    column->Add(deepsRow, wxSizerFlags().Expand());
    deepsRow->Add(new wxStaticText(this, wxID_STATIC, _("Folder Deeps")),
                  wxSizerFlags().CentreVertical().Border(wxALL, 5));
    // Read-only: the depth changes only through the spin button beside it.
    m_textFolderDeeps = new wxTextCtrl(this, ID_TEXTCTRL_FOLDER_DEEPS, "0", wxDefaultPosition,
                                       wxSize(70, -1), wxTE_READONLY);
    deepsRow->Add(m_textFolderDeeps,
                  wxSizerFlags().CentreVertical().Border(wxLEFT | wxTOP | wxBOTTOM, 5));
    m_spinFolderDeeps = new wxSpinButton(this, ID_SPINBUTTON_FOLDER_DEEPS, wxDefaultPosition,
                                         wxDefaultSize, wxSP_VERTICAL);
    // The lowest value, -1, shows as "Normal" (see ShowFolderDeeps).
    m_spinFolderDeeps->SetRange(-1, 75);
    m_spinFolderDeeps->SetValue(0);
    deepsRow->Add(m_spinFolderDeeps,
                  wxSizerFlags().CentreVertical().Border(wxRIGHT | wxTOP | wxBOTTOM, 5));
    deepsRow->AddStretchSpacer(1);
    m_buttonStop = new wxButton(this, ID_BUTTON_STOP, _("Stop"));
    m_buttonStop->Disable();
    deepsRow->Add(m_buttonStop, wxSizerFlags().CentreVertical().Border(wxALL, 5));
    m_buttonStart = new wxButton(this, ID_BUTTON_START, _("Start"));
    deepsRow->Add(m_buttonStart, wxSizerFlags().CentreVertical().Border(wxALL, 5));

    column->AddStretchSpacer(1);

    auto* countRow = new wxBoxSizer(wxHORIZONTAL);
    column->Add(countRow, wxSizerFlags().Expand());
    countRow->Add(new wxStaticText(this, wxID_STATIC, _("TargetFiles :")),
                  wxSizerFlags().CentreVertical().Border(wxALL, 5));
    m_labelCount = new wxStaticText(this, wxID_STATIC, wxEmptyString, wxDefaultPosition,
                                    wxDefaultSize, 0, kCountLabelName);
    countRow->Add(m_labelCount, wxSizerFlags().CentreVertical().Border(wxALL, 5));

    // Range 100 until the worker's total-count event sets the real one.
    m_gauge = new wxGauge(this, ID_GAUGE, 100, wxDefaultPosition, wxSize(-1, 15), wxGA_HORIZONTAL);
    m_gauge->SetValue(0);
    column->Add(m_gauge, wxSizerFlags().Expand().Border(wxBOTTOM, 5));
}

wxIcon dlgMain::GetIconResource(const wxString& name)
{
    // Only this one name is served.
    if (name != "tamvexer.ico")
        return wxNullIcon;
    const wxString file = FindIconFile(name);
    if (file.empty())
        return wxNullIcon;
    // The ICO handler is added on the first call that needs it and reused after.
    if (wxImage::FindHandler(wxBITMAP_TYPE_ICO) == nullptr)
        wxImage::AddHandler(new wxICOHandler);
    const wxLogNull quiet; // an unreadable icon file leaves the window without an icon
    return wxIcon(file, wxBITMAP_TYPE_ICO);
}

void dlgMain::EnableGUI(bool enable)
{
    m_buttonStart->Enable(enable);
    m_buttonStop->Enable(!enable);
}

bool dlgMain::CheckInvalidPath(wxString text)
{
    // The home folder is passed so the check can refuse it. None is the only case that returns
    // true.
    switch (CheckRootFolder(text, wxGetHomeDir())) {
    case RootFolderProblem::None:
        return true;
    case RootFolderProblem::Empty:
        ShowError(_("Please input root folder text."));
        break;
    case RootFolderProblem::WindowsSystemFolder:
        ShowError(_("Cannot convert windows system directory."));
        break;
    case RootFolderProblem::SystemFolder:
        ShowError(_("Cannot convert system directory."));
        break;
    case RootFolderProblem::HomeFolder:
        ShowError(_("Cannot convert home directory."));
        break;
    case RootFolderProblem::Missing:
        ShowError(_("Not exist root foler."));
        break;
    }
    return false;
}

void dlgMain::LoadConfig()
{
    // A blank or missing stored folder falls back to the home folder.
    const wxString root = Trimmed(m_config->Read("General/RootFolder", wxEmptyString));
    const long deeps = m_config->Read("General/FolderDeeps", 0L);
    SetRootFolder(root.empty() ? wxGetHomeDir() : root);
    // A stored depth outside the spin button's range shows as the nearest end of the range.
    m_spinFolderDeeps->SetValue(static_cast<int>(
        std::clamp<long>(deeps, m_spinFolderDeeps->GetMin(), m_spinFolderDeeps->GetMax())));
    // The text box takes the clamped value, so a stored 100 shows as 75 and -5 as "Normal".
    ShowFolderDeeps(m_spinFolderDeeps->GetValue());
}

void dlgMain::SaveConfig()
{
    const wxLogNull quiet;
    // Saved as typed, blanks included; LoadConfig trims it when it is read back.
    m_config->Write("General/RootFolder", m_textRootFolder->GetValue());
    m_config->Write("General/FolderDeeps", static_cast<long>(m_spinFolderDeeps->GetValue()));
    m_config->Flush();
}

void dlgMain::SetRootFolder(const wxString& folder)
{
    // ChangeValue, unlike SetValue, sends no text-changed event.
    m_textRootFolder->ChangeValue(folder);
}

void dlgMain::EndRun()
{
    // Cleared first, so events of this run still queued are dropped by IsCurrentRun, even when
    // there is no worker.
    m_running = false;
    if (!m_run)
        return;
    m_run->RequestStop();
    // Blocks the GUI thread until the worker's thread has left.
    m_run->WaitUntilWorkerGone();
}

bool dlgMain::IsCurrentRun(const wxCommandEvent& event) const
{
    // m_run is dereferenced only while m_running is true, and m_running is set only after m_run
    // holds a started run. The id check drops events an earlier run posted before it ended.
    return m_running && event.GetExtraLong() == m_run->RunId();
}

void dlgMain::ShowFolderDeeps(int deeps)
{
    m_textFolderDeeps->ChangeValue(deeps == -1 ? _("Normal") : wxString::Format("%d", deeps));
}

void dlgMain::ShowProgress()
{
    // -1 means this run has sent no such event yet, so the display keeps what it shows.
    if (m_entriesCount >= 0) {
        const wxString count = wxString::Format("%d", m_entriesCount);
        // Set only on a change, so a timer tick without news redraws nothing.
        if (m_labelCount->GetLabel() != count)
            m_labelCount->SetLabel(count);
    }
    if (m_convertCount >= 0 && m_gauge->GetValue() != m_convertCount)
        m_gauge->SetValue(m_convertCount);
}

void dlgMain::ShowError(const wxString& message)
{
    wxMessageBox(message, _("Error"), wxOK | wxICON_ERROR, this);
}

void dlgMain::OnButtonSelectFolderClick(wxCommandEvent&)
{
    // Starts in the folder now typed.
    wxDirDialog chooser(this, _("Choose a directory"), m_textRootFolder->GetValue());
    if (chooser.ShowModal() == wxID_OK)
        SetRootFolder(chooser.GetPath());
}

void dlgMain::OnButtonOpenFolderClick(wxCommandEvent&)
{
    const wxString text = m_textRootFolder->GetValue();
    // The error quotes the text as typed; the check and the opened path use it trimmed.
    const wxString folder = Trimmed(text);
    if (folder.empty() || !IsExistingFolder(folder)) {
        ShowError(wxString::Format(_("'%s' not exist."), text));
        return;
    }
    // One argument, never through a shell; an absolute path cannot pass for an option.
    const wxString absolute = folder.StartsWith("/") ? folder : wxGetCwd() + "/" + folder;
    const wchar_t* const argv[] = {L"xdg-open", absolute.wc_str(), nullptr};
    long pid = 0;
    {
        const wxLogNull quiet;
        // Returns at once with the child's pid, or 0 when it could not be started; wxLogNull keeps
        // wx's own error message out, so only this dialog's box shows.
        pid = wxExecute(argv, wxEXEC_ASYNC);
    }
    if (pid == 0)
        ShowError(_("Cannot start the file manager."));
}

void dlgMain::OnSpinbuttonFolderDeepsUpdated(wxSpinEvent& event)
{
    ShowFolderDeeps(event.GetPosition());
}

void dlgMain::OnButtonStopClick(wxCommandEvent&)
{
    EndRun();
    ShowProgress(); // as far as the dialog had heard
    m_progressTimer.Stop();
    EnableGUI(true);
    wxMessageBox(_("Convert Canceled."), _("dlgMain"), wxOK | wxICON_INFORMATION, this);
}

void dlgMain::OnButtonStartClick(wxCommandEvent&)
{
    const wxString text = m_textRootFolder->GetValue();
    // A refused path leaves the buttons and any run as they were.
    if (!CheckInvalidPath(text))
        return;
    EnableGUI(false);
    EndRun(); // a worker of the last run may still be on its way out

    // The worker gets the folder the checks approved: the text without its blanks.
    m_run = std::make_shared<TamvexControl>(++m_lastRunId);
    // Each run gets the next id, starting at 1; the worker holds the same TamvexControl through
    // the shared pointer.
    auto* worker = new Tamvex(this, Trimmed(text), m_spinFolderDeeps->GetValue(), m_run);
    // The thread is created before it is run, so a failure can be undone here without any worker
    // having started.
    if (worker->Create() != wxTHREAD_NO_ERROR) {
        delete worker; // never started, so it is still ours
        m_run.reset();
        EnableGUI(true);
        ShowError(_("Cannot start the conversion."));
        return;
    }
    // Set once the thread exists and before it runs, so that none of the worker's events is
    // dropped.
    m_running = true;
    // -1 keeps the last run's numbers from being shown again until this run reports.
    m_entriesCount = m_convertCount = -1;
    // Ten refreshes a second.
    m_progressTimer.Start(100);
    worker->Run();
}

void dlgMain::OnFoldersConverted(wxCommandEvent& event)
{
    if (!IsCurrentRun(event))
        return;
    // Cleared first, so count events of this run still queued are dropped.
    m_running = false;
    // The final counts are shown before the box appears.
    ShowProgress();
    m_progressTimer.Stop();
    EnableGUI(true);
    wxMessageBox(_("Complete."), wxASCII_STR(wxMessageBoxCaptionStr), wxOK | wxICON_INFORMATION,
                 this);
    // Cleared only after the box is closed, so the final count stays visible while it is shown.
    m_labelCount->SetLabel(wxEmptyString);
    m_gauge->SetValue(0);
}

void dlgMain::OnFoldersEntriesCount(wxCommandEvent& event)
{
    if (IsCurrentRun(event))
        m_entriesCount = event.GetInt();
}

void dlgMain::OnFoldersConvertCount(wxCommandEvent& event)
{
    if (IsCurrentRun(event))
        m_convertCount = event.GetInt();
}

void dlgMain::OnFoldersTotalCount(wxCommandEvent& event)
{
    // The range is set at once; the counts wait for the timer.
    if (IsCurrentRun(event))
        m_gauge->SetRange(event.GetInt());
}

void dlgMain::OnFoldersPathTooLong(wxCommandEvent& event)
{
    // A stopped run's worker no longer waits for this box.
    if (!IsCurrentRun(event))
        return;
    // The counts as of this file show before the box appears.
    ShowProgress();
    // ShownName turns each byte that is not UTF-8 into U+FFFD, and FittingTheScreen shortens the
    // name in the middle.
    ShowError(_("too long filepath. cannot convert.\n") +
              FittingTheScreen(ShownName(event.GetString()), this));
    // Answered only after the user closes the box.
    m_run->AnswerRequest();
}

void dlgMain::OnTimerProgress(wxTimerEvent&)
{
    ShowProgress();
}
