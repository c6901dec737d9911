#include "downloader/net/headrefusals.h"

#include "downloader/util/textcase.h"
#include "downloader/util/textconv.h"

#include <curl/curl.h>

namespace {

// A URL parsed by libcurl for the life of the object.
class ParsedUrl
{
public:
    explicit ParsedUrl(const std::string& url) : m_handle(curl_url())
    {
        m_parsed = m_handle != nullptr && curl_url_set(m_handle, CURLUPART_URL, url.c_str(),
                                                       CURLU_ALLOW_SPACE) == CURLUE_OK;
    }
    ~ParsedUrl() { curl_url_cleanup(m_handle); }
    ParsedUrl(const ParsedUrl&) = delete;
    ParsedUrl& operator=(const ParsedUrl&) = delete;

    // The part, "" when there is none.
    std::string Part(CURLUPart part, unsigned int flags = 0) const
    {
        char* text = nullptr;
        if (!m_parsed || curl_url_get(m_handle, part, &text, flags) != CURLUE_OK)
            return std::string();
        std::string copy = text;
        curl_free(text);
        return copy;
    }

private:
    CURLU* m_handle;
    bool m_parsed = false;
};

} // namespace

bool HeadRefusals::IsRefusal(const FetchError& error)
{
    if (error.kind != FetchError::Kind::HttpStatus)
        return false;
    return error.status == 400 || error.status == 403 || error.status == 405 || error.status == 501;
}

void HeadRefusals::Count(const wxString& url)
{
    const std::string server = ServerOf(url);
    if (server.empty())
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_counts[server];
    m_anyCounted = true;
}

bool HeadRefusals::GetFirst(const wxString& url) const
{
    if (!m_anyCounted)
        return false;
    const std::string server = ServerOf(url);
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_counts.find(server);
    return it != m_counts.end() && it->second >= kGetFirstAfter;
}

std::string HeadRefusals::ServerOf(const wxString& url)
{
    const ParsedUrl parsed(Utf8Of(url));
    const std::string host = AsciiLowerCase(parsed.Part(CURLUPART_HOST));
    if (host.empty())
        return host;
    return host + ":" + parsed.Part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
}
