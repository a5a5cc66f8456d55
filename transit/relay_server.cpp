/*
 * Accepts connections for a relay on each listened port, with one acceptor per event loop.
 * listen() builds an AcceptorSlot on every loop through runOn(), and those acceptors share the
 * port through SO_REUSEPORT. Each slot keeps one accept outstanding and hands each connection to
 * onAccepted(), which closes it when the connection limit or the descriptor-derived cap is
 * reached, and otherwise starts a RelaySession. m_listeners is guarded by m_mutex. runOn() waits
 * for a loop to run its work, so listen() and unlisten() need start() to have run first.
 */
#include "transit/relay_server.h"

#include "transit/binding.h"
#include "transit/log.h"

#include <asio/executor_work_guard.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>

#include <csignal>
#include <fcntl.h>
#include <future>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace transit {

using asio::ip::tcp;

namespace {

// How long an acceptor rests when the process is out of descriptors or memory, so it does not spin.
constexpr std::chrono::milliseconds kResourcePause { 100 };
// A shorter rest after any other accept error, so a repeating failure does not spin the loop.
constexpr std::chrono::milliseconds kErrorPause { 10 };

// True for errors that mean the process or system ran out of descriptors or buffer memory; these
// also trigger refuseWaiting().
bool isResourceError(const asio::error_code &error)
{
    const int value = error.value();
    return value == EMFILE || value == ENFILE || value == ENOBUFS || value == ENOMEM;
}

// A relay holds two sockets per connection: take the whole hard limit the system grants, and tell what it is.
long raisedDescriptorLimit()
{
    // Caps the request at 1048576, so an unlimited hard limit does not raise the soft limit to
    // infinity.
    constexpr rlim_t kEnough = 1 << 20;
    rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return -1;
    const rlim_t wanted = std::min(limit.rlim_max, kEnough);
    if (limit.rlim_cur < wanted) {
        rlimit raised = limit;
        raised.rlim_cur = wanted;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    // Returns -1 when the limit is unknown or unlimited, and descriptorCap() then uses
    // m_maxConnections alone. For example, soft 1024 and hard 4096 are raised to 4096, and the
    // function returns 4096.
    return limit.rlim_cur == RLIM_INFINITY ? -1 : long(limit.rlim_cur);
}

} // namespace

// Owned through shared_ptr, so every queued accept or pause handler keeps the slot alive; it is
// only touched from its own loop.
class AcceptorSlot : public std::enable_shared_from_this<AcceptorSlot>
{
public:
    AcceptorSlot(asio::io_context &loop, RelayServer &server, int port)
        : m_acceptor(loop)
        , m_pause(loop)
        , m_server(server)
        , m_port(port)
    { }

    tcp::acceptor &acceptor() { return m_acceptor; }

    void accept()
    {
        // The next accept is queued only after this one completes, so each slot has at most one
        // accept outstanding.
        m_acceptor.async_accept(
            [self = shared_from_this()](const asio::error_code &error, tcp::socket socket) {
                // After close(), a completion that was already queued does nothing, and the chain
                // ends here.
                if (self->m_closed)
                    return;
                if (!error) {
                    self->m_server.onAccepted(self->m_port, std::move(socket));
                    self->accept();
                    return;
                }
                if (error == asio::error::operation_aborted)
                    return;
                if (isResourceError(error)) {
                    logRateLimited("accept paused: out of descriptors or memory");
                    self->m_server.refuseWaiting(self->m_acceptor.native_handle());
                }
                // Any error other than an abort rests the slot before it accepts again: 100 ms on
                // resource errors, 10 ms otherwise.
                self->m_pause.expires_after(isResourceError(error) ? kResourcePause : kErrorPause);
                self->m_pause.async_wait([self](const asio::error_code &waitError) {
                    if (!waitError && !self->m_closed)
                        self->accept();
                });
            });
    }

