#pragma once

#include <curl/curl.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "downloader/net/hostpace.h"
#include "downloader/net/ratelimit.h"
#include "downloader/net/robotscache.h"
#include "downloader/net/robotsrules.h"

class AbortSignal;

// What one crawl shares across all its requests: the cookie jar (sent back as a browser
// would; in memory only, never written out), the request identity (agent, header lines), the
// trust in certificates, the per-host pace and the robots.txt of each host. One per crawl,
// made before the first request and destroyed after the last; any worker may call any member.
class CrawlConnection
{
public:
    struct Options
    {
        double waitSeconds = 0;           // least time between two request starts to one host
        bool obeyRobots = false;          // leave what a host's robots.txt forbids
        std::string userAgent;            // empty: the default agent
        std::vector<std::string> headers; // "Name: value" lines sent with every request
        std::string cookiesFile;          // Netscape cookies.txt preloaded; empty: none
        std::string caFile;               // PEM certificates trusted besides the system's
        bool checkCertificate = true;
        std::string proxy; // the crawl's proxy host for robots.txt; empty: none
        long proxyPort = 0;
        int tries = 1; // attempts of the robots.txt request, as of every request of the crawl
        std::int64_t bytesPerSecond = 0; // the bandwidth all transfers share; 0: no limit
        int transfers = 1;               // the most transfers running at once
    };

    // The product token that robots.txt groups name.
    static const char* const kRobotsToken;

    // Fetches a host's robots.txt through the connection (see robotsfetch.h).
    using RobotsFetch = std::function<RobotsRules(
        CrawlConnection& through, const std::string& origin, const RobotsCache::HopJudge&)>;

    // `abort`, when not null, ends the waits for a host's turn and the robots.txt requests at
    // once; it must outlive this.
    CrawlConnection(Options options, const AbortSignal* abort, RobotsFetch fetchRobots);
    ~CrawlConnection();
    CrawlConnection(const CrawlConnection&) = delete;
    CrawlConnection& operator=(const CrawlConnection&) = delete;

    // Reads a PEM file of certificates to trust; false, with the reason, when it cannot be
    // read or holds no certificate.
    static bool ReadTrustFile(const std::string& path, std::string* pem, std::string* error);

    // False, with the reason, when the cookies file or the CA file could not be used.
    bool Ready(std::string* why) const;

    // Puts the crawl's jar, certificate checks and trust on a request's handle.
    void Apply(CURL* curl) const;
    const std::string& UserAgent() const { return m_options.userAgent; } // empty: default
    // The crawl's shared bandwidth; null when it has no limit.
    RateLimit* Rate() const { return m_rate.get(); }
    // The least rate, in bytes a second, below which a transfer counts as stalled: a share of
    // the limit when there is one, else `unlimited`.
    long LowSpeedBytes(long unlimited) const;
    const std::vector<std::string>& Headers() const { return m_options.headers; }

    // Called just before a request to `url` starts: waits for the host's turn. False when the
    // crawl was stopped meanwhile. Costs nothing without a wait and without robots.txt.
    bool AwaitTurn(const std::string& url);

    // Whether the host's robots.txt lets `url` be fetched (always when robots.txt is not
    // obeyed). The first call for a host fetches its robots.txt, following the redirects that
    // `judgeHop` lets it (a robots.txt behind a redirect it turns down, or behind too many,
    // counts as missing: it allows all); later calls, also from other workers, wait for that
    // answer and reuse it.
    bool RobotsAllow(const std::string& url, const RobotsCache::HopJudge& judgeHop);
    // The Sitemap lines of the robots.txt of `url`'s host, fetched as RobotsAllow fetches it
    // (also when robots.txt is not obeyed), and kept for it.
    std::vector<std::string> RobotsSitemaps(const std::string& url,
                                            const RobotsCache::HopJudge& judgeHop);

    const Options& Settings() const { return m_options; }
    const AbortSignal* Abort() const { return m_abort; }

private:
    void PreloadCookies();
    void LoadTrust();

    std::int64_t ShareOfRate() const; // a limit is set
    static int LimitReceiveBuffer(void* self, curl_socket_t socket, curlsocktype purpose);
    static void LockShare(CURL*, curl_lock_data data, curl_lock_access, void* self);
    static void UnlockShare(CURL*, curl_lock_data data, void* self);

    const Options m_options;
    const std::unique_ptr<AbortSignal> m_neverRaised; // stands in for a missing abort signal
    const AbortSignal* const m_abort;
    std::string m_setupError;
    const std::unique_ptr<RateLimit> m_rate; // null: no limit

    CURLSH* m_share = nullptr;
    std::mutex m_shareLocks[CURL_LOCK_DATA_LAST];
    std::string m_trustedPem; // the system's bundle and the CA file, when one is given

    HostPace m_pace;
    RobotsCache m_robots;
};
