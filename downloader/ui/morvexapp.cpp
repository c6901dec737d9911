#include "downloader/ui/morvexapp.h"

#include <cstdlib>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/snglinst.h>
#include <wx/utils.h>

#include "downloader/net/downloader.h"
#include "downloader/ui/frmmain.h"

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
    {
        wxLogNull quiet; // an unknown system language or a missing catalog is not an error
        m_locale.Init(wxLANGUAGE_DEFAULT, 0);
        wxLocale::AddCatalogLookupPathPrefix(".");
        m_locale.AddCatalog("TarvineDownloader");
    }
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

void MorvexApp::RegisterImageHandlers()
{
    wxImage::AddHandler(new wxXPMHandler);
    wxImage::AddHandler(new wxPNGHandler);
    wxImage::AddHandler(new wxJPEGHandler);
    wxImage::AddHandler(new wxGIFHandler);
    wxImage::AddHandler(new wxICOHandler);
}
