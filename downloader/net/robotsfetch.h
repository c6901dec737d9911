#pragma once

#include <string>

#include "downloader/net/crawlconnection.h"
#include "downloader/net/robotsrules.h"

// Fetches the robots.txt of "scheme://host:port" through the crawl's connection (its jar,
// identity, trust, proxy and tries) and reads it. A file past what crawlers must read is read as
// far as it arrived; "unavailable" (4xx, or a file that redirects lead away from) allows all,
// "unreachable" (5xx, no answer) forbids all (RFC 9309 2.3.1). The crawl's CrawlConnection is
// made with it.
RobotsRules FetchRobots(CrawlConnection& through, const std::string& origin,
                        const RobotsCache::HopJudge& judgeHop);
