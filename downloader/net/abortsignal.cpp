#include "downloader/net/abortsignal.h"

void AbortSignal::Raise()
{
    {
        // Under the waiters' lock, so a waiter between its check and its wait cannot miss it.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_raised = true;
    }
    m_raisedSignal.notify_all();
}

bool AbortSignal::WaitFor(std::chrono::milliseconds wait) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_raisedSignal.wait_for(lock, wait, [this] { return m_raised.load(); });
}

bool AbortSignal::WaitUntil(std::chrono::steady_clock::time_point deadline) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_raisedSignal.wait_until(lock, deadline, [this] { return m_raised.load(); });
}
