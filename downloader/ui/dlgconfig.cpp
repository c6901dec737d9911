/*
 * Builds and runs the settings dialog. Create makes a six-page notebook above Apply, Cancel and OK
 * buttons. SetInputParametor copies the public stored fields into the controls.
 * CheckInputParametor validates the controls; on the first failure it shows that page and stops,
 * and otherwise it writes the values back into the fields. The Connection page is built, shown and
 * checked by its own methods, which those two call last, while the checkbox handlers enable or
 * disable the boxes they govern.
 */
#include "downloader/ui/dlgconfig.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "downloader/engine/jobsettings.h"
#include "downloader/ui/iconfile.h"
#include "downloader/ui/numbertext.h"
#include "downloader/ui/settingsstore.h"
#include "downloader/util/textconv.h"

// Registers the class with wxWidgets' runtime type system, matching the wxDECLARE_DYNAMIC_CLASS in
// the header, so the default constructor can create it dynamically.
wxIMPLEMENT_DYNAMIC_CLASS(dlgConfig, wxDialog);

// clang-format off
wxBEGIN_EVENT_TABLE(dlgConfig, wxDialog)
    EVT_BUTTON(ID_BUTTON_INIT_EXT, dlgConfig::OnButtonInitExtClick)
    EVT_CHECKBOX(ID_CHECKBOX_USE_PROXY, dlgConfig::OnCheckboxUseProxyClick)
    EVT_CHECKBOX(ID_CHECKBOX_SITE_PERMIT, dlgConfig::OnCheckboxSitePermitClick)
    EVT_CHECKBOX(ID_CHECKBOX_SITE_PROHIBIT, dlgConfig::OnCheckboxSiteProhibitClick)
    EVT_CHECKBOX(ID_CHECKBOX_SIZE_UPPER, dlgConfig::OnCheckboxSizeUpperClick)
    EVT_CHECKBOX(ID_CHECKBOX_SIZE_LOWER, dlgConfig::OnCheckboxSizeLowerClick)
    EVT_SPIN(ID_SPINBUTTON_HIERARCHICAL_NUM, dlgConfig::OnSpinbuttonHierarchicalNumUpdated)
    EVT_BUTTON(ID_BUTTON_APPLY, dlgConfig::OnButtonApplyClick)
    EVT_BUTTON(ID_BUTTON_CANCEL, dlgConfig::OnButtonCancelClick)
    EVT_BUTTON(ID_BUTTON_OK, dlgConfig::OnButtonOkClick)
wxEND_EVENT_TABLE()
// clang-format on

namespace {

// Icon file name that Create passes to GetIconResource.
const char kIconName[] = "tarvine32.ico";
// Shared sizer flags: a 5-pixel border on every side, with no stretching or expansion.
const wxSizerFlags kItem = wxSizerFlags().Border(wxALL, 5);

// Trim works in place, so it runs on a copy and the control's text stays untouched. Only the right
// end is trimmed, so a box holding only spaces, such as "   ", counts as empty.
wxString TrimmedRight(const wxString& text)
{
    wxString copy = text;
    return copy.Trim(true);
}

} // namespace

// Default constructor for two-step creation. It only nulls control pointers, and Create must run
// before the dialog is used.
dlgConfig::dlgConfig()
{
    Init();
}

dlgConfig::dlgConfig(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                     const wxSize& size, long style)
{
    // Pointers are nulled before Create so they have known values while the controls are being
    // built.
    Init();
    Create(parent, id, caption, pos, size, style);
}

bool dlgConfig::Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                       const wxSize& size, long style)
{
    // wxWS_EX_BLOCK_EVENTS must be set before the window is created. It stops command events from
    // the controls from travelling past this dialog to its parent.
    SetExtraStyle(wxWS_EX_BLOCK_EVENTS);
    wxDialog::Create(parent, id, caption, pos, size, style);
    // Controls need the dialog to exist as their parent, and the sizer fitting below needs the
    // controls in place, so this call sits between the two.
    CreateControls();
    SetIcon(GetIconResource(kIconName));
    // Fits the dialog to its sizer's minimum and makes that the minimum size, so the notebook
    // width from ShowAllTabs is honoured.
    if (GetSizer())
        GetSizer()->SetSizeHints(this);
    Centre();
    return true;
}

