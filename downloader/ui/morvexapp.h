#pragma once

#include <memory>
#include <wx/app.h>
#include <wx/intl.h>

class wxSingleInstanceChecker;

// The downloader's application object: refuses a second instance of the same user (exit code
// 1), sets the HTTP library up and cleans it up, prepares translations and image formats, and
// shows the main window.
class MorvexApp : public wxApp
{
public:
    MorvexApp();
    ~MorvexApp() override;

    bool OnInit() override;
    int OnExit() override;

    // The image formats the windows read: XPM, PNG, JPEG, GIF, and ICO for the icon files.
    static void RegisterImageHandlers();

    // Sets `locale` to the user's language and loads the program's message catalog: the one of
    // that language, else the English one. Looked up in the working folder, then below
    // programDir (a build tree), then in the installed data folder beside it.
    static void LoadCatalog(wxLocale* locale, const wxString& programDir);

private:
    void Init();

    wxLocale m_locale;
    // Held until the process ends: its lock tells a later start that this instance runs.
    std::unique_ptr<wxSingleInstanceChecker> m_instanceChecker;
};

wxDECLARE_APP(MorvexApp);
