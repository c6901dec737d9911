#pragma once

#include <wx/app.h>
#include <wx/arrstr.h>
#include <wx/intl.h>

class dlgMain;

// The converter program: sets up translation, shows its one dialog modally and ends when the
// dialog closes. Its event table is empty.
class TamvexerApp : public wxApp
{
public:
    // Sets up translation and image handlers and creates the dialog.
    bool OnInit() override;
    // Shows the dialog modally instead of running wx's main loop; the program ends, with
    // status 0, once the dialog is closed. (OnInit returning false would end it with -1.)
    int OnRun() override;

    // The dialog as the program starts it. `arguments` is the command line, program name first;
    // its first argument, when there is one, replaces the stored root folder.
    static dlgMain* CreateMainDialog(const wxArrayString& arguments);

private:
    // The user's language and the program's message catalog: the one of that language, else
    // the English one. Looked up in the working folder, then beside the program (a build
    // tree), then in the installed data folder.
    void LoadCatalog();

    wxLocale m_locale;
    dlgMain* m_dialog = nullptr;
};
