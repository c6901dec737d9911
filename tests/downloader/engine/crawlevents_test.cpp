/*
 * Checks PostCrawlEvent, which queues an event carrying an id, a text and an integer on the
 * wxEvtHandler it is given. RecordingHandler overrides QueueEvent, so events can be captured from
 * any thread without running an event loop. The tests check three things: a null receiver queues
 * nothing on the application; events posted from a worker thread arrive in order as wxEVT_THREAD;
 * and a maker installed with InstallCrawlEventMaker builds the events until nullptr is installed
 * again.
 */
#include "downloader/engine/crawlevents.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/event.h>

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

struct Received
{
    wxEventType type;
    int id;
    wxString text;
    int value;
};

// Catches what is queued on it, from any thread, without an event loop.
class RecordingHandler : public wxEvtHandler
{
public:
    // QueueEvent takes ownership of the event, so the unique_ptr frees it once its fields are
    // copied. The two event classes are tried in turn, and an event of any other type is dropped
    // unrecorded.
    void QueueEvent(wxEvent* event) override
    {
        std::unique_ptr<wxEvent> owned(event);
        std::lock_guard<std::mutex> lock(m_mutex);
        if (const auto* progress = dynamic_cast<wxThreadEvent*>(event)) {
            m_received.push_back({progress->GetEventType(), progress->GetId(),
                                  progress->GetString(), progress->GetInt()});
        } else if (const auto* command = dynamic_cast<wxCommandEvent*>(event)) {
            m_received.push_back({command->GetEventType(), command->GetId(),
                                  command->GetString(), command->GetInt()});
        }
    }

    // Returns a copy taken under the lock, so a caller can read it while other threads go on
    // queueing.
    std::vector<Received> Events()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_received;
    }

private:
    std::mutex m_mutex;
    std::vector<Received> m_received;
};

TEST(PostCrawlEvent, NullReceiverGetsNothing)
{
    wxAppConsole* const app = wxAppConsole::GetInstance();
    ASSERT_NE(app, nullptr);
    // The application's queue must start empty, or an event pending from elsewhere would hide the
    // result.
    ASSERT_FALSE(app->HasPendingEvents());
    PostCrawlEvent(nullptr, ID_DOWNLOAD_CURRENT_URL, "http://h/a.jpg", 0);
    EXPECT_FALSE(app->HasPendingEvents()) << "the application is no receiver of last resort";
}

TEST(PostCrawlEvent, IdTextAndValueArriveInOrderFromAnotherThread)
{
    RecordingHandler handler;
    std::thread worker([&] {
        const wxString url = wxString::FromUTF8("http://h/\xe7\x94\xbb.jpg");
        PostCrawlEvent(&handler, ID_DOWNLOAD_CURRENT_URL, url, 7);
        PostCrawlEvent(&handler, ID_DOWNLOAD_COMPLETE, wxString(), 0);
    });
    worker.join();

    const std::vector<Received> events = handler.Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, wxEVT_THREAD);
    // The ids are compared as raw numbers, which fixes the values of the two constants posted on
    // the worker thread.
    EXPECT_EQ(events[0].id, 20004);
    EXPECT_EQ(events[0].text, wxString::FromUTF8("http://h/\xe7\x94\xbb.jpg"));
    EXPECT_EQ(events[0].value, 7);
    EXPECT_EQ(events[1].id, 20001);
    EXPECT_TRUE(events[1].text.empty());
    EXPECT_EQ(events[1].value, 0);
}

wxEvent* MakeCommandEvent(int id, const wxString& text, int value)
{
    // The maker returns a newly allocated event, which the receiver's QueueEvent takes over.
    auto* event = new wxCommandEvent(wxEVT_COMMAND_MENU_SELECTED, id);
    event->SetString(text);
    event->SetInt(value);
    return event;
}

TEST(PostCrawlEvent, AnInstalledMakerMakesTheEventsUntilUninstalled)
{
    RecordingHandler handler;
    InstallCrawlEventMaker(MakeCommandEvent);
    PostCrawlEvent(&handler, ID_DOWNLOAD_CURRENT_URL, "http://h/a.jpg", 3);
    // Installing nullptr restores the default maker, so the second event is a wxEVT_THREAD again.
    InstallCrawlEventMaker(nullptr);
    PostCrawlEvent(&handler, ID_DOWNLOAD_COMPLETE, wxString(), 0);

    const std::vector<Received> events = handler.Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, wxEVT_COMMAND_MENU_SELECTED);
    EXPECT_EQ(events[0].id, ID_DOWNLOAD_CURRENT_URL);
    EXPECT_EQ(events[0].text, "http://h/a.jpg");
    EXPECT_EQ(events[0].value, 3);
    EXPECT_EQ(events[1].type, wxEVT_THREAD);
    EXPECT_EQ(events[1].id, ID_DOWNLOAD_COMPLETE);
}

} // namespace
