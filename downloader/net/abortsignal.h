#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

// The flag that ends a crawl's requests: running transfers read it, and a wait for a retry or
// for a host's turn wakes the moment it is raised. Raised and read from any thread.
class AbortSignal
{
public:
    void Raise();
    void Clear() { m_raised = false; }
    bool Raised() const { return m_raised; }

    // Wait `wait`, or until `deadline`, unless the signal is raised first; true when it was
    // raised.
    bool WaitFor(std::chrono::milliseconds wait) const;
    bool WaitUntil(std::chrono::steady_clock::time_point deadline) const;

private:
    std::atomic<bool> m_raised{false};
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_raisedSignal; // notified by Raise
};
