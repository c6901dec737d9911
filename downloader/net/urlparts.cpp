#include "downloader/net/urlparts.h"

#include "downloader/util/textcase.h"

#include <curl/curl.h>

#include <cctype>
#include <initializer_list>
#include <memory>

namespace {

// The flags that read a URL the way the fetcher sends it: spaces and bytes past ASCII
// percent-encoded, any scheme read (the caller judges it).
constexpr unsigned kReadFlags = CURLU_URLENCODE | CURLU_ALLOW_SPACE | CURLU_NON_SUPPORT_SCHEME;

struct UrlHandleFree
{
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlHandleFree>;

std::string UrlPart(CURLU* url, CURLUPart part, unsigned flags)
{
    char* text = nullptr;
    if (curl_url_get(url, part, &text, flags) != CURLUE_OK)
        return std::string();
    std::string copy(text);
    curl_free(text);
    return copy;
}

// Each text is set on the handle in turn: a relative URL set on a handle that holds one
// resolves against it.
std::string WrittenOnce(std::initializer_list<const char*> texts)
{
    const UrlHandle url(curl_url());
    if (!url)
        return std::string();
    for (const char* text : texts) {
        if (curl_url_set(url.get(), CURLUPART_URL, text, kReadFlags) != CURLUE_OK)
            return std::string();
    }
    return UrlPart(url.get(), CURLUPART_URL, 0);
}

// The URL as the next reading of it, a request's, takes it: libcurl decodes a percent-encoded
// host after it has looked for a numeric IPv4 address, so "%33002073" is written "3002073",
// which only a second reading writes as 0.45.206.217.
std::string Written(std::initializer_list<const char*> texts)
{
    const std::string once = WrittenOnce(texts);
    return once.empty() ? once : WrittenOnce({once.c_str()});
}

// RFC 3986 (3.1) begins a scheme with a letter, but libcurl also takes a digit, "+", "-" or
// "." there: "206://a" would keep a scheme "206". Such a value is a relative path, as browsers
// read it too.
bool BeginsWithFalseScheme(const std::string& location)
{
    const std::size_t end = location.find_first_not_of(
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+-.");
    const bool letterFirst =
        !location.empty() && std::isalpha(static_cast<unsigned char>(location[0]));
    return end != std::string::npos && end > 0 && location[end] == ':' && !letterFirst;
}

} // namespace

bool SplitUrl(const std::string& text, UrlParts* parts)
{
    const UrlHandle url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, text.c_str(),
                             CURLU_URLENCODE | CURLU_ALLOW_SPACE) != CURLUE_OK)
        return false;
    const std::string host = AsciiLowerCase(UrlPart(url.get(), CURLUPART_HOST, 0));
    const std::string port = UrlPart(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    parts->hostKey = host + ":" + port;
    parts->origin =
        AsciiLowerCase(UrlPart(url.get(), CURLUPART_SCHEME, 0)) + "://" + parts->hostKey;
    parts->pathAndQuery = UrlPart(url.get(), CURLUPART_PATH, 0);
    const std::string query = UrlPart(url.get(), CURLUPART_QUERY, 0);
    if (!query.empty())
        parts->pathAndQuery += "?" + query;
    return !host.empty();
}

std::string ResolveLocation(const std::string& base, const std::string& location)
{
    const std::string reference = BeginsWithFalseScheme(location) ? "./" + location : location;
    return Written({base.c_str(), reference.c_str()});
}

std::string NormalUrl(const std::string& url)
{
    return Written({url.c_str()});
}
