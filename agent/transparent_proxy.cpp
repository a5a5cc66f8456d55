#include "agent/transparent_proxy.h"

#include "transit/port_traffic.h"
#include "transit/relay_pump.h"
#include "transit/socks5.h"

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/write.hpp>

#include <linux/netfilter_ipv4.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <chrono>

namespace {

using asio::ip::tcp;
using Clock = std::chrono::steady_clock;

constexpr std::chrono::seconds kHandshakeTimeout { 10 };
// After a failed accept (descriptors ran out): a pause instead of a busy loop.
constexpr std::chrono::milliseconds kAcceptRetry { 100 };
// The method choice, then the longest reply (a domain of 255 bytes).
constexpr size_t kAnswerMax = 2 + 4 + 1 + 255 + 2;

struct ProxyShared
{
    tcp::endpoint program;
    TransparentProxy::NameLookup lookup;
    transit::PortTraffic traffic;
};

// One diverted connection: the SOCKS5 handshake with the program port, then the relay. Lives on the loop
// and is kept alive by the handlers that capture it; closing its sockets ends every wait.
class DivertedConnection final : public std::enable_shared_from_this<DivertedConnection>,
                                 private transit::RelayPumpOwner
{
public:
    DivertedConnection(tcp::socket client, ProxyShared &shared)
        : m_client(std::move(client))
        , m_upstream(m_client.get_executor())
        , m_timer(m_client.get_executor())
        , m_pump(*this, m_client, m_upstream)
        , m_shared(shared)
    { }

    void start()
    {
        sockaddr_in destination {};
        socklen_t length = sizeof destination;
        asio::error_code error;
        if (::getsockopt(m_client.native_handle(), SOL_IP, SO_ORIGINAL_DST, &destination, &length) != 0) {
            close();
            return;
        }
        m_client.set_option(tcp::no_delay(true), error);
        m_request = connectRequest(destination);
        m_upstream.open(tcp::v4(), error);
        m_upstream.set_option(tcp::no_delay(true), error);
        if (error) {
            close();
            return;
        }
        m_timer.expires_after(kHandshakeTimeout);
        m_timerArmed = true;
        m_timer.async_wait([self = shared_from_this()](const asio::error_code &error) {
            if (!error)
                self->onTimer();
        });
        m_upstream.async_connect(
            m_shared.program, [self = shared_from_this()](const asio::error_code &error) {
                if (!self->m_closed && !error)
                    self->sendRequest();
                else
                    self->close();
            });
    }

private:
    std::shared_ptr<void> pumpKeepAlive() override { return shared_from_this(); }
    void pumpEnded() override { close(); }
    void pumpPaced() override { followTail(); }

    // The greeting (no authentication: the program port takes local programs as they are) and the CONNECT
    // request in one write; the request names the destination's domain when the domain part knows it.
    std::string connectRequest(const sockaddr_in &destination) const
    {
        const std::string name
            = m_shared.lookup ? m_shared.lookup(destination.sin_addr.s_addr) : std::string();
        std::string request = socks5::buildGreeting(false);
        request += { char(socks5::kVersion), char(socks5::kCommandConnect), 0 };
        if (!name.empty() && name.size() <= 255) {
            request += char(socks5::kAtypDomain);
            request += char(name.size());
            request += name;
        } else {
            request += char(socks5::kAtypIpv4);
            request.append(reinterpret_cast<const char *>(&destination.sin_addr), 4);
        }
        request.append(reinterpret_cast<const char *>(&destination.sin_port), 2);
        return request;
    }

    // The program's own bytes wait in its socket until the reply: SOCKS5 allows no data before it.
    void sendRequest()
    {
        asio::async_write(m_upstream, asio::buffer(m_request),
            [self = shared_from_this()](const asio::error_code &error, size_t) {
                if (self->m_closed)
                    return;
                if (error)
                    self->close();
                else
                    self->readAnswer();
            });
    }

    // The answer (method choice and reply) is peeked and then taken exactly, so no byte the destination
    // sent after it is lost to the handshake.
    void readAnswer()
    {
        m_upstream.async_receive(asio::buffer(m_answer.data() + m_answerLength, kAnswerMax - m_answerLength),
            tcp::socket::message_peek,
            [self = shared_from_this()](const asio::error_code &error, size_t count) {
                if (self->m_closed)
                    return;
                if (error || count == 0)
                    self->close();
                else
                    self->onAnswer(count);
            });
    }

    void onAnswer(size_t peeked)
    {
        const size_t have = m_answerLength + peeked;
        uint8_t method = 0;
        size_t replySize = 0;
        uint8_t code = 0;
        socks5::Status status = socks5::parseMethodChoice(m_answer.data(), have, method);
        if (status == socks5::Status::Ok && method != socks5::kMethodNoAuth)
            status = socks5::Status::Bad;
        if (status == socks5::Status::Ok)
            status = socks5::parseReply(m_answer.data() + 2, have - 2, replySize, code);
        // Everything peeked belongs to the answer while it is incomplete; once complete, only its own bytes.
        const size_t take = (status == socks5::Status::Ok ? 2 + replySize : have) - m_answerLength;
        if (status == socks5::Status::Bad || (status == socks5::Status::NeedMore && have == kAnswerMax)
            || ::recv(m_upstream.native_handle(), m_answer.data() + m_answerLength, take, MSG_DONTWAIT)
                != ssize_t(take)) {
            close();
            return;
        }
        m_answerLength += take;
        if (status == socks5::Status::NeedMore)
            readAnswer();
        else if (code != 0)
            close(); // the program sees the destination refuse
        else
            startRelay();
    }

    void startRelay()
    {
        m_relaying = true;
        m_timer.cancel();
        m_timerArmed = false;
        m_pump.start(true, 0, 0, m_shared.traffic);
    }

    // A paced direction's tail deadline: the timer moves only when the deadline comes much earlier or
    // later, so a steady transfer does not re-arm it at every wake-up.
    void followTail()
    {
        const Clock::time_point deadline = m_pump.tailDeadline();
        if (m_closed || deadline == Clock::time_point::max())
            return;
        if (!transit::RelayPump::timerMustMove(m_timerArmed, m_timer.expiry(), deadline, true))
            return;
        m_timerArmed = true;
        m_timer.expires_at(deadline);
        m_timer.async_wait([self = shared_from_this()](const asio::error_code &error) {
            if (!error)
                self->onTimer();
        });
    }

    void onTimer()
    {
        m_timerArmed = false;
        if (m_closed)
            return;
        if (!m_relaying) {
            close(); // the program port did not answer in time
            return;
        }
        m_pump.endPausedBursts(Clock::now());
        followTail();
    }

    void close()
    {
        if (m_closed)
            return;
        m_closed = true;
        asio::error_code ignored;
        m_timer.cancel();
        m_client.close(ignored);
        m_upstream.close(ignored);
        m_pump.stop();
    }

    tcp::socket m_client;
    tcp::socket m_upstream;
    asio::steady_timer m_timer;
    transit::RelayPump m_pump;
    ProxyShared &m_shared;
    std::string m_request;
    std::array<uint8_t, kAnswerMax> m_answer {};
    size_t m_answerLength = 0;
    bool m_relaying = false;
    bool m_timerArmed = false;
    bool m_closed = false;
};

} // namespace

