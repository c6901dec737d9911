#pragma once

#include <deque>

#include <wx/thread.h>

class DownContentThread;

// The threads that run a crawl's page workers. A page worker is one URL's work; the pool keeps
// up to `maxThreads` detached threads and hands each worker to an idle one, so a crawl of
// many URLs does not start and end a thread per URL. A pool thread runs the worker's Entry,
// then its OnExit (which counts it out), then deletes it, and waits for the next.
//
// Threads: the crawl driver builds the pool, submits workers and shuts the pool down, all on
// the driver's thread; the pool's threads only run workers. Submit may be called while the
// driver holds DownloadThread::s_mutexStopFlag: the pool's own lock is never held while
// another lock is taken.
class WorkerPool
{
public:
    explicit WorkerPool(int maxThreads);
    // Shuts the pool down first.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Hands the worker to a pool thread, starting one when none is idle and fewer than
    // maxThreads run. False, with the worker untouched, when no thread exists to run it and
    // none can be started.
    bool Submit(DownContentThread* worker);

    // Lets every pool thread end once the submitted workers have run, and returns when all of
    // them have passed their exit hook.
    void Shutdown();

private:
    class PoolThread;
    DownContentThread* NextWorker(); // null: the pool shuts down
    void ThreadEnded();

    const int m_maxThreads;
    wxMutex m_mutex; // everything below
    wxCondition m_workOrEnd{m_mutex};
    wxCondition m_threadEnded{m_mutex};
    std::deque<DownContentThread*> m_queue;
    int m_threads = 0; // started and not past their exit hook
    int m_idle = 0;    // waiting for a worker
    bool m_closing = false;
};