// Nulls the control pointers so the object is in a defined state before CreateControls and the
// page builders assign them.
void dlgConfig::Init()
{
    m_notebook = nullptr;
    m_extBox = nullptr;
    m_srcsetChoice = nullptr;
    m_useProxyCheck = nullptr;
    m_proxyServerBox = nullptr;
    m_proxyPortBox = nullptr;
    m_sitePermitCheck = nullptr;
    m_sitePermitBox = nullptr;
    m_siteProhibitCheck = nullptr;
    m_siteProhibitBox = nullptr;
    m_anyHostContentsCheck = nullptr;
    m_sizeUpperCheck = nullptr;
    m_upperSizeBox = nullptr;
    m_sizeLowerCheck = nullptr;
    m_lowerSizeBox = nullptr;
    m_hierarchicalNumBox = nullptr;
    m_hierarchicalNumSpin = nullptr;
    m_triesBox = nullptr;
    m_waitBox = nullptr;
    m_obeyRobotsCheck = nullptr;
    m_readSitemapsCheck = nullptr;
    m_headFirstCheck = nullptr;
    m_userAgentBox = nullptr;
    m_cookiesFileBox = nullptr;
    m_caFileBox = nullptr;
    m_headersBox = nullptr;
    m_checkCertificateCheck = nullptr;
}

void dlgConfig::CreateControls()
{
    // The top sizer stacks the notebook, which stretches, above a right-aligned row of buttons.
    auto* top = new wxBoxSizer(wxVERTICAL);
    SetSizer(top);

    // Pages are added in the order of the Page enum because Refuse selects a page by that enum's
    // value. Reordering pages here means reordering the enum too.
    m_notebook = new wxNotebook(this, ID_NOTEBOOK_CONFIG);
    m_notebook->AddPage(CreateExtPage(), _("Ext Setting"));
    m_notebook->AddPage(CreateProxyPage(), _("Proxy Setting"));
    m_notebook->AddPage(CreateSiteFilterPage(), _("Site Filter"));
    m_notebook->AddPage(CreateSizePage(), _("Size Setting"));
    m_notebook->AddPage(CreateSaveFolderPage(), _("Save Folder"));
    m_notebook->AddPage(CreateConnectionPage(), _("Connection"));
    // Must run after every page is added, because it sums the tab titles' widths.
    ShowAllTabs();
    top->Add(m_notebook, wxSizerFlags(1).Expand().Border(wxALL, 5));

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    // The event table routes each button: Apply validates and stores, Cancel closes, and OK
    // validates, stores and closes only on success.
    buttons->Add(new wxButton(this, ID_BUTTON_APPLY, _("&Apply")), kItem);
    buttons->Add(new wxButton(this, ID_BUTTON_CANCEL, _("&Cancel")), kItem);
    buttons->Add(new wxButton(this, ID_BUTTON_OK, _("&OK")), kItem);
    top->Add(buttons, wxSizerFlags().Right().Border(wxALL, 5));
}

void dlgConfig::ShowAllTabs()
{
    // GTK scrolls tabs that do not fit, which hides pages: make the notebook wide enough.
    constexpr int kTabPadding = 40;
    // The notebook's minimum width is each tab title's text width plus 40 pixels of padding. For
    // example, six titles 60 pixels wide give 6 × (60 + 40) = 600. A height of -1 leaves the
    // height to the sizer.
    int width = 0;
    for (size_t page = 0; page < m_notebook->GetPageCount(); ++page)
        width += m_notebook->GetTextExtent(m_notebook->GetPageText(page)).x + kTabPadding;
    m_notebook->SetMinSize(wxSize(width, -1));
}

