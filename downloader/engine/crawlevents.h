#pragma once

#include <wx/string.h>

class wxEvtHandler;

// Progress events of the crawl engine: wxEVT_COMMAND_MENU_SELECTED command events with these ids.
enum CrawlEventId {
    ID_DOWNLOAD_COMPLETE = 20001,    // the driver ended without being stopped; text empty
    ID_DOWNLOAD_CONTENTS = 20002,    // not posted by the engine
    ID_DOWNLOAD_CURRENT_SRC = 20003, // not posted by the engine
    ID_DOWNLOAD_CURRENT_URL = 20004, // a worker starts a body fetch; text = URL after redirects
};

// Queues a copy of the event on the receiver (AddPendingEvent) and returns at once; a null
// receiver gets nothing. May be called from any thread: the text is copied deeply.
void PostCrawlEvent(wxEvtHandler* receiver, int id, const wxString& text, int value);
