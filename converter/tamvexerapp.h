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
    // Always false: the program has ended once the dialog is closed.
    bool OnInit() override;

    // The dialog as the program starts it. `arguments` is the command line, program name first;
    // its first argument, when there is one, replaces the stored root folder.
    static dlgMain* CreateMainDialog(const wxArrayString& arguments);

private:
    wxLocale m_locale;
};
