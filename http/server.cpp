/*
 * Runs an HTTP/1.x server on one event-loop thread that accepts TCP or TLS connections, parses
 * requests with RequestReader and hands each complete request to the first worker lane whose
 * filter accepts it. Each lane has its own threads and bounded queue; a handler's Response is
 * posted back to the event loop, where the Connection writes it. A Connection moves through
 * Handshake, Waiting, Processing, Writing and Lingering to Closed, with one deadline timer guarded
 * by a generation counter. Impl owns the connections in a list that only the event loop touches,
 * and Server forwards to it. Listeners must be added before start; stop lets answers under way
 * finish for a grace period, then closes everything and joins the lanes.
 */
#include "http/server.h"

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>
#include <asio/ssl.hpp>
#include <asio/steady_timer.hpp>
#include <asio/write.hpp>

#include <netinet/in.h>
#include <netinet/tcp.h>

#include <array>
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <optional>
#include <thread>

namespace http {

using asio::ip::tcp;

namespace {

// Time that answers under way get once stopping begins; then beginStop closes every connection.
constexpr std::chrono::milliseconds kStopGrace { 1000 };
constexpr std::chrono::milliseconds kAcceptPause { 100 };
// After the last answer the connection reads and drops what the peer still sends for a moment, so closing
// with unread bytes does not reset the connection before the peer has read the answer.
constexpr std::chrono::milliseconds kLingerTime { 500 };
// A peer that sends more than this while lingering is cut off at once.
constexpr size_t kLingerBytes = 256 * 1024;
constexpr size_t kReadChunk = 4096;

// Unlisted codes get a generic phrase: "OK" below 400, "Error" from 400 up.
const char *reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 411:
        return "Length Required";
    case 413:
        return "Payload Too Large";
    case 414:
        return "URI Too Long";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    case 505:
        return "HTTP Version Not Supported";
    default:
        return status < 400 ? "OK" : "Error";
    }
}

// bodySize is passed apart from the body so that a HEAD answer announces the length of a body it
// does not send.
std::string responseHead(const Response &response, size_t bodySize, bool keepAlive)
{
    std::string head
        = "HTTP/1.1 " + std::to_string(response.status) + " " + reasonPhrase(response.status) + "\r\n";
    if (!response.contentType.empty())
        head += "Content-Type: " + response.contentType + "\r\n";
    head += "Content-Length: " + std::to_string(bodySize) + "\r\n";
    for (const Header &header : response.headers)
        head += header.name + ": " + header.value + "\r\n";
    // Responses always say HTTP/1.1, so keep-alive is the default and only closing needs a header.
    if (!keepAlive)
        head += "Connection: close\r\n";
    return head + "\r\n";
}

} // namespace

namespace front {

// A pool of threads serving one lane from a bounded queue; jobs are taken in posting order by
// whichever thread wakes.
class WorkerLane
{
public:
    explicit WorkerLane(Lane lane)
        : m_lane(std::move(lane))
    { }

    // A lane without a filter accepts every request.
    bool accepts(const Request &request) const { return !m_lane.accepts || m_lane.accepts(request); }
    const Handler &handler() const { return m_lane.handler; }

    void start()
    {
        for (int i = 0; i < std::max(1, m_lane.threads); ++i)
            m_threads.emplace_back([this] { run(); });
    }

    bool post(std::function<void()> job)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // A full queue, or a maxQueued of zero, refuses the job, and the caller answers 503.
            if (m_stopping || m_queue.size() >= m_lane.maxQueued)
                return false;
            m_queue.push_back(std::move(job));
        }
        m_wake.notify_one();
        return true;
    }

    // Jobs still queued are discarded unrun; jobs already running finish before join returns.
    void stop()
    {
        std::deque<std::function<void()>> dropped;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
            dropped.swap(m_queue);
        }
        m_wake.notify_all();
        for (auto &thread : m_threads)
            thread.join();
        m_threads.clear();
    }

