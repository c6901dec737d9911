// Message boxes that worker threads ask for: shown by the main thread while the worker waits,
// and a waiting worker released by Stop.
#include "uitestenv.h"

#include <atomic>
#include <thread>

#include "downloader/engine/usernotifier.h"
#include "downloader/ui/guinotifier.h"

namespace {

TEST(GuiNotifierTest, TheWindowShowsAWorkersBoxWhileTheWorkerWaits)
{
    UiTestFolder folder;
    frmMain* window = NewMainWindow();
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        NotifyUserError("File Open Error!", "Error");
        returned = true;
    });
    wxTEST_DIALOG(EXPECT_TRUE(YieldUntil([&] { return returned.load(); })),
                  ExpectMessageBox("File Open Error!", "Error", wxICON_ERROR, [&] {
                      EXPECT_TRUE(wxIsMainThread());
                      EXPECT_FALSE(returned) << "the worker waits for the box";
                  }));
    worker.join();
    EXPECT_TRUE(CloseAndWait(window));
}

TEST(GuiNotifierTest, ReleaseFreesWaitingWorkersUntilResumed)
{
    wxEvtHandler receiver; // its requests are never served
    GuiNotifier notifier(&receiver);
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        notifier.ShowError("File Open Error!", "Error");
        returned = true;
    });
    Pump(100);
    EXPECT_FALSE(returned);
    notifier.ReleaseWaiting();
    EXPECT_TRUE(YieldUntil([&] { return returned.load(); }));
    worker.join();

    std::thread late([&] { notifier.ShowError("File Open Error!", "Error"); });
    late.join();                     // returns at once while released
    notifier.ServeRequests(nullptr); // nothing left to show: a box would fail the test

    notifier.Resume();
    returned = false;
    std::thread next([&] {
        notifier.ShowError("File Open Error!", "Error");
        returned = true;
    });
    wxTEST_DIALOG(EXPECT_TRUE(YieldUntil([&] {
                      notifier.ServeRequests(nullptr);
                      return returned.load();
                  })),
                  ExpectMessageBox("File Open Error!", "Error", wxICON_ERROR));
    next.join();
}

} // namespace
