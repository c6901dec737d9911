#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <wx/string.h>

#include "downloader/net/robotsrules.h"
#include "downloader/net/urlparts.h"

class HostPace;

// The robots.txt of each host a crawl meets, fetched once by the first worker that asks while
// the others wait for it, through a fetch function it is given (the crawl's fetcher sits above
// the connection this belongs to). Any thread.
class RobotsCache
{
public:
    // Whether a redirect's target may be asked (as Downloader::HopJudge).
    using HopJudge = std::function<bool(const wxString& target)>;
    // Fetches and reads the robots.txt of "scheme://host:port".
    using Fetch = std::function<RobotsRules(const std::string& origin, const HopJudge& judgeHop)>;

    // With `obey`, robots.txt decides what is fetched and its Crawl-delay slows `pace` (not
    // owned, outlives this) down; without, it is fetched only for its Sitemap lines.
    RobotsCache(bool obey, Fetch fetch, HostPace* pace);

    // Whether the host's robots.txt lets `url` be fetched (always when robots.txt is not
    // obeyed). A robots.txt behind a redirect `judgeHop` turns down counts as missing.
    bool Allows(const std::string& url, const HopJudge& judgeHop);
    // The Sitemap lines of the robots.txt of `url`'s host, also when robots.txt is not obeyed.
    std::vector<std::string> Sitemaps(const std::string& url, const HopJudge& judgeHop);

private:
    struct Entry
    {
        bool ready = false;
        RobotsRules rules;
    };

    const RobotsRules& RulesOf(const UrlParts& parts, const HopJudge& judgeHop);

    const bool m_obey;
    const Fetch m_fetch;
    HostPace* const m_pace;
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::map<std::string, Entry> m_entries; // by "scheme://host:port"
};
