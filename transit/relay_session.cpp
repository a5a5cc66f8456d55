/*
 * Runs one relayed connection as a SOCKS5 proxy in front of the binding's upstream proxy, or a
 * spare that logs in to that upstream ahead of time. The client side reads and answers the
 * greeting, then buffers the request. At the same time the upstream side resolves (or reuses
 * cached endpoints), connects, greets and authenticates, or takes over a ready spare's socket.
 * Whichever side finishes second sends the client's request upstream; the upstream's reply and any
 * early bytes are passed on before RelayPump takes over. Every handler holds a shared_ptr to the
 * session and first checks m_state and the phase it expects, so late completions are dropped. One
 * timer enforces all deadlines, and destroy undoes every counter exactly once.
 */
#include "transit/relay_session.h"

#include "transit/binding.h"
#include "transit/log.h"

#include <asio/connect.hpp>
#include <asio/post.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace transit {

namespace {

using Clock = std::chrono::steady_clock;
using asio::ip::tcp;

// Deadline value meaning "no limit"; armTimer leaves the timer unarmed when the earliest deadline
// equals it.
constexpr Clock::time_point kNever = Clock::time_point::max();
// Sent to the client after its greeting: the first when it offers no-auth, the second otherwise,
// after which the session ends.
const uint8_t kNoAuthChoice[] = { socks5::kVersion, socks5::kMethodNoAuth };
const uint8_t kNoMethodChoice[] = { socks5::kVersion, socks5::kMethodNone };
// Sent upstream once connected: the longer one when the binding has a user, so the upstream may
// choose user/password.
const uint8_t kGreetingWithAuth[] = { socks5::kVersion, 2, socks5::kMethodNoAuth, socks5::kMethodUserPass };
const uint8_t kGreetingNoAuth[] = { socks5::kVersion, 1, socks5::kMethodNoAuth };

} // namespace

// All I/O objects share the client socket's executor, so every handler of this session runs on one
// loop. The connection count taken here is given back only in destroy.
RelaySession::RelaySession(tcp::socket client, std::shared_ptr<Binding> binding, RelayConfig &config)
    : m_client(std::move(client))
    , m_executor(m_client.get_executor())
    , m_upstream(m_client.get_executor())
    , m_timer(m_client.get_executor())
    , m_binding(std::move(binding))
    , m_config(config)
    , m_handshake(std::make_unique<Handshake>())
    , m_pump(*this, m_client, m_upstream)
    , m_clientDeadline(kNever)
    , m_upstreamDeadline(kNever)
{
    m_config.connections.fetch_add(1, std::memory_order_relaxed);
}

RelaySession::ReleasedSocket::~ReleasedSocket()
{
    // Still set only when no session took the descriptor (onSpareArrived clears it), so an
    // unadopted spare socket is closed here.
    if (fd >= 0)
        ::close(fd);
}

RelaySession::~RelaySession()
{
    // A no-op when destroy already ran, so counters are not decremented twice.
    destroy();
}

void RelaySession::start()
{
    asio::error_code ignored;
    m_client.set_option(tcp::no_delay(true), ignored);
    m_startedAt = Clock::now();
    m_clientDeadline = m_startedAt + m_config.handshakeTimeout;
    // When attach refuses, the session keeps only its client handshake and answers the request
    // with NotAllowed (see onClientRequest).
    if (m_binding && !m_binding->attach(this, weak_from_this()))
        m_binding.reset();
    if (m_binding) {
        m_binding->traffic()->connections.fetch_add(1, std::memory_order_relaxed);
        m_countedOnPort = true;
    }
    // Too many handshakes on the port: the upstream side is marked failed now, and the client gets
    // GeneralFailure once its request is in.
    if (m_binding && !beginHandshake()) {
        upstreamFailed(socks5::Reply::GeneralFailure); // the client learns it once it has sent its request
    } else if (m_binding) {
        // A ready spare skips resolve, connect and login; without one the upstream handshake
        // starts now, in parallel with the client's.
        if (auto spare = m_binding->takeSpare())
            adoptSpare(std::move(spare));
        else
            startUpstream();
    }
    // Arms the handshake deadline set above before the first read.
    armTimer();
    readClient();
}

