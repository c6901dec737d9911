#pragma once

#include <functional>
#include <thread>

class CrawlMonitor;
class wxEvtHandler;

// Stops a crawl without blocking the main thread: the stop sequence (abort flag, release of a
// worker waiting for a message box, the driver's stop request, which waits for the running
// workers) runs on a thread of its own, which then waits until the driver object is gone and
// posts ID_STOP_FINISHED to the window. Owned by the window; monitor and receiver outlive it.
class CrawlStopper
{
public:
    CrawlStopper() = default;
    CrawlStopper(const CrawlStopper&) = delete;
    CrawlStopper& operator=(const CrawlStopper&) = delete;
    ~CrawlStopper(); // waits for the thread

    // Main thread; not while Running().
    void Start(CrawlMonitor* monitor, std::function<void()> releaseWaitingWorker,
               wxEvtHandler* receiver);
    // Started and not yet joined.
    bool Running() const { return m_thread.joinable(); }
    // Waits for the thread; it has ended or is about to once ID_STOP_FINISHED has arrived.
    void Join();

    // The whole sequence on the calling thread: returns when the driver is gone. Safe when no
    // crawl runs.
    static void StopNow(CrawlMonitor* monitor, const std::function<void()>& releaseWaitingWorker);

private:
    std::thread m_thread;
};
