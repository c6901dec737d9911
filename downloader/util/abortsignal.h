#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

// A flag raised once to end a crawl, that a waiting thread sees at once: transfers poll Flag(),
// waits for a moment (a per-host pause) use WaitUntil. Any thread may call any member.
class AbortSignal
{
public:
    void Raise()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_raised = true;
        }
        m_wake.notify_all();
    }
    void Reset() { m_raised = false; }
    bool Raised() const { return m_raised; }
    const std::atomic<bool>& Flag() const { return m_raised; }

    // Waits until `deadline` or until the signal is raised; true when it was raised.
    bool WaitUntil(std::chrono::steady_clock::time_point deadline) const
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_wake.wait_until(lock, deadline, [this] { return m_raised.load(); });
    }

private:
    std::atomic<bool> m_raised{false};
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_wake;
};