wxWindow* dlgConfig::CreateExtPage()
{
    // Each page builder parents its panel to the notebook, so m_notebook must already exist;
    // CreateControls creates it before calling any builder.
    auto* page = new wxPanel(m_notebook, ID_PANEL_EXT_SETTING);
    auto* box = new wxBoxSizer(wxVERTICAL);
    page->SetSizer(box);
    box->Add(new wxStaticText(page, wxID_STATIC, _("Extensions:")), kItem);
    // Multi-line box, 80 pixels tall; the proportion of 1 below lets it take the page's spare
    // height.
    m_extBox = new wxTextCtrl(page, ID_TEXTCTRL_EXT, wxEmptyString, wxDefaultPosition,
                              wxSize(-1, 80), wxTE_MULTILINE);
    box->Add(m_extBox, wxSizerFlags(1).Expand().Border(wxALL, 5));
    box->Add(new wxStaticText(page, wxID_STATIC,
                              _("Enumerate the extension by switching off the comma district. ")),
             kItem);
    // The Init button replaces the box's text with the program's default extension list.
    box->Add(new wxButton(page, ID_BUTTON_INIT_EXT, _("&Init")),
             wxSizerFlags().Right().Border(wxALL, 5));
    box->Add(new wxStaticText(page, wxID_STATIC,
                              _("Of the pictures a srcset offers in several sizes, save:")),
             kItem);
    // The selected index is stored in choiceSrcset, where 0 is every picture and 1 is only the
    // largest, so the item order must stay as it is.
    const wxString srcset[] = {_("Every one"), _("Only the largest")};
    m_srcsetChoice = new wxChoice(page, ID_CHOICE_SRCSET, wxDefaultPosition, wxDefaultSize,
                                  WXSIZEOF(srcset), srcset);
    box->Add(m_srcsetChoice, kItem);
    return page;
}

wxWindow* dlgConfig::CreateProxyPage()
{
    auto* page = new wxPanel(m_notebook, ID_PANEL_PROXY_SETTING);
    auto* box = new wxBoxSizer(wxVERTICAL);
    page->SetSizer(box);
    // Ticking this enables the server and port boxes, and the checks require those boxes only
    // while it is ticked.
    m_useProxyCheck = new wxCheckBox(page, ID_CHECKBOX_USE_PROXY, _("Use proxy server."));
    box->Add(m_useProxyCheck, kItem);
    box->Add(new wxStaticText(page, wxID_STATIC, _("Server URL:")), kItem);
    m_proxyServerBox = new wxTextCtrl(page, ID_TEXTCTRL_PROXY_SERVER);
    box->Add(m_proxyServerBox, wxSizerFlags().Expand().Border(wxALL, 5));
    box->Add(new wxStaticText(page, wxID_STATIC, _("Port Num:")), kItem);
    m_proxyPortBox = new wxTextCtrl(page, ID_TEXTCTRL_PROXY_PORT, wxEmptyString, wxDefaultPosition,
                                    wxSize(70, -1));
    box->Add(m_proxyPortBox, kItem);
    return page;
}

wxWindow* dlgConfig::CreateSiteFilterPage()
{
    auto* page = new wxPanel(m_notebook, ID_PANEL_SITE_FILTER);
    auto* box = new wxBoxSizer(wxVERTICAL);
    page->SetSizer(box);
    // Proportion 1 makes the two filter lists share the page's spare height equally.
    const wxSizerFlags list = wxSizerFlags(1).Expand().Border(wxALL, 5);
    m_sitePermitCheck = new wxCheckBox(page, ID_CHECKBOX_SITE_PERMIT,
                                       _("The following accesses to the site are permitted. "));
    box->Add(m_sitePermitCheck, kItem);
    m_sitePermitBox = new wxTextCtrl(page, ID_TEXTCTRL_SITE_PERMIT, wxEmptyString,
                                     wxDefaultPosition, wxSize(-1, 60), wxTE_MULTILINE);
    box->Add(m_sitePermitBox, list);
    m_siteProhibitCheck = new wxCheckBox(page, ID_CHECKBOX_SITE_PROHIBIT,
                                         _("The following accesses to the site are prohibited. "));
    box->Add(m_siteProhibitCheck, kItem);
    m_siteProhibitBox = new wxTextCtrl(page, ID_TEXTCTRL_SITE_PROHIBIT, wxEmptyString,
                                       wxDefaultPosition, wxSize(-1, 60), wxTE_MULTILINE);
    box->Add(m_siteProhibitBox, list);
    // Stored in chkAnyHostContents whatever the state of the two filter ticks.
    m_anyHostContentsCheck =
        new wxCheckBox(page, ID_CHECKBOX_ANY_HOST_CONTENTS,
                       _("Also save the pictures and files that the site's pages link from other "
                         "hosts."));
    box->Add(m_anyHostContentsCheck, kItem);
    return page;
}

