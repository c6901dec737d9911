#include "support/loopback_server.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace testsupport {

namespace {

// Counts a request in flight for the life of the object and keeps the highest count seen.
class InFlight
{
public:
    // Raises `most` to the new count with a compare-exchange loop: a failed exchange reloads
    // `seen`, and the loop ends once the stored maximum is already as high, e.g. now 4 against a
    // reloaded 5.
    InFlight(std::atomic<int>& current, std::atomic<int>& most) : m_current(current)
    {
        const int now = ++m_current;
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
    }
    ~InFlight() { --m_current; }
    InFlight(const InFlight&) = delete;
    InFlight& operator=(const InFlight&) = delete;

private:
    std::atomic<int>& m_current;
};

// Ends the connections this process accepted on `port`. httplib's workers wait out the
// keep-alive timeout on an idle kept-alive connection before they notice a stop; a shut-down
// socket wakes them at once. The sockets stay open, so their descriptors cannot be reused
// under the workers.
void ShutDownAcceptedConnections(int port)
{
    DIR* fds = opendir("/proc/self/fd");
    if (fds == nullptr)
        return;
    while (const dirent* entry = readdir(fds)) {
        // Entries "." and ".." parse as 0 and are skipped by fd <= 2 along with the standard
        // streams, as is the descriptor of the directory being read.
        const int fd = std::atoi(entry->d_name);
        struct stat info;
        if (fd <= 2 || fd == dirfd(fds) || fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode))
            continue;
        sockaddr_in local{};
        sockaddr_in peer{};
        socklen_t localSize = sizeof local;
        socklen_t peerSize = sizeof peer;
        // Only IPv4 sockets whose local port is `port` and that have a peer are shut down: the
        // listening socket has no peer, and the test's own client sockets have another local port.
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize) == 0 &&
            local.sin_family == AF_INET && ntohs(local.sin_port) == port &&
            getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) == 0)
            shutdown(fd, SHUT_RDWR);
    }
    closedir(fds);
}

} // namespace

bool RecordedRequest::HasHeader(const std::string& name) const
{
    return headers.find(name) != headers.end();
}

std::string RecordedRequest::Header(const std::string& name) const
{
    const auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
}

