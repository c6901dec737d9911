#include "downloader/net/crawlconnection.h"

#include <sys/socket.h>

#include <algorithm>

#include "downloader/net/abortsignal.h"
#include "downloader/net/cookiesfile.h"
#include "downloader/net/readwholefile.h"

namespace {

// The bundle libcurl trusts when told nothing; empty when it names none or cannot be read.
std::string SystemTrust()
{
    CURL* curl = curl_easy_init();
    if (curl == nullptr)
        return std::string();
    const char* path = nullptr;
    std::string pem, ignored;
    if (curl_easy_getinfo(curl, CURLINFO_CAINFO, &path) == CURLE_OK && path != nullptr)
        ReadWholeFile(path, &pem, &ignored);
    curl_easy_cleanup(curl);
    return pem;
}

} // namespace

const char* const CrawlConnection::kRobotsToken = "TarvineDownloader";

CrawlConnection::CrawlConnection(Options options, const AbortSignal* abort, RobotsFetch fetchRobots)
    : m_options(std::move(options)), m_neverRaised(abort == nullptr ? new AbortSignal : nullptr),
      m_abort(abort != nullptr ? abort : m_neverRaised.get()),
      m_rate(m_options.bytesPerSecond > 0
                 ? std::make_unique<RateLimit>(m_options.bytesPerSecond, *m_abort)
                 : nullptr),
      m_pace(m_options.waitSeconds, m_options.waitSeconds > 0 || m_options.obeyRobots, m_abort),
      m_robots(
          m_options.obeyRobots,
          [this, fetchRobots](const std::string& origin, const RobotsCache::HopJudge& judgeHop) {
              return fetchRobots(*this, origin, judgeHop);
          },
          &m_pace)
{
    m_share = curl_share_init();
    if (m_share == nullptr) {
        m_setupError = "the cookie jar could not be set up";
        return;
    }
    curl_share_setopt(m_share, CURLSHOPT_LOCKFUNC, LockShare);
    curl_share_setopt(m_share, CURLSHOPT_UNLOCKFUNC, UnlockShare);
    curl_share_setopt(m_share, CURLSHOPT_USERDATA, this);
    curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    PreloadCookies();
    LoadTrust();
}

CrawlConnection::~CrawlConnection()
{
    if (m_share != nullptr)
        curl_share_cleanup(m_share);
}

// Bytes a second of the limit for each of the most transfers that run at once.
std::int64_t CrawlConnection::ShareOfRate() const
{
    return m_rate->BytesPerSecond() / std::max(1, m_options.transfers);
}

// A transfer's share of the limit may be tiny: it must not count as stalled for that. Half its
// share still tells a dead connection from one waiting its turn.
long CrawlConnection::LowSpeedBytes(long unlimited) const
{
    if (!m_rate)
        return unlimited;
    return static_cast<long>(std::clamp<std::int64_t>(ShareOfRate() / 2, 1, unlimited));
}

bool CrawlConnection::ReadTrustFile(const std::string& path, std::string* pem, std::string* error)
{
    if (!ReadWholeFile(path, pem, error))
        return false;
    if (pem->find("-----BEGIN CERTIFICATE-----") == std::string::npos) {
        *error = path + ": holds no PEM certificate";
        return false;
    }
    return true;
}

void CrawlConnection::PreloadCookies()
{
    if (m_options.cookiesFile.empty())
        return;
    std::vector<std::string> lines;
    if (!LoadCookiesFile(m_options.cookiesFile, &lines, &m_setupError))
        return;
    CURL* curl = curl_easy_init();
    if (curl == nullptr) {
        m_setupError = "the cookie jar could not be set up";
        return;
    }
    curl_easy_setopt(curl, CURLOPT_SHARE, m_share);
    for (const std::string& line : lines)
        curl_easy_setopt(curl, CURLOPT_COOKIELIST, line.c_str());
    curl_easy_cleanup(curl);
}

void CrawlConnection::LoadTrust()
{
    if (m_options.caFile.empty())
        return;
    std::string added;
    if (!ReadTrustFile(m_options.caFile, &added, &m_setupError))
        return;
    // A certificate blob replaces libcurl's bundle; the system's goes first to keep it trusted.
    m_trustedPem = SystemTrust() + "\n" + added;
}

bool CrawlConnection::Ready(std::string* why) const
{
    if (!m_setupError.empty() && why != nullptr)
        *why = m_setupError;
    return m_setupError.empty();
}

void CrawlConnection::Apply(CURL* curl) const
{
    curl_easy_setopt(curl, CURLOPT_SHARE, m_share);
    curl_easy_setopt(curl, CURLOPT_COOKIEFILE, ""); // the jar on, with no file
    if (!m_options.checkCertificate) {
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
    }
    if (!m_trustedPem.empty()) {
        // Not copied: the text lives as long as the crawl's requests.
        curl_blob blob{const_cast<char*>(m_trustedPem.data()), m_trustedPem.size(),
                       CURL_BLOB_NOCOPY};
        curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &blob);
    }
    if (m_rate) {
        curl_easy_setopt(curl, CURLOPT_SOCKOPTFUNCTION, LimitReceiveBuffer);
        curl_easy_setopt(curl, CURLOPT_SOCKOPTDATA, const_cast<CrawlConnection*>(this));
    }
}

// Under a limit the kernel's buffer, which grows to megabytes on its own, would take a
// transfer's bytes off the line at full speed ahead of the limit (and lose them at a stop or
// a kill): about a second of the transfer's share of the limit lets the server send no more.
int CrawlConnection::LimitReceiveBuffer(void* self, curl_socket_t socket, curlsocktype purpose)
{
    if (purpose != CURLSOCKTYPE_IPCXN)
        return CURL_SOCKOPT_OK;
    const auto* connection = static_cast<const CrawlConnection*>(self);
    const int size =
        static_cast<int>(std::clamp<std::int64_t>(connection->ShareOfRate(), 16 << 10, 1 << 20));
    ::setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    return CURL_SOCKOPT_OK;
}

bool CrawlConnection::AwaitTurn(const std::string& url)
{
    return m_pace.AwaitTurn(url);
}

bool CrawlConnection::RobotsAllow(const std::string& url, const RobotsCache::HopJudge& judgeHop)
{
    return m_robots.Allows(url, judgeHop);
}

std::vector<std::string> CrawlConnection::RobotsSitemaps(const std::string& url,
                                                         const RobotsCache::HopJudge& judgeHop)
{
    return m_robots.Sitemaps(url, judgeHop);
}

void CrawlConnection::LockShare(CURL*, curl_lock_data data, curl_lock_access, void* self)
{
    static_cast<CrawlConnection*>(self)->m_shareLocks[data].lock();
}

void CrawlConnection::UnlockShare(CURL*, curl_lock_data data, void* self)
{
    static_cast<CrawlConnection*>(self)->m_shareLocks[data].unlock();
}
