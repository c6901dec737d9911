// A thread that does nothing but tick every 10 ms, run beside the window's stall benchmark: a
// gap it shows, less its wait for a processor, is the machine's (a virtual machine's processor
// taken away, a timer late), not a program's work or lock. It prints each gap over the budget
// with the time it ended on the system's monotonic clock, as window_stall does, then a summary
// when SIGTERM or SIGINT stops it.
//
//   idle_probe
#include <algorithm>
#include <atomic>
#include <csignal>
#include <thread>

#include "bench/window/threadtimes.h"

namespace {

std::atomic<bool> g_stop{false};

void Stop(int /*signal*/)
{
    g_stop = true;
}

} // namespace

int main()
{
    std::signal(SIGTERM, Stop);
    std::signal(SIGINT, Stop);
    TickWatch ticks;
    ticks.Start();
    long count = 0;
    long late = 0;
    double longestUnfed = 0;
    while (!g_stop) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kTickMs));
        const TickGap gap = ticks.Tick();
        ++count;
        longestUnfed = std::max(longestUnfed, gap.unfedMs);
        if (!gap.IsLate())
            continue;
        ++late;
        gap.Print("probe: ");
        std::fflush(stdout);
    }
    std::printf("probe: %ld ticks, %ld over %.0f ms, longest gap less the wait %.1f ms\n", count,
                late, kLateMs, longestUnfed);
    return 0;
}
