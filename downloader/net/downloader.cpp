#include "downloader/net/downloader.h"

#include "downloader/net/crawlconnection.h"
#include "downloader/net/curlhandlepool.h"
#include "downloader/net/responsetracker.h"
#include "downloader/net/retrypolicy.h"
#include "downloader/util/textconv.h"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

namespace {

const char* const kUserAgent = "Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 6.0; Trident/4.0)";
const char* const kAllowedProtocols = "http,https";
constexpr long kMaxRedirects = 3;
// A transfer that moves fewer bytes than this over the low-speed time ends as a timeout.
constexpr long kLowSpeedBytes = 1024;

std::atomic<long> s_connectTimeout{30};
std::atomic<long> s_lowSpeedTime{60};
std::atomic<long long> s_retryBackoffMs{1000};

// The proxy host goes out as 7-bit text; any other character becomes "_".
std::string ProxyHost(const wxString& proxy)
{
    std::string host;
    for (const wxUniChar c : proxy)
        host += c.GetValue() < 128 ? static_cast<char>(c.GetValue()) : '_';
    return host;
}

// Text libcurl reports back: UTF-8 when it is, else one character per byte.
wxString FromCurl(const char* text)
{
    if (text == nullptr)
        return wxString();
    const wxString utf8 = FromUtf8(text, std::strlen(text));
    return utf8.empty() && *text != '\0' ? wxString(text, wxConvISO8859_1) : utf8;
}

// What the progress callback of one transfer reads and adds to.
struct TransferProgress
{
    const AbortSignal* abort;
    std::atomic<std::int64_t>* received;
    curl_off_t counted = 0; // of the current response's body, the bytes already added
};

// Adds the body bytes that arrived since the last call to the caller's count, and ends the
// transfer soon after the caller's abort signal is raised.
int OnProgress(void* data, curl_off_t, curl_off_t now, curl_off_t, curl_off_t)
{
    auto* progress = static_cast<TransferProgress*>(data);
    if (progress->received != nullptr) {
        if (now < progress->counted) // a redirect's next response counts from zero
            progress->counted = 0;
        *progress->received += now - progress->counted;
        progress->counted = now;
    }
    return progress->abort != nullptr && progress->abort->Raised() ? 1 : 0;
}

const char* AgentOf(const Downloader::downloadParam& param)
{
    if (param.connection == nullptr || param.connection->UserAgent().empty())
        return kUserAgent;
    return param.connection->UserAgent().c_str();
}

// The request's own header lines. libcurl formats the header lines of its options twice, one
// character at a time, for every request; custom lines go out in a single pass.
class RequestHeaders
{
public:
    explicit RequestHeaders(const Downloader::downloadParam& param)
    {
        Add(std::string("User-Agent: ") + AgentOf(param));
        if (!param.referer.empty())
            Add("Referer: " + Utf8Of(param.referer));
        if (param.connection != nullptr) {
            for (const std::string& line : param.connection->Headers())
                Add(line);
        }
    }
    ~RequestHeaders() { curl_slist_free_all(m_list); }
    RequestHeaders(const RequestHeaders&) = delete;
    RequestHeaders& operator=(const RequestHeaders&) = delete;

    // False when a line could not be stored.
    bool Complete() const { return m_complete; }
    curl_slist* get() const { return m_list; }

private:
    void Add(const std::string& line)
    {
        curl_slist* longer = curl_slist_append(m_list, line.c_str());
        if (longer == nullptr)
            m_complete = false;
        else
            m_list = longer;
    }