// Tops up the binding's spares on this loop: the next client connection then finds its upstream logged in.
void RelaySession::startSpares()
{
    // reserveSpares says how many spares to create. Each one is a session of its own with an
    // unconnected socket on this loop, sharing the binding.
    const int count = m_binding->reserveSpares(m_config.sparesPerLine);
    for (int i = 0; i < count; ++i) {
        auto spare = std::make_shared<RelaySession>(tcp::socket(m_executor), m_binding, m_config);
        spare->startSpare();
    }
}

void RelaySession::startSpare()
{
    m_role = Role::PendingSpare;
    m_countedAsSpare = true;
    m_config.spares.fetch_add(1, std::memory_order_relaxed);
    // When the handshake slot is refused, destroy runs with role PendingSpare and so reports
    // spareFailed.
    if (!beginHandshake()) {
        destroy();
        return;
    }
    startUpstream();
    armTimer();
}

// A logged-in spare waits in the binding's pool for at most the spare lifetime (an upstream may drop idle
// connections). The upstream has nothing to say before a request: data or a close from it ends the spare.
void RelaySession::becomeReadySpare()
{
    m_upstreamDeadline = Clock::now() + m_config.spareLifetime;
    if (!m_binding->offerSpare(shared_from_this())) {
        // This also keeps destroy from calling spareFailed or dropSpare for a spare the pool never
        // took.
        m_role = Role::Client; // counted as neither pending nor ready any more
        destroy();
        return;
    }
    m_role = Role::ReadySpare;
    armTimer();
    // Any completion other than a cancel means the upstream sent data, closed or failed.
    // releaseUpstream sets the role to Client first, so a cancel-free completion after adoption no
    // longer ends the session.
    m_upstream.async_receive(asio::buffer(&m_spareProbe, 1), tcp::socket::message_peek,
        [self = shared_from_this()](const asio::error_code &error, size_t) {
            if (error != asio::error::operation_aborted && self->m_role == Role::ReadySpare)
                self->destroy();
        });
}

// The spare may live on another loop: its socket is released there and arrives here by post.
void RelaySession::adoptSpare(std::shared_ptr<RelaySession> spare)
{
    // The connect timeout also bounds the wait for a spare's socket to arrive from another loop.
    m_upstreamPhase = UpstreamPhase::Adopting;
    m_upstreamDeadline = Clock::now() + m_config.connectTimeout;
    // Same loop: release and adopt run synchronously, with no posts.
    if (spare->m_executor == m_executor) {
        ReleasedSocket socket;
        socket.fd = spare->releaseUpstream(socket.protocol);
        onSpareArrived(socket);
        return;
    }
    // The socket travels in a shared_ptr: if the taker is closed or has moved on when it arrives,
    // the ReleasedSocket destructor closes the descriptor.
    asio::post(spare->m_executor, [spare, taker = shared_from_this()] {
        auto socket = std::make_shared<ReleasedSocket>();
        socket->fd = spare->releaseUpstream(socket->protocol);
        asio::post(taker->m_executor, [taker, socket] { taker->onSpareArrived(*socket); });
    });
}

// On the spare's own loop: gives up the logged-in socket (-1 when the spare has ended meanwhile).
int RelaySession::releaseUpstream(tcp &protocol)
{
    // -1 when the spare ended meanwhile (timer, probe or destroy) or was never ready; the taker
    // then connects afresh.
    if (m_state == State::Closed || m_role != Role::ReadySpare)
        return -1;
    m_role = Role::Client; // already out of the pool
    asio::error_code error;
    const tcp::endpoint local = m_upstream.local_endpoint(error);
    int fd = -1;
    if (!error) {
        // Recorded so assign recreates the socket with the same address family.
        protocol = local.protocol();
        fd = m_upstream.release(error); // also cancels the watch on it
    }
    // The upstream socket no longer owns the descriptor, so destroy's close leaves it open; the
    // spare counters are given back here.
    destroy();
    return error ? -1 : fd;
}

