#pragma once

#include <cstdint>
#include <deque>

// How fast a byte count grows, over the samples of the last few seconds: what both front ends
// show beside the bytes received. Not thread-safe: one reader samples the counters.
class TransferRate
{
public:
    // The count was `bytes` at `seconds` (any clock that only moves forward). A count lower
    // than the last one is a new crawl: the earlier samples are forgotten.
    void Add(std::int64_t bytes, double seconds)
    {
        if (!m_samples.empty() && bytes < m_samples.back().bytes)
            m_samples.clear();
        m_samples.push_back({bytes, seconds});
        while (m_samples.size() > 2 && seconds - m_samples[1].seconds >= kWindowSeconds)
            m_samples.pop_front();
    }

    // Bytes a second between the oldest and the newest sample; 0 before two samples.
    double BytesPerSecond() const
    {
        if (m_samples.size() < 2)
            return 0;
        const Sample& first = m_samples.front();
        const Sample& last = m_samples.back();
        const double seconds = last.seconds - first.seconds;
        return seconds > 0 ? static_cast<double>(last.bytes - first.bytes) / seconds : 0;
    }

private:
    static constexpr double kWindowSeconds = 3.0;

    struct Sample
    {
        std::int64_t bytes;
        double seconds;
    };
    std::deque<Sample> m_samples;
};