LoopbackServer::LoopbackServer(std::size_t threads)
{
    // httplib builds its worker pool through this factory, so `threads` bounds the connections
    // served at once.
    m_server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    // Without it every request on a reused connection waits ~40 ms for a delayed ACK.
    m_server.set_tcp_nodelay(true);
    m_server.set_pre_routing_handler(
        [this](const httplib::Request& request, httplib::Response& response) {
            return Dispatch(request, response);
        });
    // On a bind failure the port is not positive, no listener starts and IsRunning reports false;
    // Stop then returns before touching httplib.
    m_port = m_server.bind_to_any_port("127.0.0.1");
    if (m_port <= 0)
        return;
    m_listener = std::thread([this] {
        m_server.listen_after_bind();
        m_listenerDone = true;
    });
    // httplib's stop() does nothing before the accept loop runs, so a server stopped at once
    // would serve for ever: wait for the loop (connections queue on the bound socket meanwhile).
    for (int waited = 0; !m_server.is_running() && waited < 10000; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

LoopbackServer::~LoopbackServer()
{
    Stop();
}

void LoopbackServer::Stop()
{
    {
        // Setting m_stopping under m_stopMutex before the notify means a WaitForStop caller
        // between its predicate check and its wait cannot miss the signal.
        std::lock_guard<std::mutex> lock(m_stopMutex);
        m_stopping = true;
    }
    m_stopSignal.notify_all();
    if (!m_listener.joinable())
        return;
    bool stopCalled = false;
    // stop() is called once, and only after the accept loop runs; accepted sockets are shut down
    // on every 2 ms pass, since connections accepted meanwhile would otherwise keep their workers
    // waiting.
    while (!m_listenerDone) {
        if (!stopCalled && m_server.is_running()) {
            m_server.stop();
            stopCalled = true;
        }
        ShutDownAcceptedConnections(m_port);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    m_listener.join();
}

bool LoopbackServer::WaitForStop(std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(m_stopMutex);
    return m_stopSignal.wait_for(lock, timeout, [this] { return m_stopping.load(); });
}

std::string LoopbackServer::BaseUrl() const
{
    return "http://127.0.0.1:" + std::to_string(m_port);
}

std::string LoopbackServer::Url(const std::string& path) const
{
    return BaseUrl() + path;
}

void LoopbackServer::AddRoute(Route route)
{
    const std::string path = route.path;
    // The route is captured by value, so later changes to the caller's Route do not reach it.
    AddHandler(path, [this, route](const httplib::Request&, httplib::Response& response) {
        Serve(route, response);
    });
}

void LoopbackServer::AddRoutes(std::initializer_list<Route> routes)
{
    for (const Route& route : routes)
        AddRoute(route);
}

void LoopbackServer::AddHandler(const std::string& path, Handler handler)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_handlers[path] = std::move(handler);
}

void LoopbackServer::AddRedirect(const std::string& path, const std::string& location, int status)
{
    AddRoute({path, status, {{"Location", location}}, "", false, 0});
}

void LoopbackServer::AddStall(const std::string& path)
{
    AddHandler(path, [this](const httplib::Request&, httplib::Response& response) {
        WaitForStop(std::chrono::minutes(5));
        response.status = 503;
    });
}

void LoopbackServer::AddSlowBody(const std::string& path, std::size_t bytes, std::size_t chunk,
                                 std::chrono::milliseconds interval, const std::string& contentType)
{
    AddHandler(path, [this, bytes, chunk, interval, contentType](const httplib::Request&,
                                                                 httplib::Response& response) {
        response.status = 200;
        // httplib calls the provider with the number of bytes already sent; each call waits one
        // interval, then writes at most `chunk` bytes, trimmed to what remains, e.g. bytes 10 and
        // chunk 4 send 4, 4, 2.
        response.set_content_provider(bytes, contentType,
                                      [this, bytes, chunk, interval](std::size_t offset,
                                                                     std::size_t,
                                                                     httplib::DataSink& sink) {
                                          if (WaitForStop(interval))
                                              return false; // cut the body off
                                          const std::size_t n = std::min(chunk, bytes - offset);
                                          const std::string data(n, 'x');
                                          return sink.write(data.data(), data.size());
                                      });
    });
}

void LoopbackServer::AddRouteByMethod(Route head, Route get)
{
    AddHandler(get.path, [this, head, get](const httplib::Request& request,
                                           httplib::Response& response) {
        Serve(request.method == "HEAD" ? head : get, response);
    });
}

void LoopbackServer::AddAnswersInTurn(const std::string& path, std::vector<Route> answers)
{
    // The counter is shared by every copy of the handler, so turns advance across connections;
    // fetch_add yields the count before incrementing and min pins it to the last answer, e.g.
    // three answers serve 0, 1, 2, 2.
    auto served = std::make_shared<std::atomic<std::size_t>>(0);
    AddHandler(path, [this, answers, served](const httplib::Request&, httplib::Response& response) {
        Serve(answers[std::min(served->fetch_add(1), answers.size() - 1)], response);
    });
}

void LoopbackServer::AddEncodedBody(const std::string& path, const std::string& encoded,
                                    const std::string& contentType, const std::string& encoding)
{
    // The shared body outlives the handler call, since httplib runs the provider after the handler
    // returns.
    auto body = std::make_shared<std::string>(encoded);
    AddHandler(path, [body, contentType, encoding](const httplib::Request&,
                                                   httplib::Response& response) {
        response.set_header("Content-Encoding", encoding);
        // A body of known length from a provider is sent as it is.
        response.set_content_provider(
            body->size(), contentType,
            [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                // Writes from `offset` at most `length` bytes, clipped to the body's end, so the
                // write never passes it.
                return sink.write(body->data() + offset, std::min(length, body->size() - offset));
            });
    });
}

void LoopbackServer::AddEndlessBody(const std::string& path, std::size_t bytes,
                                    const std::string& contentType, const std::string& prefix)
{
    AddHandler(path, [this, bytes, contentType, prefix](const httplib::Request&,
                                                        httplib::Response& response) {
        // This provider form declares no length; each call writes what is left of `prefix`, then
        // blocks of up to 64 KiB of 'e', until `bytes` are sent, e.g. prefix 10 and bytes 100
        // write 10, then 90, then stop.
        response.set_content_provider(
            contentType, [this, bytes, prefix](std::size_t offset, httplib::DataSink& sink) {
                if (offset >= bytes || Stopping())
                    return false; // the close ends the body
                if (offset < prefix.size())
                    return sink.write(prefix.data() + offset,
                                      std::min(prefix.size() - offset, bytes - offset));
                const std::string data(std::min<std::size_t>(64 * 1024, bytes - offset), 'e');
                return sink.write(data.data(), data.size());
            });
    });
}

std::vector<RecordedRequest> LoopbackServer::Requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_log;
}

void LoopbackServer::ClearRequests()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_log.clear();
}

std::size_t LoopbackServer::CountRequests(const std::string& method, const std::string& path) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return CountLogged(method, path);
}