void RelaySession::onSpareArrived(ReleasedSocket &socket)
{
    // The taker closed or gave up meanwhile (for example its deadline set the phase to Failed).
    // Returning leaves fd set, so the caller's ReleasedSocket closes it.
    if (m_state == State::Closed || m_upstreamPhase != UpstreamPhase::Adopting)
        return;
    // A spare the upstream closed a moment ago may not have noticed yet.
    char byte;
    asio::error_code error;
    // A non-blocking peek that fails with EAGAIN means no data and no close yet. A return of 0
    // (EOF), pending bytes or any other error means the spare is not used.
    const bool alive
        = socket.fd >= 0 && ::recv(socket.fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) < 0 && errno == EAGAIN;
    if (alive)
        m_upstream.assign(socket.protocol, socket.fd, error);
    if (!alive || error) {
        // Fresh connection instead; startUpstream sets its own connect deadline.
        startUpstream();
        return;
    }
    socket.fd = -1; // the session's socket owns it now
    // Lets upstreamFailed retry once with a fresh connection if the spare turns out dead at the
    // request.
    m_upstreamFromSpare = true;
    upstreamReady();
}

void RelaySession::closeFromOutside()
{
    // Posting moves the close onto the session's loop; destroy's Closed check makes repeated calls
    // harmless.
    asio::post(m_client.get_executor(), [self = shared_from_this()] { self->destroy(); });
}

// One timer per session, aimed at the earliest deadline of the current phase.
// Deadlines mostly move later, so the timer is only re-armed when one moves earlier; a timer that fires
// early just looks again (this keeps timer system calls off the handshake's path).
void RelaySession::armTimer(bool pushLater)
{
    if (m_state == State::Closed)
        return;
    // While relaying, the earlier of the idle deadline and the pump's tail deadline applies;
    // during the handshake, the earlier of the client and upstream deadlines.
    const Clock::time_point deadline = m_state == State::Relaying
        ? std::min(m_pump.lastActivity() + m_config.idleTimeout, m_pump.tailDeadline())
        : std::min(m_clientDeadline, m_upstreamDeadline);
    if (deadline == kNever)
        return;
    // A paced transfer moves its tail deadline at every wake-up: the timer follows (one cheap call) rather
    // than firing in the middle of the flow to look again (a whole wake-up).
    if (!RelayPump::timerMustMove(m_timerArmed, m_timer.expiry(), deadline, pushLater))
        return;
    m_timerArmed = true;
    m_timer.expires_at(deadline);
    // Cancellation completes with an error and is ignored. The captured shared_ptr keeps the
    // session alive until the wait ends.
    m_timer.async_wait([self = shared_from_this()](const asio::error_code &error) {
        if (!error)
            self->onTimer();
    });
}

void RelaySession::onTimer()
{
    // Cleared first so any armTimer call below really arms the timer again.
    m_timerArmed = false;
    if (m_state == State::Closed)
        return;
    const Clock::time_point now = Clock::now();
    if (m_state == State::Relaying) {
        // Runs before the idle check, so paused bursts are ended even when the session survives.
        m_pump.endPausedBursts(now);
        // The timer may have fired for the tail deadline or early; without idle time reached it is
        // simply aimed again.
        if (now - m_pump.lastActivity() >= m_config.idleTimeout)
            destroy();
        else
            armTimer();
        return;
    }
    // Upstream first: with the client's request in, upstreamFailed answers TtlExpired and moves
    // the client deadline. A spare is destroyed inside, hence the Closed check.
    if (now >= m_upstreamDeadline) {
        upstreamFailed(socks5::Reply::TtlExpired);
        if (m_state == State::Closed)
            return;
    }
    // Covers the client handshake and failClient's write window: with handshakeTimeout 10000 ms, a
    // client that never reads its error reply is dropped 10 s later.
    if (now >= m_clientDeadline) {
        destroy();
        return;
    }
    armTimer();
}

