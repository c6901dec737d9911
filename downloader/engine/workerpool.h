#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include <wx/thread.h>

// The threads that run a crawl's page workers, one level at a time. Run hands the tasks of a
// level out to up to `maxThreads` joinable threads, each taking the next task as soon as its
// last one has returned, so a crawl of many URLs neither starts a thread per URL nor wakes the
// driver for each one.
//
// Threads: the crawl driver builds the pool, calls Run and shuts the pool down, all on the
// driver's thread; the pool's threads only run tasks. The pool's own lock is never held while
// a task runs or another lock is taken.
class WorkerPool
{
public:
    explicit WorkerPool(int maxThreads);
    // Shuts the pool down first.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Runs task(0) to task(count - 1) on the pool's threads, starting threads as needed, and
    // returns once every task handed out has returned. A task that returns false stops the
    // run: no further task is handed out, and Run returns false. When no thread exists and
    // none can be started, no task runs.
    bool Run(std::size_t count, const std::function<bool(std::size_t)>& task);

    // Lets every pool thread end, and returns when all of them are gone (joined).
    void Shutdown();

    // Threads started so far.
    int Threads() const;

private:
    class PoolThread;
    // The next task index for a pool thread; false when the pool shuts down.
    bool NextTask(std::size_t* index, const std::function<bool(std::size_t)>** task);
    void TaskEnded(bool goOn);
    void StartThreads(std::size_t wanted); // m_mutex held

    const int m_maxThreads;
    mutable wxMutex m_mutex; // everything below
    wxCondition m_taskOrEnd{m_mutex};
    wxCondition m_runEnded{m_mutex};
    const std::function<bool(std::size_t)>* m_task = nullptr; // the run's, while it lasts
    std::size_t m_count = 0;                                  // tasks of the run
    std::size_t m_next = 0;                                   // the next task to hand out
    std::size_t m_running = 0;                                // handed out and not returned
    bool m_stopped = false;                                   // a task of the run returned false
    std::vector<PoolThread*> m_threads; // started, not yet joined; owned
    bool m_closing = false;
};