wxWindow* dlgConfig::CreateSizePage()
{
    auto* page = new wxPanel(m_notebook, ID_PANEL_SIZE_SETTING);
    auto* box = new wxBoxSizer(wxVERTICAL);
    page->SetSizer(box);
    // A ticked bound with its group box below it: the size box and the word "byte".
    auto addBound = [&](int checkId, const wxString& checkLabel, const wxString& groupLabel,
                        int boxId, wxCheckBox** check, wxTextCtrl** text) {
        *check = new wxCheckBox(page, checkId, checkLabel);
        box->Add(*check, kItem);
        auto* group = new wxStaticBoxSizer(wxHORIZONTAL, page, groupLabel);
        *text = new wxTextCtrl(group->GetStaticBox(), boxId, wxEmptyString, wxDefaultPosition,
                               wxSize(120, -1));
        group->Add(*text, wxSizerFlags().Center().Border(wxALL, 5));
        group->Add(new wxStaticText(group->GetStaticBox(), wxID_STATIC, _("byte")),
                   wxSizerFlags().Center().Border(wxALL, 5));
        box->Add(group, wxSizerFlags().Expand().Border(wxALL, 5));
    };
    // The lambda writes the new controls through its out-parameters, so one routine fills both the
    // upper and the lower bound members.
    addBound(ID_CHECKBOX_SIZE_UPPER, _("Set file size upper."), _("Upper bound size"),
             ID_TEXTCTRL_UPPER_SIZE, &m_sizeUpperCheck, &m_upperSizeBox);
    addBound(ID_CHECKBOX_SIZE_LOWER, _("Set file size lower."), _("Lower bound size"),
             ID_TEXTCTRL_LOWER_SIZE, &m_sizeLowerCheck, &m_lowerSizeBox);
    // The least picture size has no checkbox. Empty text means no limit, and CheckInputParametor
    // tests any other text with ParsePixelSize.
    auto* pictures = new wxStaticBoxSizer(wxHORIZONTAL, page, _("Least picture size"));
    m_minImageBox = new wxTextCtrl(pictures->GetStaticBox(), ID_TEXTCTRL_MIN_IMAGE, wxEmptyString,
                                   wxDefaultPosition, wxSize(120, -1));
    pictures->Add(m_minImageBox, wxSizerFlags().Center().Border(wxALL, 5));
    pictures->Add(new wxStaticText(pictures->GetStaticBox(), wxID_STATIC,
                                   _("pixels, width x height (\"200x200\"); empty: any")),
                  wxSizerFlags().Center().Border(wxALL, 5));
    box->Add(pictures, wxSizerFlags().Expand().Border(wxALL, 5));
    return page;
}

