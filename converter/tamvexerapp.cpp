#include "converter/tamvexerapp.h"

#include <wx/filename.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/stdpaths.h>
#include <wx/translation.h>

#include "converter/dlgmain.h"

namespace {

const char* const kCatalog = "Tamvexer";

} // namespace

bool TamvexerApp::OnInit()
{
    LoadCatalog();
    wxImage::AddHandler(new wxXPMHandler);
    wxImage::AddHandler(new wxPNGHandler);
    wxImage::AddHandler(new wxJPEGHandler);
    wxImage::AddHandler(new wxGIFHandler);

    m_dialog = CreateMainDialog(argv.GetArguments());
    return true;
}

void TamvexerApp::LoadCatalog()
{
    const wxLogNull quiet; // a language the system lacks only leaves the texts as written
    m_locale.Init(wxLANGUAGE_DEFAULT, wxLOCALE_DONT_LOAD_DEFAULT);
    const wxString programDir = wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath();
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
