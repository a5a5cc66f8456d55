#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

// The agent's transparent listener: the connections nftables redirected to it arrive here; each one's
// original destination (SO_ORIGINAL_DST) is opened through the program port with a SOCKS5 CONNECT, and the
// bytes then move both ways with splice(). The name the domain part learnt for a destination, when it has
// one, is sent instead of the address, so that the name resolves at the line's exit.
class TransparentProxy
{
public:
    // Name for an IPv4 address in network order, or "" to send the address.
    using NameLookup = std::function<std::string(uint32_t)>;

    TransparentProxy(const std::string &programHost, uint16_t programPort, NameLookup lookup = {});
    ~TransparentProxy();
    TransparentProxy(const TransparentProxy &) = delete;
    TransparentProxy &operator=(const TransparentProxy &) = delete;

    // Listens on 127.0.0.1 at a port the system picks. False when it cannot.
    bool start();
    uint16_t port() const { return m_port; }
    // Stops accepting; relays already running finish on their own.
    void stop();

private:
    void acceptLoop();

    std::string m_programHost;
    uint16_t m_programPort;
    NameLookup m_lookup;
    int m_listener = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stopping { false };
    std::thread m_acceptThread;
};
