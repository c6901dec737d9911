#include "downloader/net/robotsfetch.h"

#include "downloader/net/downloader.h"

namespace {

// Read no more of a robots.txt than a crawler must (RFC 9309, 2.5), and a little over.
constexpr std::int64_t kMaxRobotsBytes = 512 * 1024;

} // namespace

RobotsRules FetchRobots(CrawlConnection& through, const std::string& origin,
                        const RobotsCache::HopJudge& judgeHop)
{
    const CrawlConnection::Options& options = through.Settings();
    wxString url = wxString::FromUTF8(origin + "/robots.txt");
    bool isText = false;
    wxString contentType;
    std::string body;
    Downloader::downloadParam fetch;
    fetch.url = &url;
    fetch.isText = &isText;
    fetch.contentType = &contentType;
    fetch.body = &body;
    fetch.proxy = wxString::FromUTF8(options.proxy);
    fetch.port = options.proxyPort;
    fetch.abort = through.Abort();
    fetch.tries = options.tries;
    fetch.connection = &through;
    fetch.maxBytes = kMaxRobotsBytes;
    fetch.judgeHop = judgeHop;
    Downloader downloader;
    if (downloader.BodyDownload(&fetch))
        return RobotsRules::Parse(body, CrawlConnection::kRobotsToken);
    const FetchError& error = fetch.error;
    // A file past the bound is read as far as it arrived, which is as far as crawlers must.
    if (error.kind == FetchError::Kind::TooLarge)
        return RobotsRules::Parse(body, CrawlConnection::kRobotsToken);
    if ((error.kind == FetchError::Kind::HttpStatus && error.status >= 400 && error.status < 500) ||
        error.kind == FetchError::Kind::RedirectRefused ||
        error.kind == FetchError::Kind::TooManyRedirects)
        return RobotsRules::AllowAll();
    return RobotsRules::DisallowAll();
}