    curl_slist* m_list = nullptr;
    bool m_complete = true;
};

// The options both requests share. The strings are copied by libcurl; the header list must
// outlive the transfer.
void SetCommonOptions(CURL* curl, const Downloader::downloadParam& param,
                      const RequestHeaders& headers, TransferProgress* progress)
{
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_URL, Utf8Of(*param.url).c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
    // A proxy's answer to CONNECT is not the server's answer.
    curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    if (!param.proxy.empty()) {
        curl_easy_setopt(curl, CURLOPT_PROXY, ProxyHost(param.proxy).c_str());
        curl_easy_setopt(curl, CURLOPT_PROXYPORT, param.port);
        // The proxy sees the agent too when it tunnels a connection.
        curl_easy_setopt(curl, CURLOPT_USERAGENT, AgentOf(param));
    }
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, kAllowedProtocols);
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, kAllowedProtocols);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, s_connectTimeout.load());
    // libcurl's limit is a rate: kLowSpeedBytes over the whole time, rounded up.
    const long lowSpeedTime = std::max(1L, s_lowSpeedTime.load());
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT,
                     (kLowSpeedBytes + lowSpeedTime - 1) / lowSpeedTime);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, lowSpeedTime);
    if (param.abort != nullptr || param.bytesReceived != nullptr) {
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, progress);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    }
    if (param.connection != nullptr)
        param.connection->Apply(curl);
}

// Starts the transfer once the host's turn has come; a stop while waiting aborts it.
CURLcode Perform(CURL* curl, const Downloader::downloadParam& param)
{
    if (param.connection != nullptr && !param.connection->AwaitTurn(Utf8Of(*param.url)))
        return CURLE_ABORTED_BY_CALLBACK;
    return curl_easy_perform(curl);
}

bool Fail(Downloader::downloadParam* param, FetchError::Kind kind, std::string text)
{
    param->error.kind = kind;
    param->error.status = 0;
    param->error.text = std::move(text);
    return false;
}

// False, with the reason, when the caller's signal is already raised.
bool NotAborted(Downloader::downloadParam* param)
{
    param->error = FetchError();
    return param->abort == nullptr || !param->abort->Raised() ||
           Fail(param, FetchError::Kind::Aborted, "stopped before the request");
}

bool NoHandle(Downloader::downloadParam* param)
{
    return Fail(param, FetchError::Kind::Other, "no request could be set up");
}

// "text/html; charset=UTF-8" and "TEXT" are text; "application/xhtml+xml" is not.
bool IsTextType(const wxString& contentType)
{
    return contentType.BeforeFirst('/').Lower() == "text";
}

// Where the redirects ended replaces the caller's URL once a transfer has completed.
void ReportFinalUrl(CURL* curl, CURLcode code, const Downloader::downloadParam& param)
{
    long redirects = 0;
    curl_easy_getinfo(curl, CURLINFO_REDIRECT_COUNT, &redirects);
    if (code != CURLE_OK || redirects == 0)
        return;
    const char* effective = nullptr;
    curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective);
    *param.url = FromCurl(effective);
}

// Closes the body file whatever way the request ends.
class BodyFile
{
public:
    BodyFile() = default;
    ~BodyFile()
    {
        if (m_file != nullptr)
            std::fclose(m_file);
    }
    BodyFile(const BodyFile&) = delete;
    BodyFile& operator=(const BodyFile&) = delete;

    // Creates or truncates the file; false (errno says why) when it cannot.
    bool Open(const wxString& path)
    {
        m_file = std::fopen(NativePathOf(path).c_str(), "wbe");
        return m_file != nullptr;
    }
    FILE* get() const { return m_file; }
    // Flushes and closes; false when what was written did not all reach the file.
    bool Close()
    {
        const bool ok = std::fclose(m_file) == 0;
        m_file = nullptr;
        return ok;
    }

private:
    FILE* m_file = nullptr;
};

// A pooled handle set up with the options every request shares, for the life of the object.
// The handle goes back to the pool before the header lines it points to are freed.
class Request
{
public:
    explicit Request(const Downloader::downloadParam& param)
        : m_headers(param), m_progress{param.abort, param.bytesReceived}
    {
        if (get() != nullptr)
            SetCommonOptions(m_handle.get(), param, m_headers, &m_progress);
    }

