#include "downloader/cli/consolecrawl.h"

#include <chrono>
#include <string>

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "downloader/cli/consolereceiver.h"
#include "downloader/cli/progressreport.h"
#include "downloader/cli/stopsignals.h"
#include "downloader/engine/crawlmonitor.h"
#include "downloader/engine/downcontentthread.h"
#include "downloader/engine/downloadthread.h"
#include "downloader/engine/wholefile.h"

namespace {

// How often the progress line is redrawn, and how soon the end is seen once it is near.
constexpr int kRefreshMs = 250;
constexpr int kEndPollMs = 5;

std::size_t TerminalWidth(int fd)
{
    winsize size{};
    if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

// Starts the driver; false (with the reason) when it cannot run. The driver is deleted then.
bool StartDriver(const downloadThreadParam& job, std::string* why)
{
    auto* driver = new DownloadThread(&job);
    wxString storeWhy;
    if (!driver->StoreReady(&storeWhy)) {
        delete driver;
        *why = std::string(storeWhy.utf8_str());
        return false;
    }
    if (driver->Create() != wxTHREAD_NO_ERROR || driver->Run() != wxTHREAD_NO_ERROR) {
        delete driver;
        *why = "the crawl thread could not be started";
        return false;
    }
    return true;
}

class Stopwatch
{
public:
    double Seconds() const
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
    }

private:
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};

} // namespace

CrawlExit RunConsoleCrawl(const CrawlOptions& options, StopSignals* signals, std::FILE* out)
{
    if (!MakeFolders(options.job.rootDir)) {
        std::fprintf(out, "tarvine-crawl: the save directory %s cannot be created\n",
                     static_cast<const char*>(options.job.rootDir.utf8_str()));
        return kExitNotStarted;
    }

    // Both outlive the driver: the loop below ends only once the driver is gone.
    CrawlMonitor monitor;
    ConsoleReceiver receiver;
    downloadThreadParam job = options.job;
    job.evtHandler = &receiver;
    job.monitor = &monitor;

    std::string why;
    if (!StartDriver(job, &why)) {
        std::fprintf(out, "tarvine-crawl: %s\n", why.c_str());
        return kExitNotStarted;
    }

    const int outFd = fileno(out);
    const bool terminal = isatty(outFd) != 0;
    ProgressReport report(out, options.quiet, terminal, terminal ? TerminalWidth(outFd) : 0);
    const Stopwatch clock;
    bool stopped = false;
    while (!(monitor.DriverGone() && DownContentThread::GetCount() == 0)) {
        pollfd fds[2] = {{signals->Fd(), POLLIN, 0}, {receiver.WakeFd(), POLLIN, 0}};
        poll(fds, 2, receiver.Completed() ? kEndPollMs : kRefreshMs);
        receiver.DrainWake();
        if (signals->Take() && !stopped) {
            stopped = true;
            report.Message("Stopping...");
            DownloadThread::StopCrawl(&monitor);
        }
        report.Update(monitor.Snapshot(), receiver.CurrentURL(), clock.Seconds());
    }
    const bool completed = !stopped && receiver.Completed();
    report.Finish(monitor.Snapshot(), completed, clock.Seconds());
    if (stopped)
        return kExitStopped;
    return completed ? kExitCompleted : kExitNotStarted;
}