// Declared in this order so that the connections, which the context destroys with its queued handlers, go
// before what they refer to.
struct TransparentProxy::Loop
{
    ProxyShared shared;
    asio::io_context context { 1 };
    tcp::acceptor acceptor { context };
    asio::steady_timer acceptRetry { context };

    void accept()
    {
        acceptor.async_accept([this](const asio::error_code &error, tcp::socket client) {
            if (error == asio::error::operation_aborted || !acceptor.is_open())
                return;
            if (!error) {
                std::make_shared<DivertedConnection>(std::move(client), shared)->start();
                accept();
                return;
            }
            acceptRetry.expires_after(kAcceptRetry);
            acceptRetry.async_wait([this](const asio::error_code &waitError) {
                if (!waitError)
                    accept();
            });
        });
    }
};

TransparentProxy::TransparentProxy(const std::string &programHost, uint16_t programPort, NameLookup lookup)
    : m_programHost(programHost)
    , m_programPort(programPort)
    , m_lookup(std::move(lookup))
{ }

TransparentProxy::~TransparentProxy()
{
    stop();
}

bool TransparentProxy::start()
{
    auto loop = std::make_unique<Loop>();
    asio::error_code error;
    const asio::ip::address programAddress = asio::ip::make_address_v4(m_programHost, error);
    if (error)
        return false;
    loop->shared.program = tcp::endpoint(programAddress, m_programPort);
    loop->shared.lookup = m_lookup;
    const tcp::endpoint listen(asio::ip::address_v4::loopback(), 0);
    loop->acceptor.open(listen.protocol(), error);
    if (!error)
        loop->acceptor.set_option(tcp::acceptor::reuse_address(true), error);
    if (!error)
        loop->acceptor.bind(listen, error);
    if (!error)
        loop->acceptor.listen(512, error);
    if (error)
        return false;
    m_port = loop->acceptor.local_endpoint(error).port();
    if (error)
        return false;
    m_loop = std::move(loop);
    m_loop->accept();
    m_thread = std::thread([loop = m_loop.get()]() { loop->context.run(); });
    return true;
}

void TransparentProxy::stop()
{
    if (!m_loop)
        return;
    m_loop->context.stop();
    if (m_thread.joinable())
        m_thread.join();
    m_loop.reset(); // closes the listener and every connection
}
