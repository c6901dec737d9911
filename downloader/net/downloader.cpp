#include "downloader/net/downloader.h"

#include "downloader/net/curlhandlepool.h"
#include "downloader/net/responsetracker.h"
#include "downloader/util/textconv.h"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char* const kUserAgent = "Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 6.0; Trident/4.0)";
const char* const kAllowedProtocols = "http,https";
constexpr long kMaxRedirects = 3;
// A transfer that moves fewer bytes than this over the low-speed time ends as a timeout.
constexpr long kLowSpeedBytes = 1024;

std::atomic<long> s_connectTimeout{30};
std::atomic<long> s_lowSpeedTime{60};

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
    const std::atomic<bool>* abortFlag;
    std::atomic<std::int64_t>* received;
    curl_off_t counted = 0; // of the current response's body, the bytes already added
};

// Adds the body bytes that arrived since the last call to the caller's count, and ends the
// transfer soon after the caller's abort flag is raised.
int OnProgress(void* data, curl_off_t, curl_off_t now, curl_off_t, curl_off_t)
{
    auto* progress = static_cast<TransferProgress*>(data);
    if (progress->received != nullptr) {
        if (now < progress->counted) // a redirect's next response counts from zero
            progress->counted = 0;
        *progress->received += now - progress->counted;
        progress->counted = now;
    }
    return progress->abortFlag != nullptr && progress->abortFlag->load() ? 1 : 0;
}

// The request's own header lines. libcurl formats the header lines of its options twice, one
// character at a time, for every request; custom lines go out in a single pass.
class RequestHeaders
{
public:
    explicit RequestHeaders(const Downloader::downloadParam& param)
    {
        Add(std::string("User-Agent: ") + kUserAgent);
        if (!param.referer.empty())
            Add("Referer: " + Utf8Of(param.referer));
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
    if (!param.proxy.empty()) {
        curl_easy_setopt(curl, CURLOPT_PROXY, ProxyHost(param.proxy).c_str());
        curl_easy_setopt(curl, CURLOPT_PROXYPORT, param.port);
        // The proxy sees the agent too when it tunnels a connection.
        curl_easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent);
    }
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, kAllowedProtocols);
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, kAllowedProtocols);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, s_connectTimeout.load());
    // libcurl's limit is a rate: kLowSpeedBytes over the whole time, rounded up.
    const long lowSpeedTime = std::max(1L, s_lowSpeedTime.load());
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT,
                     (kLowSpeedBytes + lowSpeedTime - 1) / lowSpeedTime);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, lowSpeedTime);
    if (param.abortFlag != nullptr || param.bytesReceived != nullptr) {
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, progress);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    }
}

bool Fail(Downloader::downloadParam* param, FetchError::Kind kind, std::string text)
{
    param->error.kind = kind;
    param->error.status = 0;
    param->error.text = std::move(text);
    return false;
}

// False, with the reason, when the caller's flag is already raised.
bool NotAborted(Downloader::downloadParam* param)
{
    param->error = FetchError();
    return param->abortFlag == nullptr || !param->abortFlag->load() ||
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
    explicit BodyFile(const wxString& path) : m_file(std::fopen(NativePathOf(path).c_str(), "wbe"))
    {
    }
    ~BodyFile()
    {
        if (m_file != nullptr)
            std::fclose(m_file);
    }
    BodyFile(const BodyFile&) = delete;
    BodyFile& operator=(const BodyFile&) = delete;

    FILE* get() const { return m_file; }
    // Flushes and closes; false when what was written did not all reach the file.
    bool Close()
    {
        const bool ok = std::fclose(m_file) == 0;
        m_file = nullptr;
        return ok;
    }

private:
    FILE* m_file;
};

// A pooled handle set up with the options every request shares, for the life of the object.
// The handle goes back to the pool before the header lines it points to are freed.
class Request
{
public:
    explicit Request(const Downloader::downloadParam& param)
        : m_headers(param), m_progress{param.abortFlag, param.bytesReceived}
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

// The body request into *body or `file`, within the caller's bounds.
bool Get(Downloader::downloadParam* param, std::string* body, FILE* file)
{
    const Request request(*param);
    CURL* curl = request.get();
    if (curl == nullptr)
        return NoHandle(param);
    ResponseTracker tracker(curl);
    std::int64_t limit = param->maxBytes;
    if (body != nullptr) {
        tracker.SendBodyTo(body);
        if (limit < 0 || limit > Downloader::kMaxBodyInMemory)
            limit = Downloader::kMaxBodyInMemory;
    } else {
        tracker.SendBodyTo(file);
    }
    tracker.Bound(limit, param->expectedBytes);
    const CURLcode code = curl_easy_perform(curl);
    ReportFinalUrl(curl, code, *param);
    param->error = tracker.Outcome(code);
    return !param->error.Failed();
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

bool Downloader::HeaderDownload(downloadParam* param)
{
    if (!NotAborted(param))
        return false;
    const Request request(*param);
    CURL* curl = request.get();
    if (curl == nullptr)
        return NoHandle(param);
    const ResponseTracker tracker(curl);
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    const CURLcode code = curl_easy_perform(curl);
    ReportFinalUrl(curl, code, *param);
    param->error = tracker.Outcome(code);
    if (param->error.Failed())
        return false;

    curl_off_t length = -1;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    param->contentLength = static_cast<double>(length);
    const char* type = nullptr;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type);
    *param->contentType = FromCurl(type);
    *param->isText = IsTextType(*param->contentType);
    return true;
}

bool Downloader::BodyDownload(downloadParam* param)
{
    if (!NotAborted(param))
        return false;
    if (param->body != nullptr) {
        param->body->clear();
        return Get(param, param->body, nullptr);
    }
    BodyFile file(param->saveFile);
    if (file.get() == nullptr) {
        param->error = FileWriteError(errno, "cannot create the body file");
        return false;
    }
    const bool transferred = Get(param, nullptr, file.get());
    if (!file.Close() && transferred)
        param->error = FileWriteError(errno, "cannot write the body");
    return !param->error.Failed();
}
