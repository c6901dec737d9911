#include "downloader/net/hostpace.h"

#include <algorithm>

#include "downloader/net/abortsignal.h"
#include "downloader/net/urlparts.h"

namespace {

std::chrono::steady_clock::duration Seconds(double seconds)
{
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(seconds));
}

} // namespace

HostPace::HostPace(double waitSeconds, bool paced, const AbortSignal* abort)
    : m_waitSeconds(waitSeconds), m_paced(paced), m_abort(abort)
{
}

bool HostPace::AwaitTurn(const std::string& url)
{
    if (!m_paced)
        return !m_abort->Raised();
    UrlParts parts;
    if (!SplitUrl(url, &parts))
        return !m_abort->Raised();
    const auto now = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point slot;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const double interval = IntervalFor(parts.hostKey);
        if (interval <= 0)
            return !m_abort->Raised();
        // Each request reserves its start, so that waiting workers take turns in order.
        auto& next = m_nextStart[parts.hostKey];
        slot = std::max(now, next);
        next = slot + Seconds(interval);
    }
    if (slot <= now)
        return !m_abort->Raised();
    return !m_abort->WaitUntil(slot);
}

void HostPace::SlowDown(const std::string& hostKey, double seconds)
{
    if (seconds <= m_waitSeconds)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_crawlDelay[hostKey] = seconds;
}

double HostPace::IntervalFor(const std::string& hostKey) const
{
    const auto delay = m_crawlDelay.find(hostKey);
    return delay != m_crawlDelay.end() ? delay->second : m_waitSeconds;
}
