#pragma once

#include <mutex>
#include <string>

#include <wx/event.h>

#include "downloader/engine/crawl.h"

// Receives the crawl engine's progress events in a console program, which has no event loop:
// the engine's AddPendingEvent lands in QueueEvent, on the posting thread, and is handled there
// at once. Keeps the URL of the last ID_DOWNLOAD_CURRENT_URL. As the crawl's observer it makes
// WakeFd() readable when the crawl has ended, so a waiting main loop sees the end at once.
class ConsoleReceiver : public wxEvtHandler, public CrawlObserver
{
public:
    ConsoleReceiver();
    ~ConsoleReceiver() override;
    ConsoleReceiver(const ConsoleReceiver&) = delete;
    ConsoleReceiver& operator=(const ConsoleReceiver&) = delete;

    // Any thread; takes the event.
    void QueueEvent(wxEvent* event) override;
    // The crawl's last thread.
    void OnCrawlEnded() override;

    std::string CurrentURL() const; // UTF-8

    // A descriptor that becomes readable when the crawl has ended (-1 if none could be made),
    // and the call that reads it empty again.
    int WakeFd() const { return m_wakeFd; }
    void DrainWake();

private:
    mutable std::mutex m_mutex; // m_currentURL
    std::string m_currentURL;
    int m_wakeFd;
};