    // Null when no handle or no header lines could be had.
    CURL* get() const { return m_headers.Complete() ? m_handle.get() : nullptr; }

private:
    const RequestHeaders m_headers;
    TransferProgress m_progress;
    const PooledCurlHandle m_handle;
};

std::int64_t MemoryLimit(std::int64_t maxBytes)
{
    return maxBytes < 0 || maxBytes > Downloader::kMaxBodyInMemory ? Downloader::kMaxBodyInMemory
                                                                   : maxBytes;
}

// One body request into *body or `file`, within the caller's bounds. A page (into *body) is
// asked for in any encoding libcurl decodes.
bool GetOnce(Downloader::downloadParam* param, std::string* body, FILE* file)
{
    const Request request(*param);
    CURL* curl = request.get();
    if (curl == nullptr)
        return NoHandle(param);
    ResponseTracker tracker(curl);
    tracker.ReceiveBody();
    if (body != nullptr) {
        curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
        tracker.SendBodyTo(body);
        tracker.Bound(MemoryLimit(param->maxBytes), param->expectedBytes);
    } else {
        tracker.SendBodyTo(file);
        tracker.Bound(param->maxBytes, param->expectedBytes);
    }
    const CURLcode code = Perform(curl, *param);
    ReportFinalUrl(curl, code, *param);
    param->error = tracker.Outcome(code);
    return !param->error.Failed();
}

// The answer's type and declared length into the caller's record, as a header request
// leaves them.
void ReportAnswer(const wxString& contentType, std::int64_t length,
                  Downloader::downloadParam* param)
{
    param->contentLength = static_cast<double>(length);
    *param->contentType = contentType;
    *param->isText = IsTextType(contentType);
}

// Where the redirects have led so far, during a transfer.
void ReportCurrentUrl(CURL* curl, const Downloader::downloadParam& param)
{
    long redirects = 0;
    curl_easy_getinfo(curl, CURLINFO_REDIRECT_COUNT, &redirects);
    const char* effective = nullptr;
    if (redirects > 0 && curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK)
        *param.url = FromCurl(effective);
}

bool HeadOnce(Downloader::downloadParam* param)
{
    const Request request(*param);
    CURL* curl = request.get();
    if (curl == nullptr)
        return NoHandle(param);
    const ResponseTracker tracker(curl);
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    const CURLcode code = Perform(curl, *param);
    ReportFinalUrl(curl, code, *param);
    param->error = tracker.Outcome(code);
    if (param->error.Failed())
        return false;

    curl_off_t length = -1;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    const char* type = nullptr;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type);
    ReportAnswer(FromCurl(type), length, param);
    return true;
}

// One body request into the file or the string that param names.
bool BodyOnce(Downloader::downloadParam* param)
{
    if (param->body != nullptr) {
        param->body->clear();
        return GetOnce(param, param->body, nullptr);
    }
    BodyFile file;
    if (!file.Open(param->saveFile)) {
        param->error = FileWriteError(errno, "cannot create the body file");
        return false;
    }
    const bool transferred = GetOnce(param, nullptr, file.get());
    if (!file.Close() && transferred)
        param->error = FileWriteError(errno, "cannot write the body");
    return !param->error.Failed();
}

// Puts the body where `choose` says, once the answer's headers are in; the failure that
// stops the transfer, if any.
FetchError ChooseBodyPlace(CURL* curl, const Downloader::BodyChooser& choose,
                           ResponseTracker* tracker, BodyFile* file,
                           Downloader::downloadParam* param)
{
    ReportCurrentUrl(curl, *param);
    ReportAnswer(FromCurl(tracker->ContentType().c_str()), tracker->DeclaredLength(), param);
    FetchError failure;
    switch (choose(param)) {
    case Downloader::BodyTarget::Cut:
        failure.kind = FetchError::Kind::Unwanted;
        failure.status = 200;
        failure.text = "not wanted: stopped at the headers";
        break;
    case Downloader::BodyTarget::Memory:
        param->body->clear();
        tracker->SendBodyTo(param->body);
        tracker->Bound(MemoryLimit(param->maxBytes), -1);
        break;
    case Downloader::BodyTarget::File:
        if (!file->Open(param->saveFile))
            return FileWriteError(errno, "cannot create the body file");
        tracker->SendBodyTo(file->get());
        tracker->Bound(param->maxBytes, -1);
        break;
    }
    return failure;
}