private:
    void run()
    {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
                if (m_stopping)
                    return;
                job = std::move(m_queue.front());
                m_queue.pop_front();
            }
            // The job runs outside the lock so other threads can take jobs meanwhile.
            job();
        }
    }

    const Lane m_lane;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_queue;
    std::vector<std::thread> m_threads;
    bool m_stopping = false;
};

class Connection;

} // namespace front

using front::Connection;
using front::WorkerLane;

class Server::Impl
{
public:
    Impl(ServerOptions options, std::vector<Lane> lanes);

    asio::io_context &io() { return m_io; }
    const ServerOptions &options() const { return m_options; }
    asio::ssl::context *tls() { return m_tls.get(); }
    bool stopping() const { return m_stopping; }

    // A Connection picks TLS or plain when constructed, so this must precede start to cover every
    // connection.
    void useTls(SSL_CTX *context) { m_tls = std::make_unique<asio::ssl::context>(context); }
    int listen(const std::string &address, int port, std::string &error);
    void start();
    void stop();

    WorkerLane *laneFor(const Request &request);
    Response run(const WorkerLane &lane, const Request &request) const;
    Response errorAnswer(int status) const;
    void forget(const std::list<std::shared_ptr<Connection>>::iterator &entry);

private:
    struct Listener
    {
        explicit Listener(asio::io_context &io)
            : acceptor(io)
            , pause(io)
        { }
        tcp::acceptor acceptor;
        asio::steady_timer pause;
    };

    void accept(Listener &listener);
    void admit(tcp::socket socket);
    bool evictOne();
    void beginStop();

    // Declared first so it is destroyed last: every socket and timer below belongs to it.
    asio::io_context m_io;
    const ServerOptions m_options;
    std::vector<std::unique_ptr<WorkerLane>> m_lanes;
    std::unique_ptr<asio::ssl::context> m_tls;
    std::vector<std::unique_ptr<Listener>> m_listeners;
    // Keeps io.run from returning while nothing is pending; resetting it lets the loop end once
    // the last handler completes.
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> m_work;
    asio::steady_timer m_stopTimer;
    std::list<std::shared_ptr<Connection>> m_connections; // event loop only
    std::thread m_thread;
    bool m_stopping = false; // event loop only once started
    bool m_started = false;
    std::mutex m_stopMutex;
};

namespace front {

// One client connection, touched only on the event loop. It reads into a fixed chunk, feeds the
// reader, and then dispatches, refuses or asks for more; pending handlers hold shared_ptrs, so it
// lives while any operation is outstanding.
class Connection : public std::enable_shared_from_this<Connection>
{
public:
    enum class State { Handshake, Waiting, Processing, Writing, Lingering, Closed };

    Connection(Server::Impl &server, tcp::socket socket)
        : m_server(server)
        , m_plain(server.io())
        , m_deadline(server.io())
        , m_reader(server.options().limits)
    {
        if (server.tls())
            m_tls = std::make_unique<asio::ssl::stream<tcp::socket>>(std::move(socket), *server.tls());
        else
            m_plain = std::move(socket);
    }

    // Position in the server's list, set by admit before start; close erases it through forget.
    std::list<std::shared_ptr<Connection>>::iterator entry;

    // Closing it loses no answer: it is waiting for a request or done.
    bool evictable() const
    {
        return m_state == State::Handshake || m_state == State::Waiting || m_state == State::Lingering;
    }

    // Option and endpoint errors are ignored; a failed lookup leaves default endpoint values in
    // the request.
    void start()
    {
        asio::error_code ignored;
        socket().set_option(tcp::no_delay(true), ignored);
        const tcp::endpoint remote = socket().remote_endpoint(ignored);
        const tcp::endpoint local = socket().local_endpoint(ignored);
        m_remoteAddress = remote.address().to_string();
        m_remotePort = remote.port();
        m_localAddress = local.address().to_string();
        m_localPort = local.port();
        if (!m_tls) {
            waitForRequest();
            return;
        }
        m_state = State::Handshake;
        // The handshake shares the request timeout, so a silent TLS client is closed by the
        // deadline.
        arm(m_server.options().requestTimeout);
        m_tls->async_handshake(
            asio::ssl::stream_base::server, [self = shared_from_this()](const asio::error_code &error) {
                if (error)
                    self->close();
                else
                    self->waitForRequest();
            });
    }

