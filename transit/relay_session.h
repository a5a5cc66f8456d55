#pragma once

#include "transit/relay_pump.h"
#include "transit/socks5.h"

#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace transit {

class Binding;

// What every session of one service shares. Read-only after start apart from the counter.
struct RelayConfig
{
    std::chrono::milliseconds connectTimeout { 10000 };
    std::chrono::milliseconds handshakeTimeout { 10000 };
    std::chrono::milliseconds idleTimeout { 300000 };
    bool splice = true;
    int sparesPerLine = 1;
    std::chrono::milliseconds spareLifetime { 20000 };
    int portHandshakes = 256; // per binding, spares included
    std::atomic<int> connections { 0 }; // sessions, spares included (each holds descriptors)
    std::atomic<int> spares { 0 };
};

// One client connection: the SOCKS5 handshake with the client, the handshake with the line's upstream
// (started at accept time so it overlaps the client's, or taken over from a spare), then the relay in both
// directions (RelayPump). Lives on one io_context thread; kept alive by the handlers that capture it.
class RelaySession final : public std::enable_shared_from_this<RelaySession>, private RelayPumpOwner
{
public:
    RelaySession(asio::ip::tcp::socket client, std::shared_ptr<Binding> binding, RelayConfig &config);
    ~RelaySession();

    void start();
    // Logs in to the binding's upstream and waits in the binding's pool for a client session to take it.
    void startSpare();
    // Thread-safe: closes the session on its own thread.
    void closeFromOutside();

private:
    std::shared_ptr<void> pumpKeepAlive() override { return shared_from_this(); }
    void pumpEnded() override { destroy(); }
    void pumpPaced() override { armTimer(true); }

    enum class State { Handshake, Relaying, Closed };
    enum class Role { Client, PendingSpare, ReadySpare };
    enum class ClientPhase { Greeting, Request, RequestReady };
    enum class UpstreamPhase {
        Idle,
        Adopting,
        Resolving,
        Connecting,
        Greeting,
        Auth,
        Ready,
        Request,
        Failed
    };

    // Handshake bytes; freed once the relay starts.
    struct Handshake
    {
        std::array<uint8_t, 600> client {};
        size_t clientLength = 0;
        std::array<uint8_t, 600> upstream {};
        size_t upstreamLength = 0;
        std::string request; // the client's request, sent upstream unchanged
        std::string clientEarlyData;
        std::string auth;
        std::unique_ptr<asio::ip::tcp::resolver> resolver;
        socks5::Reply upstreamFailure = socks5::Reply::GeneralFailure;
        size_t replySize = 0; // of the upstream's reply at the start of `upstream`; the rest is relayed data
    };

    void armTimer(bool pushLater = false);
    void onTimer();

    void readClient();
    void onClientData();
    void onClientRequest(const socks5::Request &request);
    void failClient(socks5::Reply code);

    void startSpares();
    void becomeReadySpare();
    void adoptSpare(std::shared_ptr<RelaySession> spare);
    int releaseUpstream(asio::ip::tcp &protocol);
    // A spare's socket on its way between loops; closed unless a session takes it.
    struct ReleasedSocket
    {
        int fd = -1;
        asio::ip::tcp protocol = asio::ip::tcp::v4();
        ~ReleasedSocket();
    };
    void onSpareArrived(ReleasedSocket &socket);

    void startUpstream();
    void connectUpstream(std::vector<asio::ip::tcp::endpoint> endpoints);
    void onUpstreamConnected();
    void readUpstreamExact(size_t count, void (RelaySession::*next)());
    void onMethodChoice();
    void onAuthStatus();
    void upstreamReady();
    void upstreamFailed(socks5::Reply code);
    void sendUpstreamRequest();
    void readUpstreamReply();
    void onUpstreamReply(size_t size, uint8_t code);

    void startRelay();
    void logSummary() const;

    // Counts the session in the binding's handshakes; false when the port has too many already.
    bool beginHandshake();
    void endHandshake();
    void destroy();

    asio::ip::tcp::socket m_client;
    const asio::any_io_executor
        m_executor; // of this session's loop; never changes, so any thread may read it
    asio::ip::tcp::socket m_upstream;
    asio::steady_timer m_timer;
    std::shared_ptr<Binding> m_binding;
    RelayConfig &m_config;
    State m_state = State::Handshake;
    Role m_role = Role::Client;
    bool m_upstreamFromSpare = false;
    bool m_countedAsSpare = false;
    bool m_countedOnPort = false; // a client connection counted in its port's traffic
    bool m_inHandshake = false; // counted in the binding's handshakes
    ClientPhase m_clientPhase = ClientPhase::Greeting;
    UpstreamPhase m_upstreamPhase = UpstreamPhase::Idle;
    // Target of a ready spare's one-byte MSG_PEEK receive, which notices the upstream speaking or closing.
    uint8_t m_spareProbe = 0;
    std::unique_ptr<Handshake> m_handshake;
    RelayPump m_pump;
    std::chrono::steady_clock::time_point m_startedAt; // accepted (client sessions only)
    std::chrono::steady_clock::time_point m_clientDeadline;
    std::chrono::steady_clock::time_point m_upstreamDeadline;
    bool m_timerArmed = false;
};

} // namespace transit
