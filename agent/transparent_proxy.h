#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

// The agent's transparent listener: the connections nftables redirected to it arrive here; each one's
// original destination (SO_ORIGINAL_DST) is opened through the program port with a SOCKS5 CONNECT, and the
// bytes then move both ways with the transit's relay pump. The name the domain part learnt for a
// destination, when it has one, is sent instead of the address, so that the name resolves at the line's exit.
// All connections share one event loop on a thread of the proxy's own.
class TransparentProxy
{
public:
    // Name for an IPv4 address in network order, or "" to send the address. Called on the loop's thread.
    using NameLookup = std::function<std::string(uint32_t)>;

    TransparentProxy(const std::string &programHost, uint16_t programPort, NameLookup lookup = {});
    ~TransparentProxy();
    TransparentProxy(const TransparentProxy &) = delete;
    TransparentProxy &operator=(const TransparentProxy &) = delete;

    // Listens on 127.0.0.1 at a port the system picks. False when it cannot.
    bool start();
    uint16_t port() const { return m_port; }
    // Stops accepting and ends the loop; connections still open are closed.
    void stop();

private:
    struct Loop;

    std::string m_programHost;
    uint16_t m_programPort;
    NameLookup m_lookup;
    std::unique_ptr<Loop> m_loop;
    uint16_t m_port = 0;
    std::thread m_thread;
};