wxWindow* dlgConfig::CreateSaveFolderPage()
{
    auto* page = new wxPanel(m_notebook, ID_PANEL_SAVE_FOLDER);
    auto* box = new wxBoxSizer(wxVERTICAL);
    page->SetSizer(box);
    box->Add(
        new wxStaticText(page, wxID_STATIC,
                         _("Hierarchical number of subdirectories of preservation directories.")),
        kItem);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    // This box only displays the depth. ShowHierarchicalNum fills it, and CheckInputParametor
    // reads the spin button, not this box.
    m_hierarchicalNumBox = new wxTextCtrl(page, ID_TEXTCTRL_HIERARCHICAL_NUM, wxEmptyString,
                                          wxDefaultPosition, wxSize(70, -1));
    row->Add(m_hierarchicalNumBox, wxSizerFlags().Center().Border(wxALL, 5));
    m_hierarchicalNumSpin = new wxSpinButton(page, ID_SPINBUTTON_HIERARCHICAL_NUM,
                                             wxDefaultPosition, wxDefaultSize, wxSP_VERTICAL);
    // The range runs from -1, which txtHierarchicalNum uses for no limit, up to 20.
    // SetInputParametor replaces the starting 0.
    m_hierarchicalNumSpin->SetRange(-1, 20);
    m_hierarchicalNumSpin->SetValue(0);
    row->Add(m_hierarchicalNumSpin, wxSizerFlags().Center().Border(wxALL, 5));
    box->Add(row, kItem);
    box->Add(new wxStaticText(page, wxID_STATIC, _("A content whose bytes were saved already:")),
             kItem);
    // Indices 0, 1 and 2 mean keep, hard link and leave out in choiceDuplicates, so the order of
    // the items matters.
    const wxString duplicates[] = {_("Keep it as its own file"),
                                   _("Make it a hard link to the first copy"), _("Leave it out")};
    m_duplicatesChoice = new wxChoice(page, ID_CHOICE_DUPLICATES, wxDefaultPosition, wxDefaultSize,
                                      WXSIZEOF(duplicates), duplicates);
    box->Add(m_duplicatesChoice, kItem);
    return page;
}

// The dialog uses no bitmaps; this always returns the null bitmap.
wxBitmap dlgConfig::GetBitmapResource(const wxString& /*name*/)
{
    return wxNullBitmap;
}

// Hands the name to the program's shared icon loader.
wxIcon dlgConfig::GetIconResource(const wxString& name)
{
    return ProgramIconResource(name);
}

// Always true, so tooltips are enabled for this dialog.
bool dlgConfig::ShowToolTips()
{
    return true;
}

void dlgConfig::SetInputParametor()
{
    // Must run after Create, because it dereferences the control pointers. Numbers are formatted
    // with %d, so a port of 0 shows as "0".
    m_extBox->SetValue(txtExt);
    m_srcsetChoice->SetSelection(choiceSrcset);

    m_useProxyCheck->SetValue(chkUseProxy);
    m_proxyServerBox->SetValue(txtProxyServer);
    m_proxyPortBox->SetValue(wxString::Format("%d", txtProxyPort));
    // Enable states are set here from the stored ticks, because SetValue on a checkbox sends no
    // click event to the handlers below.
    m_proxyServerBox->Enable(chkUseProxy);
    m_proxyPortBox->Enable(chkUseProxy);

    m_sitePermitCheck->SetValue(chkSitePermit);
    m_sitePermitBox->SetValue(txtSitePermit);
    m_sitePermitBox->Enable(chkSitePermit);

    m_siteProhibitCheck->SetValue(chkSiteProhibit);
    m_siteProhibitBox->SetValue(txtSiteProhibit);
    m_siteProhibitBox->Enable(chkSiteProhibit);
    m_anyHostContentsCheck->SetValue(chkAnyHostContents);

    m_sizeLowerCheck->SetValue(chkFileSizeLower);
    m_sizeUpperCheck->SetValue(chkFileSizeUpper);
    m_lowerSizeBox->SetValue(wxString::Format("%d", txtLowerSize));
    m_upperSizeBox->SetValue(wxString::Format("%d", txtUpperSize));
    m_lowerSizeBox->Enable(chkFileSizeLower);
    m_upperSizeBox->Enable(chkFileSizeUpper);

    m_minImageBox->SetValue(txtMinImage);

    // Setting the spin button sends no spin event, so the text box is updated explicitly.
    m_hierarchicalNumSpin->SetValue(txtHierarchicalNum);
    ShowHierarchicalNum(txtHierarchicalNum);
    m_duplicatesChoice->SetSelection(choiceDuplicates);
    ShowConnectionSettings();
}