void RelaySession::readClient()
{
    Handshake &hs = *m_handshake;
    // 600 bytes buffered without a complete message: the client is dropped rather than read
    // further.
    if (hs.clientLength == hs.client.size()) {
        destroy();
        return;
    }
    // Appends after the bytes already buffered; parsing always starts at the buffer's front.
    m_client.async_read_some(
        asio::buffer(hs.client.data() + hs.clientLength, hs.client.size() - hs.clientLength),
        [self = shared_from_this()](const asio::error_code &error, size_t count) {
            if (self->m_state == State::Closed)
                return;
            if (error) {
                self->destroy();
                return;
            }
            self->m_handshake->clientLength += count;
            self->onClientData();
        });
}

void RelaySession::onClientData()
{
    Handshake &hs = *m_handshake;
    if (m_clientPhase == ClientPhase::Greeting) {
        socks5::Greeting greeting;
        const socks5::Status status = socks5::parseGreeting(hs.client.data(), hs.clientLength, greeting);
        if (status == socks5::Status::NeedMore) {
            readClient();
            return;
        }
        if (status == socks5::Status::Bad) {
            destroy();
            return;
        }
        // Keeps any bytes the client sent after the greeting at the buffer's front. Example: a
        // 3-byte greeting and a 10-byte request in one read give clientLength 13, then 10 after
        // the move.
        hs.clientLength -= greeting.size;
        std::memmove(hs.client.data(), hs.client.data() + greeting.size, hs.clientLength);
        const bool accepted = greeting.offersNoAuth;
        // Set before the write so that its handler parses the request from bytes already buffered,
        // or reads more when parseRequest reports NeedMore.
        m_clientPhase = ClientPhase::Request;
        asio::async_write(m_client, asio::buffer(accepted ? kNoAuthChoice : kNoMethodChoice),
            [self = shared_from_this(), accepted](const asio::error_code &error, size_t) {
                if (self->m_state == State::Closed)
                    return;
                // A refused greeting ends the session only after the refusal has been written.
                if (error || !accepted)
                    self->destroy();
                else
                    self->onClientData();
            });
        return;
    }
    socks5::Request request;
    const socks5::Status status = socks5::parseRequest(hs.client.data(), hs.clientLength, request);
    if (status == socks5::Status::NeedMore)
        readClient();
    else if (status == socks5::Status::Bad)
        failClient(request.error);
    else
        onClientRequest(request);
}

void RelaySession::onClientRequest(const socks5::Request &request)
{
    Handshake &hs = *m_handshake;
    // Only the request bytes are forwarded as the request; anything after them is early data, sent
    // upstream after the upstream's reply.
    const char *bytes = reinterpret_cast<const char *>(hs.client.data());
    hs.request.assign(bytes, request.size);
    hs.clientEarlyData.assign(bytes + request.size, hs.clientLength - request.size);
    hs.clientLength = 0;
    m_clientPhase = ClientPhase::RequestReady;
    // From here only the upstream deadline governs the handshake.
    m_clientDeadline = kNever;
    if (!m_binding) {
        failClient(socks5::Reply::NotAllowed);
        return;
    }
    // Join point with upstreamReady and upstreamFailed: whichever side finishes second sends the
    // request or the stored failure.
    if (m_upstreamPhase == UpstreamPhase::Ready)
        sendUpstreamRequest();
    else if (m_upstreamPhase == UpstreamPhase::Failed)
        failClient(hs.upstreamFailure);
    else
        armTimer();
}

