#pragma once

#include "transit/line.h"
#include "transit/port_traffic.h"

#include <asio/ip/tcp.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace transit {

class RelaySession;

// A line as bound to one port at one moment. Sessions started on the port keep their binding alive; a
// re-bind makes a new Binding for new connections, a release closes every session attached to this one.
class Binding
{
public:
    Binding(Line line, std::string user, std::string password, std::shared_ptr<PortTraffic> traffic);

    const Line &line() const { return m_line; }
    const std::string &user() const { return m_user; }
    const std::string &password() const { return m_password; }
    // The port's counters, shared with the bindings before and after this one on the same port.
    const std::shared_ptr<PortTraffic> &traffic() const { return m_traffic; }

    // False once released: the session must close at once.
    bool attach(RelaySession *key, std::weak_ptr<RelaySession> session);
    void detach(RelaySession *key);
    void release();
    bool isReleased() const;
    size_t sessionCount() const;

    // Spare upstream connections, logged in to the line ahead of need so a new client connection skips the
    // connect and login round trips. reserveSpares says how many the caller should start now (they are
    // pending until offered or failed); offerSpare refuses when the binding is released or the pool is full
    // (the caller closes the spare).
    int reserveSpares(int target);
    bool offerSpare(std::shared_ptr<RelaySession> spare);
    void spareFailed();
    std::shared_ptr<RelaySession> takeSpare();
    void dropSpare(RelaySession *spare);
    // Closes the ready spares, e.g. when the port moves to another line.
    void closeSpares();

    // Sessions of this binding in their handshake. tryBeginHandshake refuses once `limit` are.
    bool tryBeginHandshake(int limit);
    void endHandshake();

    // Resolved upstream addresses, kept for a short time so sessions do not resolve a name each time.
    std::vector<asio::ip::tcp::endpoint> cachedEndpoints() const;
    void storeEndpoints(std::vector<asio::ip::tcp::endpoint> endpoints);
    void forgetEndpoints();

private:
    const Line m_line;
    const std::string m_user;
    const std::string m_password;
    const std::shared_ptr<PortTraffic> m_traffic;
    std::atomic<int> m_handshakes { 0 };

    mutable std::mutex m_mutex; // guards everything below
    bool m_released = false;
    std::unordered_map<RelaySession *, std::weak_ptr<RelaySession>> m_sessions;
    std::vector<std::shared_ptr<RelaySession>> m_spares;
    int m_pendingSpares = 0;
    bool m_sparesClosed = false; // set by closeSpares and by release
    std::vector<asio::ip::tcp::endpoint> m_endpoints;
    std::chrono::steady_clock::time_point m_resolvedAt;
};

} // namespace transit
