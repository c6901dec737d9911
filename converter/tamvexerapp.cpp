#include "converter/tamvexerapp.h"

#include <wx/image.h>
#include <wx/log.h>

#include "converter/dlgmain.h"

bool TamvexerApp::OnInit()
{
    {
        const wxLogNull quiet; // a language the system lacks only leaves the texts as written
        m_locale.Init(wxLANGUAGE_DEFAULT, wxLOCALE_DONT_LOAD_DEFAULT);
        wxLocale::AddCatalogLookupPathPrefix(".");
        m_locale.AddCatalog("Tamvexer");
    }
    wxImage::AddHandler(new wxXPMHandler);
    wxImage::AddHandler(new wxPNGHandler);
    wxImage::AddHandler(new wxJPEGHandler);
    wxImage::AddHandler(new wxGIFHandler);

    m_dialog = CreateMainDialog(argv.GetArguments());
    return true;
}

int TamvexerApp::OnRun()
{
    m_dialog->ShowModal();
    m_dialog->Destroy(); // deleted, saving the settings, as wx cleans up
    return 0;
}

dlgMain* TamvexerApp::CreateMainDialog(const wxArrayString& arguments)
{
    auto* dialog = new dlgMain(nullptr, ID_DLGMAIN, _("dlgMain"), wxDefaultPosition,
                               wxSize(400, 300), dlgMain::kStyle);
    if (arguments.size() > 1)
        dialog->SetRootFolder(arguments[1]);
    return dialog;
}