// Sends the final reply of a failed handshake, then ends the session.
void RelaySession::failClient(socks5::Reply code)
{
    // Held by the handler so the buffer outlives the asynchronous write.
    auto reply = std::make_shared<std::string>(socks5::buildReply(code));
    // The client gets handshakeTimeout to take the reply. The upstream deadline is cleared so the
    // timer does not report a failure again.
    m_clientDeadline = Clock::now() + m_config.handshakeTimeout;
    m_upstreamDeadline = kNever;
    armTimer();
    asio::async_write(
        m_client, asio::buffer(*reply), [self = shared_from_this(), reply](const asio::error_code &, size_t) {
            // The write's result is ignored: the session shuts down sending and ends either way.
            asio::error_code ignored;
            self->m_client.shutdown(tcp::socket::shutdown_send, ignored);
            self->destroy();
        });
}

void RelaySession::startUpstream()
{
    // One deadline covers both resolving and connecting.
    m_upstreamDeadline = Clock::now() + m_config.connectTimeout;
    // Cached endpoints skip name resolution for later sessions of the binding.
    auto endpoints = m_binding->cachedEndpoints();
    if (!endpoints.empty()) {
        connectUpstream(std::move(endpoints));
        return;
    }
    m_upstreamPhase = UpstreamPhase::Resolving;
    Handshake &hs = *m_handshake;
    // Kept in the handshake so upstreamFailed and destroy can cancel it.
    hs.resolver = std::make_unique<tcp::resolver>(m_client.get_executor());
    hs.resolver->async_resolve(m_binding->line().upstreamHost, std::to_string(m_binding->line().upstreamPort),
        [self = shared_from_this()](const asio::error_code &error, tcp::resolver::results_type results) {
            // Drops results that arrive after a timeout or failure changed the phase.
            if (self->m_state == State::Closed || self->m_upstreamPhase != UpstreamPhase::Resolving)
                return;
            if (error || results.empty()) {
                self->upstreamFailed(socks5::Reply::GeneralFailure);
                return;
            }
            std::vector<tcp::endpoint> endpoints;
            for (const auto &entry : results)
                endpoints.push_back(entry.endpoint());
            self->m_binding->storeEndpoints(endpoints);
            self->connectUpstream(std::move(endpoints));
        });
}

void RelaySession::connectUpstream(std::vector<tcp::endpoint> endpoints)
{
    m_upstreamPhase = UpstreamPhase::Connecting;
    asio::async_connect(m_upstream, endpoints,
        [self = shared_from_this()](const asio::error_code &error, const tcp::endpoint &) {
            if (self->m_state == State::Closed || self->m_upstreamPhase != UpstreamPhase::Connecting)
                return;
            if (error) {
                // A failed connect clears the cache, so the next session resolves again.
                self->m_binding->forgetEndpoints();
                self->upstreamFailed(socks5::Reply::GeneralFailure);
                return;
            }
            self->onUpstreamConnected();
        });
}

void RelaySession::onUpstreamConnected()
{
    asio::error_code ignored;
    m_upstream.set_option(tcp::no_delay(true), ignored);
    m_upstreamPhase = UpstreamPhase::Greeting;
    // Each upstream step gets a fresh handshakeTimeout from the time it starts.
    m_upstreamDeadline = Clock::now() + m_config.handshakeTimeout;
    armTimer();
    const bool withAuth = !m_binding->user().empty();
    asio::async_write(m_upstream, withAuth ? asio::buffer(kGreetingWithAuth) : asio::buffer(kGreetingNoAuth),
        [self = shared_from_this()](const asio::error_code &error, size_t) {
            if (self->m_state == State::Closed || self->m_upstreamPhase != UpstreamPhase::Greeting)
                return;
            if (error)
                self->upstreamFailed(socks5::Reply::GeneralFailure);
            else
                self->readUpstreamExact(2, &RelaySession::onMethodChoice);
        });
}

