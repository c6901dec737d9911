#pragma once

#include <wx/string.h>

class wxEvent;
class wxEvtHandler;

// Progress events of the crawl engine, with these ids.
enum CrawlEventId {
    ID_DOWNLOAD_COMPLETE = 20001,    // the driver ended without being stopped; text empty
    ID_DOWNLOAD_CONTENTS = 20002,    // not posted by the engine
    ID_DOWNLOAD_CURRENT_SRC = 20003, // not posted by the engine
    ID_DOWNLOAD_CURRENT_URL = 20004, // a worker starts a body fetch; text = URL after redirects
};

// Makes the event posted for an id, its text and value. The window program installs one that
// makes the wxEVT_COMMAND_MENU_SELECTED command events its frame handles; without one the
// engine posts wxThreadEvents (wxEVT_THREAD) of the same ids, texts and values, which need
// only wx's base library: tarvine-crawl does not load the window toolkit at all.
using CrawlEventMaker = wxEvent* (*)(int id, const wxString& text, int value);

// Any thread; installed before a crawl starts and uninstalled (null) after it ended.
void InstallCrawlEventMaker(CrawlEventMaker maker);

// Queues a new event on the receiver (QueueEvent) and returns at once; a null receiver gets
// nothing. May be called from any thread: the event's text is a deep copy.
void PostCrawlEvent(wxEvtHandler* receiver, int id, const wxString& text, int value);
