#pragma once

#include <memory>

#include <wx/dialog.h>
#include <wx/timer.h>

#include "converter/tamvexcontrol.h"

class wxButton;
class wxConfigBase;
class wxGauge;
class wxSpinButton;
class wxSpinEvent;
class wxStaticText;
class wxTextCtrl;

// Ids of the converter's dialog and controls. They are part of the event table: never
// renumber them. The worker's event ids (20001 and up) are in tamvex.h.
enum DlgMainId {
    ID_DLGMAIN = 10000,
    ID_TEXTCTRL_ROOT_FOLDER = 10001,
    ID_BUTTON_SELECT_FOLDER = 10002,
    ID_BUTTON_OPEN_FOLDER = 10003,
    ID_TEXTCTRL_FOLDER_DEEPS = 10004,
    ID_SPINBUTTON_FOLDER_DEEPS = 10005,
    ID_BUTTON_START = 10006,
    ID_BUTTON_STOP = 10007,
    ID_GAUGE = 10008,
    ID_TIMER_PROGRESS = 10009,
};

// The converter's one window: the root folder and the folder depth, Start and Stop, and the
// progress of the run. It keeps both values in the settings file between starts.
//
// A run's worker reaches the dialog only through posted events, each carrying its run's id;
// events of a run that has ended or was stopped are dropped. The count and the progress they
// carry are shown ten times a second rather than once per file: a label redrawn per file would
// keep the dialog too busy to see Stop in a large tree. Stop and the destructor stop the
// worker and wait until it is gone (at most the file operation under way), so no worker ever
// points to a destroyed dialog and no move is cut in half.
class dlgMain : public wxDialog
{
public:
    // The count label shares wxID_STATIC with the other labels; this name finds it.
    static constexpr const char* kCountLabelName = "TargetFilesCount";
    static constexpr long kStyle = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxMINIMIZE_BOX |
                                   wxMAXIMIZE_BOX | wxRESIZE_BORDER | wxTAB_TRAVERSAL;

    dlgMain(wxWindow* parent, wxWindowID id = ID_DLGMAIN, const wxString& caption = _("dlgMain"),
            const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(400, 300),
            long style = kStyle);
    ~dlgMain() override;

    bool Create(wxWindow* parent, wxWindowID id = ID_DLGMAIN,
                const wxString& caption = _("dlgMain"), const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxSize(400, 300), long style = kStyle);

    void CreateControls();

    // The icon "tamvexer.ico" (see FindIconFile); an empty icon for any other name or when
    // the file is missing.
    wxIcon GetIconResource(const wxString& name);

    // Start enabled when `enable`, Stop when not; no other control changes.
    void EnableGUI(bool enable);
    // Tells the user why `text` cannot be a root folder and returns false, or returns true.
    bool CheckInvalidPath(wxString text);
    void LoadConfig();
    void SaveConfig();

    // Replaces the root folder shown, as the program's first argument does.
    void SetRootFolder(const wxString& folder);

private:
    // Stops the last run's worker, if any, and waits until it is gone.
    void EndRun();
    bool IsCurrentRun(const wxCommandEvent& event) const;
    void ShowFolderDeeps(int deeps);
    void ShowProgress();
    void ShowError(const wxString& message);

    void OnButtonSelectFolderClick(wxCommandEvent& event);
    void OnButtonOpenFolderClick(wxCommandEvent& event);
    void OnSpinbuttonFolderDeepsUpdated(wxSpinEvent& event);
    void OnButtonStopClick(wxCommandEvent& event);
    void OnButtonStartClick(wxCommandEvent& event);
    void OnFoldersConverted(wxCommandEvent& event);
    void OnFoldersEntriesCount(wxCommandEvent& event);
    void OnFoldersConvertCount(wxCommandEvent& event);
    void OnFoldersTotalCount(wxCommandEvent& event);
    void OnFoldersPathTooLong(wxCommandEvent& event);
    void OnTimerProgress(wxTimerEvent& event);

    wxTextCtrl* m_textRootFolder = nullptr;
    wxButton* m_buttonSelectFolder = nullptr;
    wxButton* m_buttonOpenFolder = nullptr;
    wxTextCtrl* m_textFolderDeeps = nullptr;
    wxSpinButton* m_spinFolderDeeps = nullptr;
    wxButton* m_buttonStop = nullptr;
    wxButton* m_buttonStart = nullptr;
    wxStaticText* m_labelCount = nullptr;
    wxGauge* m_gauge = nullptr;
    // The last run started; kept after it ends until the next Start or the destructor has seen
    // its worker gone.
    std::shared_ptr<TamvexControl> m_run;
    bool m_running = false;
    long m_lastRunId = 0;
    // The latest values of events 20002 and 20003 of the current run; -1 before the first.
    int m_entriesCount = -1;
    int m_convertCount = -1;
    wxTimer m_progressTimer{this, ID_TIMER_PROGRESS};
    std::unique_ptr<wxConfigBase> m_config;

    wxDECLARE_EVENT_TABLE();
};
