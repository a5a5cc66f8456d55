/*
 * Holds one binding's shared state, all of it guarded by m_mutex except the atomic handshake
 * count. That state is the sessions attached to the binding (weak pointers keyed by their
 * address), a pool of ready spare sessions with a count of spares still being set up, and a
 * short-lived cache of upstream addresses. release and closeSpares take their lists out under the
 * lock and close the sessions only after dropping it. Each slot that reserveSpares hands out is
 * settled by exactly one later offerSpare or spareFailed, and each of those takes one from the
 * pending count.
 */
#include "transit/binding.h"

#include "transit/relay_session.h"

#include <algorithm>

namespace transit {

namespace {
constexpr std::chrono::seconds kResolveCacheTime { 60 };
}

Binding::Binding(Line line, std::string user, std::string password, std::shared_ptr<PortTraffic> traffic)
    : m_line(std::move(line))
    , m_user(std::move(user))
    , m_password(std::move(password))
    , m_traffic(std::move(traffic))
{
    asio::error_code error;
    // A literal address as upstream host needs no lookup. The endpoint is stored once and a
    // resolve time of max marks it permanent, so cachedEndpoints always returns it and
    // storeEndpoints and forgetEndpoints leave it alone.
    const auto address = asio::ip::make_address(m_line.upstreamHost, error);
    if (!error) {
        m_endpoints.emplace_back(address, m_line.upstreamPort);
        m_resolvedAt = std::chrono::steady_clock::time_point::max();
    }
}

bool Binding::attach(RelaySession *key, std::weak_ptr<RelaySession> session)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // After release no session may join, so a session that starts late is told to close instead of
    // being left attached to a dead binding.
    if (m_released)
        return false;
    m_sessions.emplace(key, std::move(session));
    return true;
}

void Binding::detach(RelaySession *key)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sessions.erase(key);
}

void Binding::release()
{
    // The sessions are swapped out and closed after the lock is dropped, so a session that calls
    // back into this binding while closing does not find m_mutex held.
    std::unordered_map<RelaySession *, std::weak_ptr<RelaySession>> sessions;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_released = true;
        m_sparesClosed = true;
        sessions.swap(m_sessions);
    }
    for (auto &entry : sessions) {
        if (auto session = entry.second.lock())
            session->closeFromOutside();
    }
    closeSpares();
}

int Binding::reserveSpares(int target)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_sparesClosed)
        return 0;
    // Ready and pending spares both count against the target. A target of 4 with 1 ready and 2
    // pending gives 1 to start, and a pool already at or over the target gives 0.
    const int count = std::max(0, target - int(m_spares.size()) - m_pendingSpares);
    m_pendingSpares += count;
    return count;
}

bool Binding::offerSpare(std::shared_ptr<RelaySession> spare)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The pending count drops even when the spare is refused, so a spare offered after closeSpares
    // still settles its reservation.
    m_pendingSpares = std::max(0, m_pendingSpares - 1);
    if (m_sparesClosed)
        return false;
    m_spares.push_back(std::move(spare));
    return true;
}

void Binding::spareFailed()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pendingSpares = std::max(0, m_pendingSpares - 1);
}

std::shared_ptr<RelaySession> Binding::takeSpare()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_spares.empty())
        return nullptr;
    auto spare = std::move(m_spares.back());
    m_spares.pop_back();
    return spare;
}

void Binding::dropSpare(RelaySession *spare)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_spares.erase(std::remove_if(m_spares.begin(), m_spares.end(),
                       [spare](const auto &entry) { return entry.get() == spare; }),
        m_spares.end());
}

void Binding::closeSpares()
{
    std::vector<std::shared_ptr<RelaySession>> spares;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sparesClosed = true;
        spares.swap(m_spares);
    }
    for (const auto &spare : spares)
        spare->closeFromOutside();
}

bool Binding::tryBeginHandshake(int limit)
{
    // fetch_add returns the count before this call. With limit 2 the first two callers see 0 and 1
    // and pass, while a third sees 2 and undoes its own increment.
    if (m_handshakes.fetch_add(1, std::memory_order_relaxed) < limit)
        return true;
    m_handshakes.fetch_sub(1, std::memory_order_relaxed);
    return false;
}

void Binding::endHandshake()
{
    m_handshakes.fetch_sub(1, std::memory_order_relaxed);
}

bool Binding::isReleased() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_released;
}

size_t Binding::sessionCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sessions.size();
}

std::vector<asio::ip::tcp::endpoint> Binding::cachedEndpoints() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // This holds only for a literal address or for a lookup stored less than 60 seconds ago.
    // Otherwise the empty list tells the caller to resolve again.
    if (m_resolvedAt == std::chrono::steady_clock::time_point::max()
        || std::chrono::steady_clock::now() - m_resolvedAt < kResolveCacheTime)
        return m_endpoints;
    return {};
}

void Binding::storeEndpoints(std::vector<asio::ip::tcp::endpoint> endpoints)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_resolvedAt == std::chrono::steady_clock::time_point::max())
        return;
    m_endpoints = std::move(endpoints);
    m_resolvedAt = std::chrono::steady_clock::now();
}

void Binding::forgetEndpoints()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_resolvedAt != std::chrono::steady_clock::time_point::max())
        m_endpoints.clear();
}

} // namespace transit
