#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

#include "downloader/engine/usernotifier.h"

class wxEvtHandler;
class wxWindow;

// The window's notifier: a worker thread that must show the user an error queues it here, asks
// the window (event ID_USER_NOTIFIER_REQUEST) to show it, and waits until the box was closed or
// the wait was released. The boxes are shown by the main thread only, one at a time.
class GuiNotifier : public UserNotifier
{
public:
    // receiver gets the request events; it must outlive every ShowError call.
    explicit GuiNotifier(wxEvtHandler* receiver);

    // Any thread. On the main thread the box is shown at once.
    void ShowError(const wxString& message, const wxString& caption) override;

    // Main thread, on ID_USER_NOTIFIER_REQUEST: shows the queued boxes, parented to parent.
    void ServeRequests(wxWindow* parent);

    // Any thread (Stop, close): every waiting worker returns, queued boxes are dropped, and
    // later requests return at once until Resume.
    void ReleaseWaiting() override;
    // Main thread, before a crawl starts: requests are shown again.
    void Resume() override;

private:
    struct Request
    {
        wxString message;
        wxString caption;
        bool done = false;
    };

    std::shared_ptr<Request> NextRequest();
    void Finish(const std::shared_ptr<Request>& request);

    wxEvtHandler* m_receiver;
    std::mutex m_mutex; // guards everything below
    std::condition_variable m_changed;
    std::deque<std::shared_ptr<Request>> m_queue;
    bool m_released = false;
    bool m_serving = false; // a box is up: a nested request event leaves the queue to it
};