    void close()
    {
        // m_closed is set before closing, so handlers that run afterwards stop the chain;
        // cancelling the timer keeps a resting slot from resuming.
        m_closed = true;
        asio::error_code ignored;
        m_acceptor.close(ignored);
        m_pause.cancel();
    }

private:
    tcp::acceptor m_acceptor;
    asio::steady_timer m_pause;
    RelayServer &m_server;
    const int m_port;
    bool m_closed = false;
};

RelayServer::RelayServer(RelayConfig &config, int threads, int maxConnections, BindingLookup lookup)
    : m_config(config)
    , m_maxConnections(maxConnections)
    , m_descriptorLimit(raisedDescriptorLimit())
    , m_lookup(std::move(lookup))
    , m_reserveFd(::open("/dev/null", O_RDONLY | O_CLOEXEC))
{
    // Zero or a negative count means one loop per hardware thread, with at least one.
    if (threads <= 0)
        threads = int(std::max(1u, std::thread::hardware_concurrency()));
    for (int i = 0; i < threads; ++i)
        m_loops.push_back(std::make_unique<asio::io_context>(1));
}

RelayServer::~RelayServer()
{
    stop();
    if (m_reserveFd >= 0)
        ::close(m_reserveFd);
}

// Out of descriptors: spend the reserve descriptor to accept and close waiting connections, so their
// clients learn at once instead of hanging in the backlog.
void RelayServer::refuseWaiting(int listenFd)
{
    // Refuses at most 64 connections per call, so one pass does not hold m_reserveMutex for long.
    constexpr int kMaxRefusals = 64;
    std::lock_guard<std::mutex> lock(m_reserveMutex);
    // Another thread may have taken the freed number last time; try again now that descriptors may be free.
    if (m_reserveFd < 0)
        m_reserveFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (m_reserveFd < 0)
        return;
    ::close(m_reserveFd);
    for (int i = 0; i < kMaxRefusals; ++i) {
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            break;
        ::close(fd);
    }
    m_reserveFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

void RelayServer::start()
{
    m_running = true;
    for (auto &loop : m_loops) {
        asio::io_context *context = loop.get();
        m_threads.emplace_back([context] {
            // Writes to a peer that has gone must fail with EPIPE, not kill the process.
            sigset_t set;
            sigemptyset(&set);
            sigaddset(&set, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &set, nullptr);
            // The work guard keeps run() from returning while the loop has nothing queued, such as
            // before any listen().
            auto guard = asio::make_work_guard(*context);
            context->run();
        });
    }
}

void RelayServer::stop()
{
    if (!m_running)
        return;
    // The slots are moved out under the lock so they can be closed without holding m_mutex.
    std::map<int, std::vector<std::shared_ptr<AcceptorSlot>>> listeners;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        listeners.swap(m_listeners);
    }
    // The loops are stopped and joined before the slots close, so no handler runs at the same time
    // as close().
    for (auto &loop : m_loops)
        loop->stop();
    for (auto &thread : m_threads)
        thread.join();
    m_threads.clear();
    for (auto &entry : listeners) {
        for (auto &slot : entry.second)
            slot->close();
    }
    m_running = false;
}

void RelayServer::runOn(size_t loop, const std::function<void()> &work)
{
    // Blocks the caller until the loop has run `work`. That is what makes the by-reference capture
    // valid, and it also means runOn must not be called from that loop's own thread.
    std::promise<void> done;
    asio::post(*m_loops[loop], [&] {
        work();
        done.set_value();
    });
    done.get_future().wait();
}

bool RelayServer::listen(const std::string &address, int port, std::string &error)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A port already listened on counts as success, even for a different address.
    if (m_listeners.count(port))
        return true;
    asio::error_code code;
    const tcp::endpoint endpoint(asio::ip::make_address(address, code), uint16_t(port));
    if (code) {
        error = "bad listen address";
        return false;
    }
    // The loops share the port through SO_REUSEPORT, which would also let the port be shared with another
    // process of this user that listens on it with that option (a second transit, say), splitting the
    // connections. So the first acceptor binds without it, which fails while anyone else listens there,
    // and takes it up between bind and listen, where the kernel forms the group the other loops join.
    const auto shareWithOurLoops = [](tcp::acceptor &acceptor, asio::error_code &error) {
        const int on = 1;
        if (::setsockopt(acceptor.native_handle(), SOL_SOCKET, SO_REUSEPORT, &on, sizeof on) != 0)
            error = asio::error_code(errno, asio::system_category());
    };
    // With a single loop, SO_REUSEPORT is never set.
    const bool shared = m_loops.size() > 1;
    std::vector<std::shared_ptr<AcceptorSlot>> slots;
    for (size_t i = 0; i < m_loops.size(); ++i) {
        auto slot = std::make_shared<AcceptorSlot>(*m_loops[i], *this, port);
        runOn(i, [&] {
            tcp::acceptor &acceptor = slot->acceptor();
            acceptor.open(endpoint.protocol(), code);
            if (!code)
                acceptor.set_option(tcp::acceptor::reuse_address(true), code);
            if (!code)
                acceptor.non_blocking(true, code);
            if (!code && shared && i > 0)
                shareWithOurLoops(acceptor, code);
            if (!code)
                acceptor.bind(endpoint, code);
            if (!code && shared && i == 0)
                shareWithOurLoops(acceptor, code);
            if (!code)
                acceptor.listen(asio::socket_base::max_listen_connections, code);
            if (!code)
                slot->accept();
        });
        // On failure, every slot made so far is closed on its own loop, and nothing is recorded
        // for the port.
        if (code) {
            for (size_t j = 0; j < slots.size(); ++j)
                runOn(j, [&] { slots[j]->close(); });
            runOn(i, [&] { slot->close(); });
            error = "port " + std::to_string(port) + ": " + code.message();
            return false;
        }
        slots.push_back(slot);
    }
    // Counts acceptors, one descriptor each, for descriptorCap().
    m_listenerCount += int(slots.size());
    m_listeners.emplace(port, std::move(slots));
    return true;
}

void RelayServer::unlisten(int port)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_listeners.find(port);
    if (it == m_listeners.end())
        return;
    // Slot i was made on loop i, so each slot is closed on its own loop.
    for (size_t i = 0; i < it->second.size(); ++i)
        runOn(i, [&] { it->second[i]->close(); });
    m_listenerCount -= int(it->second.size());
    m_listeners.erase(it);
}

bool RelayServer::isListening(int port) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_listeners.count(port) != 0;
}

int RelayServer::descriptorCap() const
{
    constexpr long kSpareDescriptors = 32;
    if (m_descriptorLimit < 0)
        return m_maxConnections;
    // Each connection uses two descriptors. For example, a limit of 4096 with 4 acceptors gives
    // (4096 - 4 - 32) / 2 = 2030 connections.
    const long cap
        = (m_descriptorLimit - m_listenerCount.load(std::memory_order_relaxed) - kSpareDescriptors) / 2;
    return int(std::max(1L, cap));
}

void RelayServer::onAccepted(int port, tcp::socket socket)
{
    // The effective limit is the smaller of the configured maximum and the descriptor cap.
    const int limit = std::min(m_maxConnections, descriptorCap());
    if (m_config.connections.load(std::memory_order_relaxed) >= limit) {
        logRateLimited("connection refused: connection limit reached");
        asio::error_code ignored;
        socket.close(ignored);
        return;
    }
    auto session = std::make_shared<RelaySession>(std::move(socket), m_lookup(port), m_config);
    session->start();
}

} // namespace transit