void RelaySession::readUpstreamExact(size_t count, void (RelaySession::*next)())
{
    // The phase is captured at the call, so a read that completes after the phase moved on is
    // ignored.
    const UpstreamPhase phase = m_upstreamPhase;
    asio::async_read(m_upstream, asio::buffer(m_handshake->upstream.data(), count),
        [self = shared_from_this(), next, phase](const asio::error_code &error, size_t count) {
            if (self->m_state == State::Closed || self->m_upstreamPhase != phase)
                return;
            if (error) {
                self->upstreamFailed(socks5::Reply::GeneralFailure);
                return;
            }
            self->m_handshake->upstreamLength = count;
            ((*self).*next)();
        });
}

void RelaySession::onMethodChoice()
{
    Handshake &hs = *m_handshake;
    uint8_t method = 0;
    if (socks5::parseMethodChoice(hs.upstream.data(), hs.upstreamLength, method) != socks5::Status::Ok) {
        upstreamFailed(socks5::Reply::GeneralFailure);
        return;
    }
    // Accepted even when user/password was offered.
    if (method == socks5::kMethodNoAuth) {
        upstreamReady();
        return;
    }
    // User/password is accepted only when it was offered, that is when the binding has a user.
    if (method != socks5::kMethodUserPass || m_binding->user().empty()) {
        upstreamFailed(socks5::Reply::NotAllowed);
        return;
    }
    hs.auth = socks5::buildAuth(m_binding->user(), m_binding->password());
    // buildAuth returning nothing ends the line's attempt with NotAllowed, without sending
    // anything.
    if (hs.auth.empty()) {
        upstreamFailed(socks5::Reply::NotAllowed);
        return;
    }
    m_upstreamPhase = UpstreamPhase::Auth;
    asio::async_write(m_upstream, asio::buffer(hs.auth),
        [self = shared_from_this()](const asio::error_code &error, size_t) {
            if (self->m_state == State::Closed || self->m_upstreamPhase != UpstreamPhase::Auth)
                return;
            std::string &auth = self->m_handshake->auth;
            // The credentials are wiped once written, before the result is checked.
            std::fill(auth.begin(), auth.end(), '\0');
            auth.clear();
            if (error)
                self->upstreamFailed(socks5::Reply::GeneralFailure);
            else
                self->readUpstreamExact(2, &RelaySession::onAuthStatus);
        });
}

void RelaySession::onAuthStatus()
{
    const Handshake &hs = *m_handshake;
    bool accepted = false;
    if (socks5::parseAuthStatus(hs.upstream.data(), hs.upstreamLength, accepted) != socks5::Status::Ok)
        upstreamFailed(socks5::Reply::GeneralFailure);
    else if (!accepted)
        upstreamFailed(socks5::Reply::NotAllowed);
    else
        upstreamReady();
}

void RelaySession::upstreamReady()
{
    m_upstreamPhase = UpstreamPhase::Ready;
    m_upstreamDeadline = kNever;
    // A spare has no client yet: it goes to the pool instead of sending a request.
    if (m_role == Role::PendingSpare) {
        becomeReadySpare();
        return;
    }
    // The client's request is already in: send it; otherwise wait, with the timer aimed at the
    // remaining deadlines.
    if (m_clientPhase == ClientPhase::RequestReady)
        sendUpstreamRequest();
    else
        armTimer();
}