    void close()
    {
        if (m_state == State::Closed)
            return;
        const auto keep = shared_from_this(); // forget() drops the server's reference
        m_state = State::Closed;
        // Bumping the generation makes any deadline still pending do nothing.
        ++m_generation;
        m_deadline.cancel();
        asio::error_code ignored;
        socket().shutdown(tcp::socket::shutdown_both, ignored);
        socket().close(ignored);
        m_server.forget(entry);
    }

    // An answer from a lane (on the event loop).
    void respond(Response response)
    {
        if (m_state == State::Closed)
            return;
        if (response.drop) {
            close();
            return;
        }
        m_state = State::Writing;
        // For HEAD the body is not sent and stays in response, where the next line still measures
        // it.
        m_outBody = m_headOnly ? std::string() : std::move(response.body);
        const size_t bodySize = m_headOnly ? response.body.size() : m_outBody.size();
        m_outHead = responseHead(response, bodySize, m_keepAlive);
        arm(m_server.options().writeTimeout);
        // The buffers point into members that stay untouched until written clears them.
        const std::array<asio::const_buffer, 2> buffers { asio::buffer(m_outHead), asio::buffer(m_outBody) };
        withStream([&](auto &stream) {
            asio::async_write(stream, buffers,
                [self = shared_from_this()](const asio::error_code &error, size_t) { self->written(error); });
        });
    }

private:
    tcp::socket &socket() { return m_tls ? m_tls->next_layer() : m_plain; }

    template<class Function> void withStream(Function &&function)
    {
        if (m_tls)
            function(*m_tls);
        else
            function(m_plain);
    }

    // Each arm supersedes the last through the generation; the weak pointer lets a closed
    // connection be freed without waiting for its timer.
    void arm(std::chrono::milliseconds timeout)
    {
        const unsigned generation = ++m_generation;
        m_deadline.expires_after(timeout);
        m_deadline.async_wait([weak = weak_from_this(), generation](const asio::error_code &error) {
            const auto self = weak.lock();
            if (!error && self && self->m_generation == generation)
                self->close();
        });
    }

    // A request that take left complete in the buffer is served without another read.
    void waitForRequest()
    {
        m_state = State::Waiting;
        m_continueSent = false;
        switch (m_reader.status()) {
        case RequestReader::Status::Complete:
            dispatch();
            return;
        case RequestReader::Status::Refused:
            refuse();
            return;
        case RequestReader::Status::NeedMore:
            break;
        }
        const bool first = m_served == 0;
        // Between requests on a reused connection, with nothing buffered, the idle timeout
        // applies; the first request, and any partly received one, get the request timeout.
        // Example: after one answer with an empty buffer, idleTimeout.
        arm(m_reader.idle() && !first ? m_server.options().idleTimeout : m_server.options().requestTimeout);
        read();
    }

    void read()
    {
        withStream([&](auto &stream) {
            stream.async_read_some(asio::buffer(m_chunk),
                [self = shared_from_this()](
                    const asio::error_code &error, size_t size) { self->received(error, size); });
        });
    }

    void received(const asio::error_code &error, size_t size)
    {
        if (m_state == State::Closed)
            return;
        if (error) {
            close();
            return;
        }
        const bool wasIdle = m_reader.idle();
        const RequestReader::Status status = m_reader.feed(m_chunk.data(), size);
        if (wasIdle && m_served > 0)
            arm(m_server.options().requestTimeout); // a request began on a kept-alive connection
        if (status == RequestReader::Status::Complete) {
            dispatch();
        } else if (status == RequestReader::Status::Refused) {
            refuse();
        } else if (m_reader.wantsContinue() && !m_continueSent) {
            sendContinue();
        } else {
            if (m_reader.headRead())
                acknowledgeNow();
            read();
        }
    }

