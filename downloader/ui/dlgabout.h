/*
 * Declares the About dialog in the usual wxWidgets two-step form: either the default constructor
 * followed by Create, or the full constructor, builds the window. CreateControls then fills it,
 * and the event table sends the button click to OnButtonClick.
 */
#pragma once

#include <wx/dialog.h>

#include "downloader/ui/ids.h"

// The About box: program name, icon, version and the maker's site; OK closes it.
class dlgAbout : public wxDialog
{
    wxDECLARE_DYNAMIC_CLASS(dlgAbout);

public:
    // Default window style for the constructor and Create: a resizable box with caption, system
    // menu and close button, whose controls can be reached with Tab.
    static constexpr long kStyle =
        wxCAPTION | wxRESIZE_BORDER | wxSYSTEM_MENU | wxCLOSE_BOX | wxTAB_TRAVERSAL;

    dlgAbout();
    dlgAbout(wxWindow* parent, wxWindowID id = ID_DLGABOUT, const wxString& caption = "dlgAbout",
             const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(400, 300),
             long style = kStyle);

    bool Create(wxWindow* parent, wxWindowID id = ID_DLGABOUT, const wxString& caption = "dlgAbout",
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(400, 300),
                long style = kStyle);

    void CreateControls();

    wxBitmap GetBitmapResource(const wxString& name);
    wxIcon GetIconResource(const wxString& name);
    static bool ShowToolTips();

private:
    void Init();

    void OnButtonClick(wxCommandEvent& event);

    wxDECLARE_EVENT_TABLE();
};