bool dlgConfig::CheckInputParametor()
{
    // Control values are read once, so the checks table and the storing step below use the same
    // numbers.
    const bool useProxy = m_useProxyCheck->GetValue();
    const bool sitePermit = m_sitePermitCheck->GetValue();
    const bool siteProhibit = m_siteProhibitCheck->GetValue();
    const bool sizeUpper = m_sizeUpperCheck->GetValue();
    const bool sizeLower = m_sizeLowerCheck->GetValue();
    const int port = LeadingInt(m_proxyPortBox->GetValue());
    const int lower = LeadingInt(m_lowerSizeBox->GetValue());
    const int upper = LeadingInt(m_upperSizeBox->GetValue());
    // Stripped on both ends, so " 200x200 " is checked and stored as "200x200".
    const wxString minImage = m_minImageBox->GetValue().Strip(wxString::both);
    // Out-parameters that ParsePixelSize fills in the last check.
    int minWidth = 0, minHeight = 0;

    // One validation rule: whether it fails, its message, the page to show and the control to
    // focus.
    struct Check
    {
        bool fails;
        wxString message;
        Page page;
        wxWindow* focus;
    };
    // Every condition is evaluated when the array is built, but only the first failure in array
    // order is reported. With the upper bound ticked, -5 hits "Invalid file upper size number",
    // while 0 passes that test and, if the lower bound is not ticked or is valid, hits "must be
    // greater than 0". With both ticked, upper 100 and lower 200 gives "too small upper size
    // number".
    const Check checks[] = {
        {TrimmedRight(m_extBox->GetValue()).empty(), _("Please input extentions."), PAGE_EXT,
         m_extBox},
        {useProxy && TrimmedRight(m_proxyServerBox->GetValue()).empty(),
         _("Please input proxy server url."), PAGE_PROXY, m_proxyServerBox},
        {useProxy && port < 1, _("Invalid proxy port number."), PAGE_PROXY, m_proxyPortBox},
        {sitePermit && TrimmedRight(m_sitePermitBox->GetValue()).empty(),
         _("Please input permit site filter."), PAGE_SITE_FILTER, m_sitePermitBox},
        {siteProhibit && TrimmedRight(m_siteProhibitBox->GetValue()).empty(),
         _("Please input prohibit site filter."), PAGE_SITE_FILTER, m_siteProhibitBox},
        {sizeUpper && upper < 0, _("Invalid file upper size number."), PAGE_SIZE, m_upperSizeBox},
        {sizeLower && lower < 1, _("Invalid file lower size number."), PAGE_SIZE, m_lowerSizeBox},
        {sizeUpper && upper == 0, _("Upper size must be greater than 0."), PAGE_SIZE,
         m_upperSizeBox},
        {sizeUpper && sizeLower && upper < lower, _("too small upper size number."), PAGE_SIZE,
         m_upperSizeBox},
        {!minImage.empty() && !ParsePixelSize(Utf8Of(minImage), &minWidth, &minHeight),
         _("The least picture size must be width x height in pixels (\"200x200\"), or empty."),
         PAGE_SIZE, m_minImageBox},
    };
    // Stops at the first failure, before anything is stored, so every field keeps its earlier
    // value.
    for (const Check& check : checks) {
        if (check.fails) {
            Refuse(check.page, check.message, check.focus);
            return false;
        }
    }
    // Runs only after every check above passes, and stores the Connection values itself when its
    // own checks pass. The values below are stored only after that.
    if (!CheckConnectionInput())
        return false;

    txtExt = m_extBox->GetValue();
    choiceSrcset = m_srcsetChoice->GetSelection();
    chkUseProxy = useProxy;
    // For example, unticking the proxy and then clearing the server box leaves txtProxyServer as
    // it was.
    if (useProxy) {
        txtProxyServer = m_proxyServerBox->GetValue();
        txtProxyPort = port;
    }
    chkSitePermit = sitePermit;
    if (sitePermit)
        txtSitePermit = m_sitePermitBox->GetValue();
    chkSiteProhibit = siteProhibit;
    if (siteProhibit)
        txtSiteProhibit = m_siteProhibitBox->GetValue();
    chkAnyHostContents = m_anyHostContentsCheck->GetValue();
    chkFileSizeLower = sizeLower;
    if (sizeLower)
        txtLowerSize = lower;
    chkFileSizeUpper = sizeUpper;
    if (sizeUpper)
        txtUpperSize = upper;
    // Stored even when empty, which means no limit.
    txtMinImage = minImage;
    // Taken from the spin button rather than the text box, which only displays the value.
    txtHierarchicalNum = m_hierarchicalNumSpin->GetValue();
    choiceDuplicates = m_duplicatesChoice->GetSelection();
    return true;
}