    // A client that writes head and body apart would otherwise wait for our delayed ACK (about 40 ms).
    void acknowledgeNow()
    {
        // TCP_QUICKACK is Linux-only and not permanent, hence a call per read once the head is in;
        // its result is ignored.
        const int on = 1;
        ::setsockopt(socket().native_handle(), IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
    }

    void sendContinue()
    {
        m_continueSent = true;
        static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
        withStream([&](auto &stream) {
            asio::async_write(stream, asio::buffer(kContinue),
                [self = shared_from_this()](const asio::error_code &error, size_t) {
                    if (error)
                        self->close();
                    else if (self->m_state != State::Closed)
                        self->read();
                });
        });
    }

    // The reader stays Refused, so the connection closes after this answer instead of reading
    // more.
    void refuse()
    {
        m_keepAlive = false;
        m_headOnly = false;
        respond(m_server.errorAnswer(m_reader.refusal()));
    }

    void dispatch()
    {
        Request request = m_reader.take();
        request.remoteAddress = m_remoteAddress;
        request.remotePort = m_remotePort;
        request.localAddress = m_localAddress;
        request.localPort = m_localPort;
        ++m_served;
        // The connection is kept only if the client asked for it, the per-connection cap is not
        // reached and the server is not stopping. Example: with a cap of 100, the 100th answer
        // carries Connection: close.
        m_keepAlive = request.keepAlive && m_served < m_server.options().maxRequestsPerConnection
            && !m_server.stopping();
        m_headOnly = request.method == "HEAD";
        m_state = State::Processing;
        // No deadline runs while a handler works: the handler's time is not limited by the
        // connection.
        ++m_generation;
        m_deadline.cancel();
        WorkerLane *lane = m_server.laneFor(request);
        if (!lane) {
            respond(m_server.errorAnswer(404));
            return;
        }
        Server::Impl &server = m_server;
        // The job holds a shared_ptr to the connection, so it survives until the answer is posted
        // back; the answer is delivered on the event loop, the only thread that touches the
        // connection.
        const bool queued = lane->post(
            [self = shared_from_this(), lane, &server, request = std::move(request)]() mutable {
                Response response = server.run(*lane, request);
                asio::post(server.io(),
                    [self, response = std::move(response)]() mutable { self->respond(std::move(response)); });
            });
        // A full or stopped lane is answered 503 at once.
        if (!queued)
            respond(m_server.errorAnswer(503));
    }

    void written(const asio::error_code &error)
    {
        if (m_state == State::Closed)
            return;
        m_outHead.clear();
        m_outBody = std::string();
        // While stopping, even a kept-alive connection closes after its answer.
        if (error || m_server.stopping()) {
            close();
        } else if (m_keepAlive) {
            waitForRequest();
        } else {
            linger();
        }
    }

    void linger()
    {
        m_state = State::Lingering;
        asio::error_code ignored;
        // Sending FIN tells the peer the answer is complete while its remaining bytes are still
        // read.
        socket().shutdown(tcp::socket::shutdown_send, ignored);
        arm(kLingerTime);
        drain();
    }

    void drain()
    {
        // Reads the TCP socket beneath any TLS layer: the bytes are only counted and discarded.
        // Closing follows an error, which includes the peer's end of stream, too many bytes, or
        // the linger deadline.
        socket().async_read_some(
            asio::buffer(m_chunk), [self = shared_from_this()](const asio::error_code &error, size_t size) {
                self->m_lingered += size;
                if (error || self->m_lingered > kLingerBytes)
                    self->close();
                else if (self->m_state == State::Lingering)
                    self->drain();
            });
    }

    Server::Impl &m_server;
    tcp::socket m_plain;
    std::unique_ptr<asio::ssl::stream<tcp::socket>> m_tls;
    asio::steady_timer m_deadline;
    unsigned m_generation = 0; // the deadline armed last; an older one that fires late is ignored
    RequestReader m_reader;
    std::array<char, kReadChunk> m_chunk;
    std::string m_outHead;
    std::string m_outBody;
    State m_state = State::Waiting;
    size_t m_served = 0;
    size_t m_lingered = 0;
    bool m_keepAlive = true;
    bool m_headOnly = false;
    bool m_continueSent = false;
    std::string m_remoteAddress;
    std::string m_localAddress;
    int m_remotePort = 0;
    int m_localPort = 0;
};

} // namespace front

Server::Impl::Impl(ServerOptions options, std::vector<Lane> lanes)
    : m_options(std::move(options))
    , m_stopTimer(m_io)
{
    for (Lane &lane : lanes)
        m_lanes.push_back(std::make_unique<WorkerLane>(std::move(lane)));
}

// Binds only the first resolved endpoint; port 0 picks a free port, which is returned. On failure,
// error is set and -1 returned.
int Server::Impl::listen(const std::string &address, int port, std::string &error)
{
    asio::error_code code;
    tcp::resolver resolver(m_io);
    const auto endpoints
        = resolver.resolve(address, std::to_string(port), tcp::resolver::numeric_service, code);
    if (code || endpoints.empty()) {
        error = "cannot resolve " + address + ": " + code.message();
        return -1;
    }
    auto listener = std::make_unique<Listener>(m_io);
    tcp::acceptor &acceptor = listener->acceptor;
    const tcp::endpoint endpoint = endpoints.begin()->endpoint();
    acceptor.open(endpoint.protocol(), code);
    if (!code)
        acceptor.set_option(tcp::acceptor::reuse_address(true), code);
    if (!code)
        acceptor.bind(endpoint, code);
    if (!code)
        acceptor.listen(asio::socket_base::max_listen_connections, code);
    if (code) {
        error = "cannot listen on " + address + ":" + std::to_string(port) + ": " + code.message();
        return -1;
    }
    const int bound = acceptor.local_endpoint(code).port();
    m_listeners.push_back(std::move(listener));
    return bound;
}

// Runs once under the stop mutex; listeners added later are not accepted on.
void Server::Impl::start()
{
    std::lock_guard<std::mutex> lock(m_stopMutex);
    if (m_started)
        return;
    m_started = true;
    for (auto &lane : m_lanes)
        lane->start();
    m_work.emplace(m_io.get_executor());
    for (auto &listener : m_listeners)
        accept(*listener);
    // One thread runs the event loop, and so every Connection and the connection list.
    m_thread = std::thread([this] { m_io.run(); });
}

void Server::Impl::accept(Listener &listener)
{
    listener.acceptor.async_accept([this, &listener](const asio::error_code &error, tcp::socket socket) {
        // Closing the acceptor aborts the pending accept, which ends the chain.
        if (error == asio::error::operation_aborted || m_stopping)
            return;
        if (error) {
            // Out of descriptors or memory: rest instead of spinning on the waiting connection.
            listener.pause.expires_after(kAcceptPause);
            listener.pause.async_wait([this, &listener](const asio::error_code &waited) {
                if (!waited && !m_stopping)
                    accept(listener);
            });
            return;
        }
        admit(std::move(socket));
        // Each accept re-arms itself, so one accept is pending per listener.
        accept(listener);
    });
}

void Server::Impl::admit(tcp::socket socket)
{
    // At the limit one idle connection makes room; with none, the new socket is closed unanswered.
    if (m_connections.size() >= m_options.maxConnections && !evictOne()) {
        asio::error_code ignored;
        socket.close(ignored);
        return;
    }
    auto connection = std::make_shared<Connection>(*this, std::move(socket));
    m_connections.push_back(connection);
    connection->entry = std::prev(m_connections.end());
    connection->start();
}

// The oldest connection that holds no request in work: slow and silent clients go before anyone waiting
// for an answer.
bool Server::Impl::evictOne()
{
    // close erases the entry through forget, but the loop returns at once, so the invalidated
    // iterator is never used.
    for (const auto &connection : m_connections) {
        if (connection->evictable()) {
            connection->close();
            return true;
        }
    }
    return false;
}

// During a stop the last connection to go cancels the grace timer and releases the work guard,
// letting io.run return.
void Server::Impl::forget(const std::list<std::shared_ptr<Connection>>::iterator &entry)
{
    m_connections.erase(entry);
    if (m_stopping && m_connections.empty()) {
        m_stopTimer.cancel();
        m_work.reset();
    }
}

WorkerLane *Server::Impl::laneFor(const Request &request)
{
    // Lanes are tried in the order given; the first accepting lane wins.
    for (auto &lane : m_lanes) {
        if (lane->accepts(request))
            return lane.get();
    }
    return nullptr;
}

Response Server::Impl::run(const WorkerLane &lane, const Request &request) const
{
    // Any exception from the handler becomes a 500 answer.
    try {
        return lane.handler()(request);
    } catch (...) {
        return errorAnswer(500);
    }
}

Response Server::Impl::errorAnswer(int status) const
{
    // A configured errorAnswer replaces the plain-text default for every error status.
    if (m_options.errorAnswer)
        return m_options.errorAnswer(status);
    Response response;
    response.status = status;
    response.contentType = "text/plain";
    response.body = reasonPhrase(status);
    return response;
}

void Server::Impl::beginStop()
{
    m_stopping = true;
    asio::error_code ignored;
    for (auto &listener : m_listeners) {
        listener->acceptor.close(ignored);
        listener->pause.cancel();
    }
    // Collected first, since close erases from the list being walked.
    std::vector<std::shared_ptr<Connection>> idle;
    for (const auto &connection : m_connections) {
        if (connection->evictable())
            idle.push_back(connection);
    }
    for (const auto &connection : idle)
        connection->close();
    // With no connection left, releasing the work guard lets the loop end now.
    if (m_connections.empty()) {
        m_work.reset();
        return;
    }
    // Answers under way get a moment to leave; then everything closes.
    m_stopTimer.expires_after(kStopGrace);
    m_stopTimer.async_wait([this](const asio::error_code &error) {
        if (error)
            return;
        // A copy, because each close erases from m_connections.
        const auto remaining = m_connections;
        for (const auto &connection : remaining)
            connection->close();
        m_work.reset();
    });
}

void Server::Impl::stop()
{
    std::lock_guard<std::mutex> lock(m_stopMutex);
    if (m_thread.joinable()) {
        // beginStop must run on the event loop, which owns the connections; join waits until the
        // loop has run out of work.
        asio::post(m_io, [this] { beginStop(); });
        m_thread.join();
    } else {
        // Never started, or already stopped: no loop runs, so only the acceptors need closing.
        m_stopping = true;
        asio::error_code ignored;
        for (auto &listener : m_listeners)
            listener->acceptor.close(ignored);
    }
    // Lanes stop after the loop has ended; queued jobs are dropped and running ones finish.
    for (auto &lane : m_lanes)
        lane->stop();
    m_connections.clear();
}

Server::Server(ServerOptions options, std::vector<Lane> lanes)
    : m_impl(std::make_unique<Impl>(std::move(options), std::move(lanes)))
{ }

// Stopping here joins every thread before the members go away.
Server::~Server()
{
    stop();
}

void Server::useTls(SSL_CTX *context)
{
    m_impl->useTls(context);
}

int Server::listen(const std::string &address, int port, std::string &error)
{
    return m_impl->listen(address, port, error);
}

void Server::start()
{
    m_impl->start();
}

void Server::stop()
{
    m_impl->stop();
}

} // namespace http
