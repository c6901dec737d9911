#pragma once

// A real HTTP server on 127.0.0.1 for tests, on cpp-httplib.
//
//   testsupport::LoopbackServer server;               // listening on a free port already
//   server.AddRoute({"/a.jpg", 200, {{"Content-Type", "image/jpeg"}}, "JPEGDATA"});
//   server.AddRedirect("/old", "/a.jpg");
//   ... fetch server.Url("/a.jpg") ...
//   EXPECT_EQ(server.CountRequests("HEAD", "/a.jpg"), 1u);
//   EXPECT_EQ(server.Requests()[0].Header("Referer"), "...");
//
// Answers are described as data (Route) or, for anything else, by a handler. Every route and
// handler answers GET and HEAD alike; httplib sends a HEAD answer without its body but with the
// body's Content-Length. A request matching nothing gets 404 "not found". Routes may be added
// or replaced at any moment, also while requests are served.
//
// Content-Type: httplib adds "text/plain" to a non-empty body that has none. A route with an
// empty body and no Content-Type header is answered without one (use it for a header request
// that must see no type).
//
// Every request is logged on arrival (Requests()). MaxInFlight() is the most requests whose
// handling ran at the same time: a route's delay keeps a request in flight that long, which is
// how a test sees how many requests a client makes at once.
//
// Stop() (also run by the destructor) releases stalled and slow handlers and closes kept-alive
// connections at once, so a test never waits on its server. Keep the server alive longer than
// any client thread using it.

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace testsupport {

// One canned answer.
struct Route
{
    // Matched first against the request target as sent (path and query, still escaped), then
    // against the decoded path without the query.
    std::string path;
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers; // e.g. {"Content-Type", "text/html"}
    std::string body;
    bool chunked = false; // send the body chunked, so the answer declares no Content-Length
    int delayMs = 0;      // wait this long before answering (cut short by Stop)
    // Misbehaviours: no length and no chunks, so that only the close ends the body; and a body
    // cut off after this many bytes by closing the connection (-1: sent whole), its whole
    // length still declared unless noLength.
    bool noLength = false;
    long cutAt = -1;
};

// What the server received.
struct RecordedRequest
{
    std::string method; // "GET", "HEAD", ...
    std::string path;   // decoded, without the query
    std::string target; // as sent: escaped, with the query
    httplib::Headers headers;
    int remotePort = -1; // the client's port: the same on a reused connection

    bool HasHeader(const std::string& name) const;     // names compare case-insensitively
    std::string Header(const std::string& name) const; // "" when absent
};

class LoopbackServer
{
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    // Binds 127.0.0.1 on a free port and serves on threads of its own: `threads` requests (or
    // idle kept-alive connections) at once.
    explicit LoopbackServer(std::size_t threads = 32);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    bool IsRunning() const { return m_port > 0; }
    int Port() const { return m_port; }
    std::string BaseUrl() const;                    // "http://127.0.0.1:<port>"
    std::string Url(const std::string& path) const; // BaseUrl() + path

    void AddRoute(Route route);
    void AddRoutes(std::initializer_list<Route> routes);
    void AddHandler(const std::string& path, Handler handler);
    // Answers with `status` and a Location header (relative or absolute) and an empty body.
    void AddRedirect(const std::string& path, const std::string& location, int status = 302);
    // Accepts the request and answers nothing until Stop() (at most 5 minutes).
    void AddStall(const std::string& path);
    // Declares `bytes` bytes and sends them one `chunk` at a time, one chunk every `interval`;
    // Stop() cuts the body off.
    void AddSlowBody(const std::string& path, std::size_t bytes, std::size_t chunk,
                     std::chrono::milliseconds interval,
                     const std::string& contentType = "application/octet-stream");

    // Answers HEAD with one route and GET with another, at get.path: a server whose header
    // answer and body answer disagree.
    void AddRouteByMethod(Route head, Route get);
    // Answers the requests to `path` (HEAD and GET alike) with the routes in turn, the last one
    // for every later request: a server that fails for a moment. The routes' paths are unused.
    void AddAnswersInTurn(const std::string& path, std::vector<Route> answers);
    // Serves `encoded` as it is, with "Content-Encoding: <encoding>" and its own length,
    // whatever the request accepts (httplib would otherwise compress a text body itself).
    void AddEncodedBody(const std::string& path, const std::string& encoded,
                        const std::string& contentType, const std::string& encoding = "gzip");
    // A 200 answer of `bytes` bytes without a declared length, the close ending it: `prefix`,
    // then generated bytes; by default without end (until Stop, or until the client leaves).
    static constexpr std::size_t kEndless = static_cast<std::size_t>(-1);
    void AddEndlessBody(const std::string& path, std::size_t bytes = kEndless,
                        const std::string& contentType = "application/octet-stream",
                        const std::string& prefix = "");

    std::vector<RecordedRequest> Requests() const;
    // Forgets the requests logged so far, for a server that a test uses for several crawls.
    void ClearRequests();
    std::size_t CountRequests(const std::string& method, const std::string& path) const;
    // Waits until `count` requests of `method` for `path` (as CountRequests matches them; an
    // empty method or path matches any) have arrived, at most `bound`: true when they did.
    bool WaitForRequests(const std::string& method, const std::string& path, std::size_t count,
                         std::chrono::milliseconds bound) const;
    int MaxInFlight() const { return m_maxInFlight; }
    void ClearLog(); // forgets the requests and resets MaxInFlight

    // For handlers that wait: returns true as soon as Stop() was called, false after timeout.
    bool WaitForStop(std::chrono::milliseconds timeout) const;
    bool Stopping() const { return m_stopping; }

    void Stop();

private:
    httplib::Server::HandlerResponse Dispatch(const httplib::Request& request,
                                              httplib::Response& response);
    void Record(const httplib::Request& request);
    Handler FindHandler(const httplib::Request& request) const;
    void Serve(const Route& route, httplib::Response& response) const;
    static void ServeMisbehaving(const Route& route, const std::string& contentType,
                                 httplib::Response& response);
    std::size_t CountLogged(const std::string& method, const std::string& path) const;

    httplib::Server m_server;
    std::thread m_listener;
    std::atomic<bool> m_listenerDone{false};
    int m_port = -1;

    mutable std::mutex m_mutex; // routes and log
    std::map<std::string, Handler> m_handlers;
    std::vector<RecordedRequest> m_log;
    mutable std::condition_variable m_logged; // a request joined the log

    std::atomic<int> m_inFlight{0};
    std::atomic<int> m_maxInFlight{0};

    mutable std::mutex m_stopMutex;
    mutable std::condition_variable m_stopSignal;
    std::atomic<bool> m_stopping{false};
};

} // namespace testsupport