void RelaySession::upstreamFailed(socks5::Reply code)
{
    // Only the first failure counts; later callbacks and the timer can't send a second reply.
    if (m_upstreamPhase == UpstreamPhase::Failed)
        return;
    // Spares have no client to answer; they just end.
    if (m_role != Role::Client) {
        destroy();
        return;
    }
    // Retried only for a spare-born upstream that broke during the request with a transport or
    // parse error, not for a verdict code. The flag is cleared, so this happens at most once.
    if (m_upstreamFromSpare && m_upstreamPhase == UpstreamPhase::Request
        && code == socks5::Reply::GeneralFailure) {
        // The spare went stale after all: a fresh connection gets the line's real answer.
        m_upstreamFromSpare = false;
        asio::error_code ignored;
        m_upstream.close(ignored);
        startUpstream();
        return;
    }
    m_upstreamPhase = UpstreamPhase::Failed;
    m_handshake->upstreamFailure = code;
    m_upstreamDeadline = kNever;
    asio::error_code ignored;
    m_upstream.close(ignored);
    if (m_handshake->resolver)
        m_handshake->resolver->cancel();
    // With no request yet, the code is kept in upstreamFailure and sent when the request arrives.
    if (m_clientPhase == ClientPhase::RequestReady)
        failClient(code);
    else
        armTimer();
}

void RelaySession::sendUpstreamRequest()
{
    // Phase Request also tells upstreamFailed that a dead spare may be replaced.
    m_upstreamPhase = UpstreamPhase::Request;
    m_upstreamDeadline = Clock::now() + m_config.handshakeTimeout;
    armTimer();
    asio::async_write(m_upstream, asio::buffer(m_handshake->request),
        [self = shared_from_this()](const asio::error_code &error, size_t) {
            if (self->m_state == State::Closed || self->m_upstreamPhase != UpstreamPhase::Request)
                return;
            if (error) {
                self->upstreamFailed(socks5::Reply::GeneralFailure);
                return;
            }
            // The reply is read from the buffer's front, so parseReply sees it at offset 0.
            self->m_handshake->upstreamLength = 0;
            self->readUpstreamReply();
        });
    // Topped up here, while the request is on its way, so the work stays off the client's path.
    startSpares();
}

void RelaySession::readUpstreamReply()
{
    Handshake &hs = *m_handshake;
    // Fills the rest of the 600-byte buffer; partial replies accumulate across reads.
    m_upstream.async_read_some(
        asio::buffer(hs.upstream.data() + hs.upstreamLength, hs.upstream.size() - hs.upstreamLength),
        [self = shared_from_this()](const asio::error_code &error, size_t count) {
            if (self->m_state == State::Closed || self->m_upstreamPhase != UpstreamPhase::Request)
                return;
            if (error) {
                self->upstreamFailed(socks5::Reply::GeneralFailure);
                return;
            }
            Handshake &hs = *self->m_handshake;
            hs.upstreamLength += count;
            size_t size = 0;
            uint8_t code = 0;
            const socks5::Status status
                = socks5::parseReply(hs.upstream.data(), hs.upstreamLength, size, code);
            if (status == socks5::Status::Ok)
                self->onUpstreamReply(size, code);
            else if (status == socks5::Status::Bad || hs.upstreamLength == hs.upstream.size())
                self->upstreamFailed(socks5::Reply::GeneralFailure);
            else
                self->readUpstreamReply();
        });
}

void RelaySession::onUpstreamReply(size_t size, uint8_t code)
{
    Handshake &hs = *m_handshake;
    m_upstreamFromSpare = false; // it answered, so it was alive
    // Any nonzero reply code ends the handshake through upstreamFailed.
    if (code != 0) {
        // The upstream's own verdict on the target reaches the client unchanged.
        upstreamFailed(socks5::Reply(code));
        return;
    }
    m_upstreamPhase = UpstreamPhase::Ready;
    m_upstreamDeadline = kNever;
    // Saved so startRelay can tell reply bytes from relayed data.
    hs.replySize = size;
    // The reply and anything the upstream sent after it go to the client in one write.
    auto sendReply = [self = shared_from_this()] {
        Handshake &hs = *self->m_handshake;
        asio::async_write(self->m_client, asio::buffer(hs.upstream.data(), hs.upstreamLength),
            [self](const asio::error_code &error, size_t) {
                if (self->m_state == State::Closed)
                    return;
                if (error)
                    self->destroy();
                else
                    self->startRelay();
            });
    };
    // Without early data the reply goes to the client at once.
    if (hs.clientEarlyData.empty()) {
        sendReply();
        return;
    }
    // Early data is written upstream first, so the client only hears the success reply after its
    // pipelined bytes have left.
    asio::async_write(m_upstream, asio::buffer(hs.clientEarlyData),
        [self = shared_from_this(), sendReply](const asio::error_code &error, size_t) {
            if (self->m_state == State::Closed)
                return;
            if (error)
                self->destroy();
            else
                sendReply();
        });
}

