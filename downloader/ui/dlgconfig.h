#pragma once

#include <wx/dialog.h>

#include "downloader/ui/ids.h"

class wxCheckBox;
class wxChoice;
class wxNotebook;
class wxSpinButton;
class wxSpinEvent;
class wxTextCtrl;

// The settings dialog: extension list and which pictures of a srcset, proxy, site filters, size
// bounds, the number of URL levels that become folders, and how to meet real servers (Connection).
// It keeps the stored values below; SetInputParametor shows them in the controls, and OK or Apply
// store the controls back only when every check passes. The dialog lives hidden for the main
// window's whole life and is shown modally from its menu.
class dlgConfig : public wxDialog
{
    wxDECLARE_DYNAMIC_CLASS(dlgConfig);

public:
    static constexpr long kStyle =
        wxCAPTION | wxRESIZE_BORDER | wxSYSTEM_MENU | wxCLOSE_BOX | wxTAB_TRAVERSAL;

    // The notebook's pages, in order.
    enum Page {
        PAGE_EXT,
        PAGE_PROXY,
        PAGE_SITE_FILTER,
        PAGE_SIZE,
        PAGE_SAVE_FOLDER,
        PAGE_CONNECTION
    };

    dlgConfig();
    dlgConfig(wxWindow* parent, wxWindowID id = ID_DLGCONFIG, const wxString& caption = "dlgConfig",
              const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(400, 300),
              long style = kStyle);

    bool Create(wxWindow* parent, wxWindowID id = ID_DLGCONFIG,
                const wxString& caption = "dlgConfig", const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxSize(400, 300), long style = kStyle);

    void CreateControls();

    wxBitmap GetBitmapResource(const wxString& name);
    wxIcon GetIconResource(const wxString& name);
    static bool ShowToolTips();

    // Copies the stored values into the controls and enables the boxes of ticked options only.
    void SetInputParametor();
    // Runs the checks in order; at the first failure shows its page, an "ERROR" box and focuses
    // its box, and returns false with nothing stored. Otherwise stores and returns true.
    bool CheckInputParametor();

    // Stored values, persisted under "Setting/<name>". The text or number of a cleared option
    // keeps its earlier value.
    wxString txtExt;
    bool chkUseProxy = false;
    wxString txtProxyServer;
    int txtProxyPort = 0;
    bool chkSitePermit = false;
    wxString txtSitePermit;
    bool chkSiteProhibit = false;
    wxString txtSiteProhibit;
    bool chkAnyHostContents = false; // with the same-site rule, other hosts' contents too
    bool chkFileSizeUpper = false;
    bool chkFileSizeLower = false;
    int txtUpperSize = 0;
    int txtLowerSize = 0;
    int txtHierarchicalNum = -1; // -1: no limit, shown as "None"
    int txtTries = 3;            // attempts of one request in all
    double txtWait = 0;          // seconds between two requests to one host
    bool chkObeyRobots = false;
    bool chkReadSitemaps = false;
    bool chkHeadFirst = true; // every URL asked for its headers before its body
    wxString txtUserAgent;   // empty: the default agent
    wxString txtCookiesFile; // empty: none
    wxString txtCaFile;      // empty: none
    bool chkCheckCertificate = true;
    wxArrayString txtHeaders; // further request lines, "Name: value" each
    wxString txtRateLimit;    // bytes a second all transfers share, as typed ("200k"); empty: none
    int choiceDuplicates = 0; // identical contents: 0 every copy kept, 1 linked, 2 left out
    wxString txtMinImage;     // least picture size, "WxH"; empty: none
    int choiceSrcset = 0;     // of each srcset: 0 every picture, 1 only the largest

private:
    void Init();
    wxWindow* CreateExtPage();
    wxWindow* CreateProxyPage();
    wxWindow* CreateSiteFilterPage();
    wxWindow* CreateSizePage();
    wxWindow* CreateSaveFolderPage();
    wxWindow* CreateConnectionPage(); // dlgconfig_connection.cpp
    void ShowConnectionSettings();    // dlgconfig_connection.cpp
    bool CheckConnectionInput();      // dlgconfig_connection.cpp; stores when all pass
    void Refuse(Page page, const wxString& message, wxWindow* focus);
    void ShowAllTabs();
    void ShowHierarchicalNum(int value);
    void CloseDialog();

    void OnButtonInitExtClick(wxCommandEvent& event);
    void OnCheckboxUseProxyClick(wxCommandEvent& event);
    void OnCheckboxSitePermitClick(wxCommandEvent& event);
    void OnCheckboxSiteProhibitClick(wxCommandEvent& event);
    void OnCheckboxSizeUpperClick(wxCommandEvent& event);
    void OnCheckboxSizeLowerClick(wxCommandEvent& event);
    void OnSpinbuttonHierarchicalNumUpdated(wxSpinEvent& event);
    void OnButtonApplyClick(wxCommandEvent& event);
    void OnButtonCancelClick(wxCommandEvent& event);
    void OnButtonOkClick(wxCommandEvent& event);

    wxNotebook* m_notebook;
    wxTextCtrl* m_extBox;
    wxCheckBox* m_useProxyCheck;
    wxTextCtrl* m_proxyServerBox;
    wxTextCtrl* m_proxyPortBox;
    wxCheckBox* m_sitePermitCheck;
    wxTextCtrl* m_sitePermitBox;
    wxCheckBox* m_siteProhibitCheck;
    wxTextCtrl* m_siteProhibitBox;
    wxCheckBox* m_anyHostContentsCheck;
    wxCheckBox* m_sizeUpperCheck;
    wxTextCtrl* m_upperSizeBox;
    wxCheckBox* m_sizeLowerCheck;
    wxTextCtrl* m_lowerSizeBox;
    wxTextCtrl* m_hierarchicalNumBox;
    wxSpinButton* m_hierarchicalNumSpin;
    wxTextCtrl* m_triesBox;
    wxTextCtrl* m_waitBox;
    wxCheckBox* m_obeyRobotsCheck;
    wxCheckBox* m_readSitemapsCheck;
    wxCheckBox* m_headFirstCheck;
    wxTextCtrl* m_userAgentBox;
    wxTextCtrl* m_cookiesFileBox;
    wxTextCtrl* m_caFileBox;
    wxCheckBox* m_checkCertificateCheck;
    wxTextCtrl* m_headersBox;
    wxTextCtrl* m_rateLimitBox;
    wxChoice* m_duplicatesChoice;
    wxTextCtrl* m_minImageBox;
    wxChoice* m_srcsetChoice;

    wxDECLARE_EVENT_TABLE();
};
