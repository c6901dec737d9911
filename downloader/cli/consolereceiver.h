#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include <wx/event.h>

// Receives the crawl engine's progress events in a console program, which has no event loop:
// the engine's AddPendingEvent lands in QueueEvent, on the posting thread, and is handled there
// at once. Keeps the URL of the last ID_DOWNLOAD_CURRENT_URL and notes ID_DOWNLOAD_COMPLETE,
// which also makes WakeFd() readable so a waiting main loop sees the end at once.
class ConsoleReceiver : public wxEvtHandler
{
public:
    ConsoleReceiver();
    ~ConsoleReceiver() override;
    ConsoleReceiver(const ConsoleReceiver&) = delete;
    ConsoleReceiver& operator=(const ConsoleReceiver&) = delete;

    // Any thread; takes the event.
    void QueueEvent(wxEvent* event) override;

    bool Completed() const { return m_completed; }
    std::string CurrentURL() const; // UTF-8

    // A descriptor that becomes readable on completion (-1 if none could be made), and the
    // call that reads it empty again.
    int WakeFd() const { return m_wakeFd; }
    void DrainWake();

private:
    mutable std::mutex m_mutex; // m_currentURL
    std::string m_currentURL;
    std::atomic<bool> m_completed{false};
    int m_wakeFd;
};
