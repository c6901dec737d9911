#include "downloader/net/curlhandlepool.h"

#include <mutex>
#include <vector>

namespace {

// More idle handles than workers are of no use; a surplus one is freed on return.
constexpr std::size_t kMaxIdleHandles = 16;

std::mutex s_poolMutex;
std::vector<CURL*> s_idle; // the last given back is taken first: its connection is warmest

} // namespace

CURL* CurlHandlePool::Take()
{
    CURL* handle = nullptr;
    {
        std::lock_guard<std::mutex> lock(s_poolMutex);
        if (s_idle.empty())
            return curl_easy_init();
        handle = s_idle.back();
        s_idle.pop_back();
    }
    // Options go back to their defaults; open connections stay.
    curl_easy_reset(handle);
    return handle;
}

void CurlHandlePool::Give(CURL* handle)
{
    // An idle handle must not hold on to a crawl's cookie jar, which goes with the crawl; and
    // the jar's file list, which a reset does not free, goes now.
    curl_easy_setopt(handle, CURLOPT_SHARE, nullptr);
    curl_easy_setopt(handle, CURLOPT_COOKIEFILE, nullptr);
    {
        std::lock_guard<std::mutex> lock(s_poolMutex);
        if (s_idle.size() < kMaxIdleHandles) {
            s_idle.push_back(handle);
            return;
        }
    }
    curl_easy_cleanup(handle);
}

void CurlHandlePool::Clear()
{
    std::vector<CURL*> idle;
    {
        std::lock_guard<std::mutex> lock(s_poolMutex);
        idle.swap(s_idle);
    }
    for (CURL* handle : idle)
        curl_easy_cleanup(handle);
}
