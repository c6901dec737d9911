#include "downloader/engine/workerpool.h"

#include "downloader/engine/downcontentthread.h"

class WorkerPool::PoolThread : public wxThread
{
public:
    explicit PoolThread(WorkerPool* pool) : wxThread(wxTHREAD_DETACHED), m_pool(pool) {}

protected:
    ExitCode Entry() override
    {
        while (DownContentThread* worker = m_pool->NextWorker()) {
            worker->Entry();
            worker->OnExit();
            delete worker;
        }
        return 0;
    }

    // The thread's last access to the pool: the pool may be gone right after.
    void OnExit() override { m_pool->ThreadEnded(); }

private:
    WorkerPool* m_pool;
};

WorkerPool::WorkerPool(int maxThreads) : m_maxThreads(maxThreads > 0 ? maxThreads : 1) {}

WorkerPool::~WorkerPool()
{
    Shutdown();
}

bool WorkerPool::Submit(DownContentThread* worker)
{
    wxMutexLocker lock(m_mutex);
    if (m_idle <= static_cast<int>(m_queue.size()) && m_threads < m_maxThreads) {
        auto* thread = new PoolThread(this);
        if (thread->Create() != wxTHREAD_NO_ERROR)
            delete thread;
        else if (thread->Run() != wxTHREAD_NO_ERROR)
            thread->Delete(); // its thread ends without running and deletes the object
        else
            ++m_threads;
    }
    if (m_threads == 0)
        return false;
    m_queue.push_back(worker);
    m_workOrEnd.Signal();
    return true;
}

void WorkerPool::Shutdown()
{
    wxMutexLocker lock(m_mutex);
    m_closing = true;
    m_workOrEnd.Broadcast();
    while (m_threads > 0)
        m_threadEnded.Wait();
}

DownContentThread* WorkerPool::NextWorker()
{
    wxMutexLocker lock(m_mutex);
    while (m_queue.empty() && !m_closing) {
        ++m_idle;
        m_workOrEnd.Wait();
        --m_idle;
    }
    if (m_queue.empty())
        return nullptr;
    DownContentThread* worker = m_queue.front();
    m_queue.pop_front();
    return worker;
}

void WorkerPool::ThreadEnded()
{
    wxMutexLocker lock(m_mutex);
    --m_threads;
    m_threadEnded.Broadcast();
}
