// tarvine-crawl: the crawl engine from a terminal. Parses the command line, sets up wx as a
// console application (no display, no event loop) and libcurl, runs one crawl, cleans up once
// every crawl thread is gone.
#include <cstdio>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/init.h>

#include "downloader/cli/consolecrawl.h"
#include "downloader/cli/crawloptions.h"
#include "downloader/cli/stopsignals.h"
#include "downloader/net/downloader.h"
#include "downloader/util/mallocconf.h"

namespace {

wxAppConsole* CreateConsoleApp()
{
    return new wxAppConsole;
}

} // namespace

int main(int argc, char** argv)
{
    CrawlOptions options;
    std::string error;
    switch (ParseCrawlOptions(std::vector<std::string>(argv + 1, argv + argc), &options, &error)) {
    case ParseOutcome::Help:
        std::fputs(CrawlUsage().c_str(), stdout);
        return kExitCompleted;
    case ParseOutcome::Version:
        std::printf("%s\n", CrawlVersion().c_str());
        return kExitCompleted;
    case ParseOutcome::Error:
        std::fprintf(stderr, "tarvine-crawl: %s\nTry 'tarvine-crawl --help'.\n", error.c_str());
        return kExitUsage;
    case ParseOutcome::Run:
        break;
    }
    // Said even with -q: the crawl trusts any server it talks to.
    if (!options.job.checkCertificate)
        std::fputs("tarvine-crawl: warning: server certificates are not checked "
                   "(--no-check-certificate)\n",
                   stderr);

    StopSignals signals; // before any thread, so that every thread inherits the blocked set
    if (!signals.IsOk()) {
        std::fputs("tarvine-crawl: cannot watch for SIGINT and SIGTERM\n", stderr);
        return kExitNotStarted;
    }
    wxAppConsole::SetInitializerFunction(CreateConsoleApp);
    if (!wxEntryStart(argc, argv)) {
        std::fputs("tarvine-crawl: wxWidgets could not be initialised\n", stderr);
        return kExitNotStarted;
    }
    Downloader::GlobalInit();
    const CrawlExit status = RunConsoleCrawl(options, &signals, stderr);
    Downloader::GlobalCleanup();
    wxEntryCleanup();
    return status;
}
