#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>

class AbortSignal;

// When each host ("host:port") may next start a request: the crawl's least wait between two
// request starts to one host, or a longer pause a host's robots.txt asks for. Any thread.
class HostPace
{
public:
    // `abort` (never null) ends a wait at once; it must outlive this. `paced` false: no host
    // is ever waited for, whatever is set later.
    HostPace(double waitSeconds, bool paced, const AbortSignal* abort);

    // Called just before a request to `url` starts: waits for the host's turn. False when the
    // crawl was stopped meanwhile.
    bool AwaitTurn(const std::string& url);
    // The host asks for `seconds` between requests (its Crawl-delay): used when longer than
    // the crawl's wait.
    void SlowDown(const std::string& hostKey, double seconds);

private:
    double IntervalFor(const std::string& hostKey) const; // m_mutex held

    const double m_waitSeconds;
    const bool m_paced;
    const AbortSignal* const m_abort;
    std::mutex m_mutex;
    std::map<std::string, std::chrono::steady_clock::time_point> m_nextStart;
    std::map<std::string, double> m_crawlDelay;
};
