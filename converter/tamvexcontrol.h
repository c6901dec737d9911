#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

// What the dialog and the worker of one conversion run share: the stop request, the answer to
// a message box the worker asked for, and the end of the worker's thread. Both hold it through a
// shared_ptr, so it outlives whichever of them ends first. Any thread may call any member.
class TamvexControl
{
public:
    explicit TamvexControl(long runId) : m_runId(runId) {}
    TamvexControl(const TamvexControl&) = delete;
    TamvexControl& operator=(const TamvexControl&) = delete;

    // Carried by every event of the run, so the dialog can drop the events of a run it has
    // stopped that were already on their way.
    long RunId() const { return m_runId; }

    // Dialog side. After RequestStop the worker starts no further file operation and posts
    // nothing more but the one event it may have been posting at that moment (the run id lets
    // the dialog drop it); a worker waiting for an answer is released.
    void RequestStop();
    void AnswerRequest();
    bool WorkerGone() const;
    // Blocks until the worker's thread has ended; after RequestStop that takes at most the
    // file operation under way.
    void WaitUntilWorkerGone() const;

    // Worker side.
    bool StopRequested() const { return m_stop; }
    // Called before the request is posted, so an answer that comes at once is not lost.
    void BeginRequest();
    // Returns when the request has been answered or the run is stopped.
    void WaitForAnswer() const;
    // Called as the worker's thread ends, its last access to the run.
    void MarkWorkerGone();

private:
    const long m_runId;
    // Read by the worker before every file without the lock; written under it, so a waiter
    // that has checked it under the lock cannot miss the wake-up.
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    // Signalled when the stop is requested, the request answered or the worker gone.
    mutable std::condition_variable m_changed;
    bool m_answered = false;   // guarded by m_mutex
    bool m_workerGone = false; // guarded by m_mutex
};
