#include "downloader/ui/morvexapp.h"

#include <cstdlib>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/snglinst.h>
#include <wx/stdpaths.h>
#include <wx/translation.h>
#include <wx/utils.h>

#include "downloader/net/downloader.h"
#include "downloader/ui/frmmain.h"

namespace {

const char* const kCatalog = "TarvineDownloader";

} // namespace

MorvexApp::MorvexApp()
{
    Init();
    const wxString name = wxString::Format("Tarvine-%s", wxGetUserId());
    {
        wxLogNull quiet; // a lock that cannot be made is ignored
        m_instanceChecker = std::make_unique<wxSingleInstanceChecker>(name, wxEmptyString);
    }
    if (m_instanceChecker->IsAnotherRunning()) {
        // Nothing is set up yet: no window, and the HTTP library untouched.
        m_instanceChecker.reset();
        std::exit(1);
    }
    Downloader::GlobalInit();
}

MorvexApp::~MorvexApp() = default;

void MorvexApp::Init() {}

bool MorvexApp::OnInit()
{
    LoadCatalog(&m_locale, wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath());
    RegisterImageHandlers();

    auto* window = new frmMain(nullptr, ID_FRMMAIN, _("frmMain"), wxDefaultPosition, wxDefaultSize,
                               frmMain::kStyle);
    window->Show(true);
    return true;
}

int MorvexApp::OnExit()
{
    // Every crawl thread is gone by now: the main window does not close before its crawl has.
    Downloader::GlobalCleanup();
    return wxApp::OnExit();
}

void MorvexApp::LoadCatalog(wxLocale* locale, const wxString& programDir)
{
    wxLogNull quiet; // an unknown system language or a missing catalog is not an error
    locale->Init(wxLANGUAGE_DEFAULT, 0);
    wxLocale::AddCatalogLookupPathPrefix(".");
    wxLocale::AddCatalogLookupPathPrefix(programDir + "/locale");          // a build tree
    wxLocale::AddCatalogLookupPathPrefix(programDir + "/../share/locale"); // an installed one
    wxTranslations* translations = wxTranslations::Get(); // set up by Init, even when it failed
    translations->AddCatalog(kCatalog);
    // The texts in the code are keys: without a catalog of the user's language, English.
    if (!translations->IsLoaded(kCatalog)) {
        translations->SetLanguage(wxLANGUAGE_ENGLISH);
        translations->AddCatalog(kCatalog);
    }
}

void MorvexApp::RegisterImageHandlers()
{
    wxImage::AddHandler(new wxXPMHandler);
    wxImage::AddHandler(new wxPNGHandler);
    wxImage::AddHandler(new wxJPEGHandler);
    wxImage::AddHandler(new wxGIFHandler);
    wxImage::AddHandler(new wxICOHandler);
}
