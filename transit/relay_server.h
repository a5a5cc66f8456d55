#pragma once

#include "transit/relay_session.h"

#include <asio/io_context.hpp>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace transit {

class Binding;
class AcceptorSlot;

// The relay's event loops (one io_context and thread per core) and its listening ports. Each port has one
// acceptor per loop (SO_REUSEPORT), so the kernel spreads connections over the loops without hand-offs.
class RelayServer
{
public:
    using BindingLookup = std::function<std::shared_ptr<Binding>(int port)>;

    RelayServer(RelayConfig &config, int threads, int maxConnections, BindingLookup lookup);
    ~RelayServer();

    void start();
    void stop();

    // Thread-safe; never call from a loop thread.
    bool listen(const std::string &address, int port, std::string &error);
    void unlisten(int port);
    bool isListening(int port) const;

    // Called by an acceptor on its own loop.
    void onAccepted(int port, asio::ip::tcp::socket socket);
    void refuseWaiting(int listenFd);
    RelayConfig &config() { return m_config; }

private:
    void runOn(size_t loop, const std::function<void()> &work);
    // Connections the process's descriptor limit can carry (two sockets each), after the listeners and a
    // margin for the control interface, pipes and the reserve descriptor.
    int descriptorCap() const;

    RelayConfig &m_config;
    const int m_maxConnections;
    const long m_descriptorLimit; // RLIMIT_NOFILE (raised to the hard limit at start), -1 when unlimited
    std::atomic<int> m_listenerCount { 0 };
    BindingLookup m_lookup;
    std::vector<std::unique_ptr<asio::io_context>> m_loops;
    std::vector<std::thread> m_threads;
    mutable std::mutex m_mutex; // guards m_listeners
    std::map<int, std::vector<std::shared_ptr<AcceptorSlot>>> m_listeners;
    bool m_running = false;
    std::mutex m_reserveMutex; // guards m_reserveFd
    int m_reserveFd = -1;
};

} // namespace transit
