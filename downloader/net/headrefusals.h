#pragma once

#include "downloader/net/fetcherror.h"

#include <wx/string.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>

// The servers (host and port) that refused a crawl's header requests, and how often. After
// kGetFirstAfter refusals a server's URLs are asked with one GET at once, for the rest of the
// crawl. One object per crawl, shared by its workers; any thread.
class HeadRefusals
{
public:
    static constexpr int kGetFirstAfter = 3;

    // A header request answered 400, 403, 405 or 501: the server may still serve a GET.
    static bool IsRefusal(const FetchError& error);

    // The header request of `url` was refused by its server.
    void Count(const wxString& url);
    // Whether `url`'s server has refused often enough to be asked with GET at once.
    bool GetFirst(const wxString& url) const;

private:
    // "host:port" in lower case, the port filled in from the scheme; "" for no URL.
    static std::string ServerOf(const wxString& url);

    std::atomic<bool> m_anyCounted{false}; // spares the look-up while no server refused
    mutable std::mutex m_mutex;            // guards m_counts
    std::map<std::string, int> m_counts;
};