// Switches to the failing page first, so the message box and then the focus land on a visible
// control. The Page value is used directly as the notebook index.
void dlgConfig::Refuse(Page page, const wxString& message, wxWindow* focus)
{
    m_notebook->SetSelection(page);
    wxMessageBox(message, _("ERROR"), wxOK | wxICON_ERROR, this);
    focus->SetFocus();
}

// Both SetInputParametor and the spin handler fill the display box through here, using LimitText's
// form of the number.
void dlgConfig::ShowHierarchicalNum(int value)
{
    m_hierarchicalNumBox->SetValue(LimitText(value));
}

// Ends a modal run with wxID_CANCEL for both OK and Cancel, so ShowModal's return code does not
// tell them apart. A dialog shown without ShowModal is only hidden, so it can be shown again.
void dlgConfig::CloseDialog()
{
    if (IsModal())
        EndModal(wxID_CANCEL);
    else
        Hide();
}

// Replaces the whole extension box; nothing is stored until Apply or OK.
void dlgConfig::OnButtonInitExtClick(wxCommandEvent& /*event*/)
{
    m_extBox->SetValue(DefaultExtList());
}

// Both proxy boxes follow the checkbox's new state carried by the event.
void dlgConfig::OnCheckboxUseProxyClick(wxCommandEvent& event)
{
    m_proxyServerBox->Enable(event.IsChecked());
    m_proxyPortBox->Enable(event.IsChecked());
}

// Each tick handler only enables or disables its box; whether the box's content is valid is left
// to CheckInputParametor.
void dlgConfig::OnCheckboxSitePermitClick(wxCommandEvent& event)
{
    m_sitePermitBox->Enable(event.IsChecked());
}

void dlgConfig::OnCheckboxSiteProhibitClick(wxCommandEvent& event)
{
    m_siteProhibitBox->Enable(event.IsChecked());
}

void dlgConfig::OnCheckboxSizeUpperClick(wxCommandEvent& event)
{
    m_upperSizeBox->Enable(event.IsChecked());
}

void dlgConfig::OnCheckboxSizeLowerClick(wxCommandEvent& event)
{
    m_lowerSizeBox->Enable(event.IsChecked());
}

// Stores the new depth at once, before Apply or OK, so Cancel does not undo a spin change.
void dlgConfig::OnSpinbuttonHierarchicalNumUpdated(wxSpinEvent& event)
{
    txtHierarchicalNum = event.GetPosition();
    ShowHierarchicalNum(txtHierarchicalNum);
}

// The result is not needed here: Refuse has already reported any failure, and the dialog stays
// open either way.
void dlgConfig::OnButtonApplyClick(wxCommandEvent& /*event*/)
{
    CheckInputParametor();
}

void dlgConfig::OnButtonCancelClick(wxCommandEvent& /*event*/)
{
    CloseDialog();
}

// Closes only when every check passed and the values were stored.
void dlgConfig::OnButtonOkClick(wxCommandEvent& /*event*/)
{
    if (CheckInputParametor())
        CloseDialog();
}
