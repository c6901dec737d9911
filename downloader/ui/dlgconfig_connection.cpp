// The Connection page of the settings dialog: tries, the wait between requests to one host,
// robots.txt, the agent, the cookies file, the CA file, the crawl's bandwidth, the certificate
// check and further header lines.
#include <wx/arrstr.h>
#include <wx/checkbox.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "downloader/engine/connectionsettings.h"
#include "downloader/net/ratelimit.h"
#include "downloader/ui/dlgconfig.h"
#include "downloader/util/textconv.h"

namespace {

// Sizer flags giving a 5-pixel border on every side, for the checkboxes and fixed-width boxes of
// this page.
const wxSizerFlags kItem = wxSizerFlags().Border(wxALL, 5);

// Trims both ends of a copy, so "  3 " becomes "3" and ToLong accepts it.
wxString Trimmed(const wxString& text)
{
    wxString copy = text;
    return copy.Trim(true).Trim(false);
}

// The box's lines without the blank ones, each trimmed.
wxArrayString HeaderLines(const wxString& text)
{
    wxArrayString lines;
    // An escape character of '\0' turns escaping off, so every newline splits. Trimming also
    // removes a trailing "\r", so "A: 1\r\n\n B: 2 " yields "A: 1" and "B: 2".
    for (const wxString& line : wxSplit(text, '\n', '\0')) {
        const wxString trimmed = Trimmed(line);
        if (!trimmed.empty())
            lines.Add(trimmed);
    }
    return lines;
}

} // namespace

wxWindow* dlgConfig::CreateConnectionPage()
{
    auto* page = new wxPanel(m_notebook, ID_PANEL_CONNECTION);
    // Two columns, label then box, with 5-pixel gaps. Column 1 grows so the wide boxes can
    // stretch.
    auto* grid = new wxFlexGridSizer(2, wxSize(5, 5));
    grid->AddGrowableCol(1);
    // Adds one label-and-box row. A width of -1 makes the box expand with the column; any other
    // width keeps the box at that many pixels.
    auto addBox = [&](const wxString& label, int id, wxTextCtrl** box, int width) {
        grid->Add(new wxStaticText(page, wxID_STATIC, label),
                  wxSizerFlags().CenterVertical().Border(wxALL, 5));
        *box = new wxTextCtrl(page, id, wxEmptyString, wxDefaultPosition, wxSize(width, -1));
        grid->Add(*box, width < 0 ? wxSizerFlags().Expand().Border(wxALL, 5) : kItem);
    };
    addBox(_("Tries per request:"), ID_TEXTCTRL_TRIES, &m_triesBox, 70);
    addBox(_("Wait between requests to one host (seconds):"), ID_TEXTCTRL_WAIT, &m_waitBox, 70);
    addBox(_("User agent (empty: default):"), ID_TEXTCTRL_USER_AGENT, &m_userAgentBox, -1);
    addBox(_("Cookies file (cookies.txt):"), ID_TEXTCTRL_COOKIES_FILE, &m_cookiesFileBox, -1);
    addBox(_("CA certificates file (PEM):"), ID_TEXTCTRL_CA_FILE, &m_caFileBox, -1);
    addBox(_("Bandwidth for the whole crawl (bytes/s; empty: no limit):"), ID_TEXTCTRL_RATE_LIMIT,
           &m_rateLimitBox, 100);

    // The grid sits above the checkboxes and the header box, which takes the page's spare height.
    auto* box = new wxBoxSizer(wxVERTICAL);
    page->SetSizer(box);
    box->Add(grid, wxSizerFlags().Expand());
    m_obeyRobotsCheck = new wxCheckBox(page, ID_CHECKBOX_OBEY_ROBOTS, _("Obey robots.txt."));
    box->Add(m_obeyRobotsCheck, kItem);
    m_readSitemapsCheck =
        new wxCheckBox(page, ID_CHECKBOX_READ_SITEMAPS, _("Read the site's sitemaps"));
    box->Add(m_readSitemapsCheck, kItem);
    m_headFirstCheck =
        new wxCheckBox(page, ID_CHECKBOX_HEAD_FIRST, _("Ask for the headers before the body"));
    box->Add(m_headFirstCheck, kItem);
    m_checkCertificateCheck =
        new wxCheckBox(page, ID_CHECKBOX_CHECK_CERTIFICATE, _("Check server certificates."));
    box->Add(m_checkCertificateCheck, kItem);
    box->Add(new wxStaticText(page, wxID_STATIC,
                              _("Further header lines (one a line, \"Name: value\"):")),
             kItem);
    m_headersBox = new wxTextCtrl(page, ID_TEXTCTRL_HEADERS, wxEmptyString, wxDefaultPosition,
                                  wxSize(-1, 70), wxTE_MULTILINE | wxHSCROLL);
    box->Add(m_headersBox, wxSizerFlags(1).Expand().Border(wxALL, 5));
    return page;
}