bool LoopbackServer::WaitForRequests(const std::string& method, const std::string& path,
                                     std::size_t count, std::chrono::milliseconds bound) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Record notifies after each append and the predicate recounts under m_mutex, so no arrival
    // between checks is lost.
    return m_logged.wait_for(lock, bound, [&] { return CountLogged(method, path) >= count; });
}

// The caller holds m_mutex.
std::size_t LoopbackServer::CountLogged(const std::string& method, const std::string& path) const
{
    return static_cast<std::size_t>(
        std::count_if(m_log.begin(), m_log.end(), [&](const RecordedRequest& r) {
            // A path matches either the decoded path or the raw target, so a query form can be
            // counted too.
            return (method.empty() || r.method == method) &&
                   (path.empty() || r.path == path || r.target == path);
        }));
}

void LoopbackServer::ClearLog()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_log.clear();
    // m_inFlight is left alone, so requests still being handled stay counted and the next arrival
    // sets the maximum from their number.
    m_maxInFlight = 0;
}

httplib::Server::HandlerResponse LoopbackServer::Dispatch(const httplib::Request& request,
                                                          httplib::Response& response)
{
    // The counter lives until Dispatch returns, so a request stays in flight while its handler and
    // any route delay run; bodies written later by a provider are not counted.
    InFlight counted(m_inFlight, m_maxInFlight);
    // Logging precedes the handler, so a test waiting on the log sees even a stalled request.
    Record(request);
    if (const Handler handler = FindHandler(request)) {
        handler(request, response);
    } else {
        response.status = 404;
        response.set_content("not found", "text/plain");
    }
    return httplib::Server::HandlerResponse::Handled;
}

void LoopbackServer::Record(const httplib::Request& request)
{
    // The lock is held only for the append and released before the notify, so woken waiters can
    // take it at once.
    RecordedRequest entry{request.method, request.path, request.target, request.headers,
                          request.remote_port};
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_log.push_back(std::move(entry));
    }
    m_logged.notify_all();
}

LoopbackServer::Handler LoopbackServer::FindHandler(const httplib::Request& request) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The raw target is tried first, so a route for '/a?x=1' answers before one for '/a'.
    auto it = m_handlers.find(request.target);
    if (it == m_handlers.end())
        it = m_handlers.find(request.path);
    // A copy is returned so the handler runs without m_mutex, free to wait or to add routes
    // itself.
    return it == m_handlers.end() ? Handler() : it->second;
}

void LoopbackServer::Serve(const Route& route, httplib::Response& response) const
{
    // The delay waits on the stop signal, so Stop ends it early and the route is still answered.
    if (route.delayMs > 0)
        WaitForStop(std::chrono::milliseconds(route.delayMs));
    response.status = route.status;
    std::string contentType;
    // Content-Type is held back because httplib's content setters take it as an argument; other
    // headers are set as given.
    for (const auto& [name, value] : route.headers) {
        if (strcasecmp(name.c_str(), "Content-Type") == 0)
            contentType = value;
        else
            response.set_header(name, value);
    }
    if (route.noLength || route.cutAt >= 0) {
        ServeMisbehaving(route, contentType, response);
        return;
    }
    if (route.chunked) {
        auto body = std::make_shared<std::string>(route.body);
        response.set_chunked_content_provider(contentType,
                                              [body](std::size_t, httplib::DataSink& sink) {
                                                  // An empty body skips the write and only calls done,
                                                  // ending the chunked stream.
                                                  if (!body->empty())
                                                      sink.write(body->data(), body->size());
                                                  sink.done();
                                                  return true;
                                              });
        return;
    }
    response.body = route.body;
    if (!contentType.empty())
        response.set_header("Content-Type", contentType);
}

// The body goes out through a provider, which ends the connection when it returns false.
void LoopbackServer::ServeMisbehaving(const Route& route, const std::string& contentType,
                                      httplib::Response& response)
{
    auto body = std::make_shared<std::string>(route.body);
    // `sent` is cutAt clamped to the body's size, or the whole body, e.g. a 10-byte body with
    // cutAt 4 sends 4 bytes while 10 is declared.
    const std::size_t sent =
        route.cutAt >= 0 ? std::min(body->size(), static_cast<std::size_t>(route.cutAt))
                         : body->size();
    // One call writes everything from `offset` up to `sent`; the next call finds offset at `sent`
    // and ends the body there.
    auto provide = [body, sent](std::size_t offset, httplib::DataSink& sink) {
        if (offset >= sent)
            return false;
        return sink.write(body->data() + offset, sent - offset);
    };
    if (route.noLength)
        response.set_content_provider(contentType, [provide](std::size_t offset,
                                                             httplib::DataSink& sink) {
            return provide(offset, sink);
        });
    else
        response.set_content_provider(
            body->size(), contentType,
            [provide](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                return provide(offset, sink);
            });
}

} // namespace testsupport
