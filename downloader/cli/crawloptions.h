#pragma once

#include <string>
#include <vector>

#include "downloader/engine/downloadthreadparam.h"

// What the command line of tarvine-crawl asks for.
struct CrawlOptions
{
    downloadThreadParam job; // evtHandler and monitor are left for the caller
    bool quiet = false;      // no progress output; the summary is still printed
    bool verbose = false;    // a line for each failed URL as it happens, quiet or not
    std::string reportPath;  // the JSON Lines report of every URL's outcome; empty: none
};

enum class ParseOutcome {
    Run,     // *options is filled
    Help,    // print CrawlUsage() and exit 0
    Version, // print CrawlVersion() and exit 0
    Error,   // *error says what is wrong; exit 2
};

// Reads the arguments after the program name. Defaults: depth 3, 5 threads, images followed,
// other sites skipped, extensions "jpg, mpg, wmv, flv, mp3, wma", every level a folder.
ParseOutcome ParseCrawlOptions(const std::vector<std::string>& args, CrawlOptions* options,
                               std::string* error);

std::string CrawlUsage();
std::string CrawlVersion(); // "tarvine-crawl <version>"
