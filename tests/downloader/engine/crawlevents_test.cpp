#include "downloader/engine/crawlevents.h"

#include <gtest/gtest.h>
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
    void QueueEvent(wxEvent* event) override
    {
        std::unique_ptr<wxEvent> owned(event);
        const auto* command = dynamic_cast<wxCommandEvent*>(event);
        ASSERT_NE(command, nullptr);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_received.push_back(
            {command->GetEventType(), command->GetId(), command->GetString(), command->GetInt()});
    }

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
    PostCrawlEvent(nullptr, ID_DOWNLOAD_CURRENT_URL, "http://h/a.jpg", 0);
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
    EXPECT_EQ(events[0].type, wxEVT_COMMAND_MENU_SELECTED);
    EXPECT_EQ(events[0].id, 20004);
    EXPECT_EQ(events[0].text, wxString::FromUTF8("http://h/\xe7\x94\xbb.jpg"));
    EXPECT_EQ(events[0].value, 7);
    EXPECT_EQ(events[1].id, 20001);
    EXPECT_TRUE(events[1].text.empty());
    EXPECT_EQ(events[1].value, 0);
}

} // namespace
