#include "downloader/engine/crawlevents.h"

#include <wx/event.h>

void PostCrawlEvent(wxEvtHandler* receiver, int id, const wxString& text, int value)
{
    if (receiver == nullptr)
        return;
    wxCommandEvent event(wxEVT_COMMAND_MENU_SELECTED, id);
    // Clone() gives the queued copy a string of its own, never shared with this thread.
    event.SetString(wxString(text.wc_str()));
    event.SetInt(value);
    receiver->AddPendingEvent(event);
}