void dlgConfig::ShowConnectionSettings()
{
    m_triesBox->SetValue(wxString::Format("%d", txtTries));
    // FromCDouble always writes '.' as the decimal point, whatever the locale.
    m_waitBox->SetValue(wxString::FromCDouble(txtWait));
    m_obeyRobotsCheck->SetValue(chkObeyRobots);
    m_readSitemapsCheck->SetValue(chkReadSitemaps);
    m_headFirstCheck->SetValue(chkHeadFirst);
    m_userAgentBox->SetValue(txtUserAgent);
    m_cookiesFileBox->SetValue(txtCookiesFile);
    m_caFileBox->SetValue(txtCaFile);
    m_checkCertificateCheck->SetValue(chkCheckCertificate);
    // Joins the headers one per line without escaping, the reverse of HeaderLines except that
    // blank lines are gone.
    m_headersBox->SetValue(wxJoin(txtHeaders, '\n', '\0'));
    m_rateLimitBox->SetValue(txtRateLimit);
}

// Checks run in screen order, and the first failure is reported on the Connection page. The
// cookies, CA and header checks show the reason the validator wrote into why, while tries and wait
// use fixed messages.
bool dlgConfig::CheckConnectionInput()
{
    std::string why;
    long tries = 0;
    // Text that is not a whole number, such as "3x", fails ToLong and gets the same message as an
    // out-of-range count.
    if (!Trimmed(m_triesBox->GetValue()).ToLong(&tries) ||
        !ConnectionSettings::CheckTries(tries, &why)) {
        Refuse(PAGE_CONNECTION, _("The number of tries must be a whole number from 1 to 100."),
               m_triesBox);
        return false;
    }
    double wait = 0;
    if (!ConnectionSettings::ParseSeconds(Utf8Of(Trimmed(m_waitBox->GetValue())), &wait) ||
        !ConnectionSettings::CheckWait(wait, &why)) {
        Refuse(PAGE_CONNECTION, _("The wait must be a number of seconds from 0 to 86400."),
               m_waitBox);
        return false;
    }
    const wxString cookiesFile = Trimmed(m_cookiesFileBox->GetValue());
    if (!ConnectionSettings::CheckCookiesFile(cookiesFile, &why)) {
        Refuse(PAGE_CONNECTION, FromUtf8(why.data(), why.size()), m_cookiesFileBox);
        return false;
    }
    const wxString caFile = Trimmed(m_caFileBox->GetValue());
    if (!ConnectionSettings::CheckCaFile(caFile, &why)) {
        Refuse(PAGE_CONNECTION, FromUtf8(why.data(), why.size()), m_caFileBox);
        return false;
    }
    const wxString rateLimit = Trimmed(m_rateLimitBox->GetValue());
    std::int64_t bytesPerSecond = 0;
    // Empty means no limit and is not parsed. The parsed value only serves the check: the trimmed
    // text, such as "200k", is what gets stored.
    if (!rateLimit.empty() && !RateLimit::Parse(Utf8Of(rateLimit), &bytesPerSecond)) {
        Refuse(PAGE_CONNECTION,
               _("The bandwidth must be a number of bytes a second above 0, with k or m for KiB "
                 "or MiB (\"200k\"), or empty for no limit."),
               m_rateLimitBox);
        return false;
    }
    // Every non-blank trimmed line is checked, and the first bad one rejects the whole box.
    const wxArrayString headers = HeaderLines(m_headersBox->GetValue());
    for (const wxString& line : headers) {
        if (!ConnectionSettings::CheckHeader(line, &why)) {
            Refuse(PAGE_CONNECTION, FromUtf8(why.data(), why.size()), m_headersBox);
            return false;
        }
    }
    // Reached only when every check passes. The user agent is stored trimmed without a check, and
    // empty means the default agent.
    txtTries = static_cast<int>(tries);
    txtWait = wait;
    chkObeyRobots = m_obeyRobotsCheck->GetValue();
    chkReadSitemaps = m_readSitemapsCheck->GetValue();
    chkHeadFirst = m_headFirstCheck->GetValue();
    txtUserAgent = Trimmed(m_userAgentBox->GetValue());
    txtCookiesFile = cookiesFile;
    txtCaFile = caFile;
    chkCheckCertificate = m_checkCertificateCheck->GetValue();
    txtHeaders = headers;
    txtRateLimit = rateLimit;
    return true;
}