bool HeaderAndBodyOnce(Downloader::downloadParam* param, const Downloader::BodyChooser& choose)
{
    const Request request(*param);
    CURL* curl = request.get();
    if (curl == nullptr)
        return NoHandle(param);
    ResponseTracker tracker(curl);
    BodyFile file;
    tracker.ReceiveBody();
    tracker.DecideAtHeaders([&] { return ChooseBodyPlace(curl, choose, &tracker, &file, param); });
    const CURLcode code = Perform(curl, *param);
    ReportFinalUrl(curl, code, *param);
    param->error = tracker.Outcome(code);
    if (file.get() != nullptr && !file.Close() && !param->error.Failed())
        param->error = FileWriteError(errno, "cannot write the body");
    return !param->error.Failed();
}

// A value in [0.5, 1.5) for the backoff's +-50 %.
double Jitter()
{
    thread_local std::mt19937 generator{std::random_device{}()};
    return std::uniform_real_distribution<double>(0.5, 1.5)(generator);
}

// Runs `attempt` until it succeeds, fails for good, or param->tries attempts are made,
// waiting before each retry unless the abort signal is raised meanwhile. Every attempt starts
// from the URL as given.
template <typename Attempt> bool WithRetries(Downloader::downloadParam* param, Attempt attempt)
{
    static const AbortSignal kNeverRaised;
    const AbortSignal& abort = param->abort != nullptr ? *param->abort : kNeverRaised;
    const wxString requested = *param->url;
    for (int made = 1;; ++made) {
        if (attempt())
            return true;
        if (made >= param->tries)
            return false;
        const auto wait = RetryWait(param->error, made + 1,
                                    std::chrono::milliseconds(s_retryBackoffMs.load()), Jitter());
        if (!wait) {
            if (IsTransient(param->error))
                param->error.text += "; the server asks to wait " +
                                     std::to_string(param->error.retryAfter) + " s, longer than " +
                                     std::to_string(kMaxRetryAfterSeconds);
            return false;
        }
        if (param->onRetry)
            param->onRetry(param->error, *wait);
        if (abort.WaitFor(*wait))
            return Fail(param, FetchError::Kind::Aborted, "stopped while waiting to retry");
        *param->url = requested;
    }
}

} // namespace

Downloader::~Downloader() = default;

void Downloader::GlobalInit()
{
    curl_global_init(CURL_GLOBAL_ALL);
}

void Downloader::GlobalCleanup()
{
    CurlHandlePool::Clear();
    curl_global_cleanup();
}

void Downloader::SetTimeouts(long connectSeconds, long lowSpeedSeconds)
{
    s_connectTimeout = connectSeconds;
    s_lowSpeedTime = lowSpeedSeconds;
}

void Downloader::SetRetryBackoff(std::chrono::milliseconds first)
{
    s_retryBackoffMs = first.count();
}

bool Downloader::HeaderDownload(downloadParam* param)
{
    return NotAborted(param) && WithRetries(param, [param] { return HeadOnce(param); });
}

bool Downloader::BodyDownload(downloadParam* param)
{
    return NotAborted(param) && WithRetries(param, [param] { return BodyOnce(param); });
}

bool Downloader::HeaderAndBodyDownload(downloadParam* param, const BodyChooser& choose)
{
    return NotAborted(param) &&
           WithRetries(param, [param, &choose] { return HeaderAndBodyOnce(param, choose); });
}