void RelaySession::startRelay()
{
    // Bytes the handshake passed on beyond the SOCKS5 messages were relayed too.
    const uint64_t earlyUp = m_handshake->clientEarlyData.size();
    // Bytes beyond the reply in the upstream buffer: with a 10-byte reply and upstreamLength 25,
    // 15 bytes were already sent down.
    const uint64_t earlyDown = m_handshake->upstreamLength - m_handshake->replySize;
    m_state = State::Relaying;
    // Frees the port's handshake slot. Both early counts are read before the buffers are freed by
    // the reset below.
    endHandshake();
    m_handshake.reset();
    // The early counts are added to the pump's totals and the port's traffic.
    m_pump.start(m_config.splice, earlyUp, earlyDown, *m_binding->traffic());
    armTimer();
}

// What a relay moved and for how long, for support: "up" is what the client sent, "down" what it received.
void RelaySession::logSummary() const
{
    asio::error_code error;
    const tcp::endpoint local = m_client.local_endpoint(error);
    // Only relaying sessions are logged (see destroy), and those all went through start, so
    // m_startedAt is set.
    const auto lasted = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_startedAt);
    logDebug("session on port " + std::to_string(local.port()) + " ended after "
        + std::to_string(lasted.count()) + " ms: " + std::to_string(m_pump.bytesUp()) + " bytes up, "
        + std::to_string(m_pump.bytesDown()) + " bytes down");
}

bool RelaySession::beginHandshake()
{
    // Remembers whether a slot was taken, so endHandshake releases only a slot this session holds.
    m_inHandshake = m_binding->tryBeginHandshake(m_config.portHandshakes);
    if (!m_inHandshake)
        logRateLimited("connection refused: too many handshakes on one port (does its line lead back here?)");
    return m_inHandshake;
}

void RelaySession::endHandshake()
{
    if (m_inHandshake)
        m_binding->endHandshake();
    // Cleared so a later call (destroy after startRelay) does not release the slot twice.
    m_inHandshake = false;
}

void RelaySession::destroy()
{
    // Idempotent: handlers, the timer, the pump and closeFromOutside may all reach this.
    if (m_state == State::Closed)
        return;
    if (debugLogging() && m_state == State::Relaying)
        logSummary();
    // Set before the closes below, so handlers completing with cancellation errors see Closed and
    // return.
    m_state = State::Closed;
    // Gives back the constructor's count; the spare and port counts are given back only when their
    // flags were set.
    m_config.connections.fetch_sub(1, std::memory_order_relaxed);
    endHandshake();
    if (m_countedAsSpare)
        m_config.spares.fetch_sub(1, std::memory_order_relaxed);
    if (m_countedOnPort)
        m_binding->traffic()->connections.fetch_sub(1, std::memory_order_relaxed);
    asio::error_code ignored;
    // Cancelling and closing completes pending operations; their handlers drop their shared_ptrs,
    // and the last one frees the session.
    m_timer.cancel();
    m_client.close(ignored);
    m_upstream.close(ignored);
    if (m_handshake && m_handshake->resolver)
        m_handshake->resolver->cancel();
    m_pump.stop();
    if (m_binding)
        m_binding->detach(this);
    // A spare still logging in reports failure; a ready spare is removed from the pool.
    if (m_role == Role::PendingSpare)
        m_binding->spareFailed();
    else if (m_role == Role::ReadySpare)
        m_binding->dropSpare(this);
}

} // namespace transit
