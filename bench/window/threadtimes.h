#pragma once
// How late a thread's periodic tick comes, and why: the window's stall benchmark and the idle
// probe beside it measure their gaps alike, so that a gap both show at the same moment is the
// machine's.
#include <chrono>
#include <cstdio>

using Clock = std::chrono::steady_clock;

constexpr int kTickMs = 10;                     // the ticks' period
constexpr double kBudgetMs = 50;                // how late a tick may come
constexpr double kLateMs = kTickMs + kBudgetMs; // a gap longer than this is over the budget

inline double MillisecondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The calling thread's time so far on a processor and waiting for one (runnable, not run), as
// the kernel's scheduler statistics count them.
struct ThreadTimes
{
    double runMs = 0;
    double waitMs = 0;

    static ThreadTimes Now()
    {
        ThreadTimes times;
        unsigned long long run = 0;
        unsigned long long wait = 0;
        if (std::FILE* file = std::fopen("/proc/thread-self/schedstat", "r")) {
            if (std::fscanf(file, "%llu %llu", &run, &wait) == 2) {
                times.runMs = static_cast<double>(run) / 1e6;
                times.waitMs = static_cast<double>(wait) / 1e6;
            }
            std::fclose(file);
        }
        return times;
    }
};

// One gap between ticks seen three ways: on the clock; less the thread's wait for a processor
// (its own work and its waits for anything else); and its time on a processor.
struct TickGap
{
    double clockMs = 0;
    double unfedMs = 0;
    double busyMs = 0;
    Clock::time_point end;

    bool IsLate() const { return clockMs > kLateMs; }

    // One line, after `prefix`, for a gap over the budget; its end on the system's monotonic
    // clock (steady_clock's), the same in every process.
    void Print(const char* prefix) const
    {
        std::printf(
            "%sgap over %.0f ms: %.1f ms (less the wait %.1f, busy %.1f), ended at %.3f s\n",
            prefix, kLateMs, clockMs, unfedMs, busyMs,
            std::chrono::duration<double>(end.time_since_epoch()).count());
    }
};

// Measures the gaps of the calling thread's ticks; Start, then Tick at each tick.
class TickWatch
{
public:
    void Start()
    {
        m_last = Clock::now();
        m_lastTimes = ThreadTimes::Now();
    }

    TickGap Tick()
    {
        TickGap gap;
        gap.end = Clock::now();
        const ThreadTimes times = ThreadTimes::Now();
        gap.clockMs = MillisecondsBetween(m_last, gap.end);
        gap.unfedMs = gap.clockMs - (times.waitMs - m_lastTimes.waitMs);
        gap.busyMs = times.runMs - m_lastTimes.runMs;
        m_last = gap.end;
        m_lastTimes = times;
        return gap;
    }

private:
    Clock::time_point m_last;
    ThreadTimes m_lastTimes;
};
