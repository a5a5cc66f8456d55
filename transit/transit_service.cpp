/*
 * Runs the transit service. start opens the API listener, then the relay and its port range, and
 * only then lets queued API requests through; stop tears them down relay first. The relay resolves
 * ports through lookup against m_bindings, which bind, release and extract change. m_bindMutex
 * serialises operations that may open or close relay listeners, and bind and release take m_mutex
 * inside it. m_mutex guards the tables, account and domain, and extractions also hold
 * m_extractMutex.
 */
#include "transit/transit_service.h"

#include "transit/binding.h"
#include "transit/log.h"
#include "transit/transit_http.h"
#include "transit/validate.h"

#include <algorithm>

namespace transit {

namespace {

constexpr int kMaxExtractionPortFailures = 16;

} // namespace

TransitService::TransitService(TransitSettings settings)
    : m_settings(std::move(settings))
    , m_account { m_settings.user, m_settings.password, m_settings.session }
    , m_lineService(m_settings.apiBaseUrl, m_settings.serviceTimeout)
{
    m_config.connectTimeout = m_settings.connectTimeout;
    m_config.handshakeTimeout = m_settings.handshakeTimeout;
    m_config.idleTimeout = m_settings.idleTimeout;
    m_config.splice = m_settings.splice;
    m_config.sparesPerLine = m_settings.sparesPerLine;
    m_config.spareLifetime = m_settings.spareLifetime;
    m_config.portHandshakes = m_settings.portHandshakes;
}

TransitService::~TransitService()
{
    stop();
}

std::string TransitService::start()
{
    setDebugLogging(m_settings.debugLog);
    // The API port is opened first: if it cannot listen, stop() runs before any relay exists and
    // start returns the reason.
    m_http = std::make_unique<TransitHttp>(*this, [this](const auto &params) { return extract(params); });
    std::string error = m_http->listen(m_settings.intranetIp);
    if (!error.empty()) {
        stop();
        return error;
    }
    m_relay = std::make_unique<RelayServer>(
        m_config, m_settings.threads, m_settings.maxConnections, [this](int port) { return lookup(port); });
    m_relay->start();
    m_started = true;
    int listening = 0;
    // A failed proxy port is logged and skipped, not fatal; e.g. with start 10000 and count 30,
    // one port held elsewhere makes the log line say 29 of 30.
    for (int port = m_settings.startPort; port < m_settings.startPort + m_settings.portCount; ++port) {
        std::string portError;
        if (m_relay->listen(m_settings.intranetIp, port, portError))
            ++listening;
        else
            logLine("proxy " + portError);
    }
    setReportAddress(m_settings.reportAddress);
    // Requests queued on the API port are served only now, when every proxy port is open.
    m_http->start();
    logLine("listening: api " + m_settings.intranetIp + ":" + std::to_string(m_settings.apiPort) + ", "
        + std::to_string(listening) + " of " + std::to_string(m_settings.portCount) + " proxy ports from "
        + std::to_string(m_settings.startPort));
    return {};
}

void TransitService::waitForStopRequest()
{
    std::unique_lock<std::mutex> lock(m_stopMutex);
    // The predicate covers spurious wakeups and a requestStop that ran before the wait began.
    m_stopCondition.wait(lock, [this] { return m_stopRequested; });
}

void TransitService::requestStop()
{
    {
        std::lock_guard<std::mutex> lock(m_stopMutex);
        m_stopRequested = true;
    }
    m_stopCondition.notify_all();
}

void TransitService::stop()
{
    // Proxy ports close before the control interface, so nobody is relayed once the API has gone. Control
    // requests still running see no relay (bind and release hold the same lock).
    {
        std::lock_guard<std::mutex> bindLock(m_bindMutex);
        if (m_relay)
            m_relay->stop();
        m_relay.reset();
    }
    if (m_http)
        m_http->stop();
    m_http.reset();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Tables are cleared only after the relay is gone, when bind already answers "service
        // stopping" and cannot refill them.
        m_bindings.clear();
        m_replaced.clear();
    }
    m_reports.setAddress({});
    if (m_started)
        logLine("stopped");
    // Reset so a second stop, such as the destructor's after an explicit stop, does not log again.
    m_started = false;
}

std::shared_ptr<Binding> TransitService::lookup(int port) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_bindings.find(port);
    // Returning a copy of the shared pointer keeps the binding alive for the caller even if
    // release erases it from the table meanwhile.
    return it == m_bindings.end() ? nullptr : it->second;
}

bool TransitService::inRange(int port) const
{
    return port >= m_settings.startPort && port < m_settings.startPort + m_settings.portCount;
}

bool TransitService::loopsBack(int port, const Line &line) const
{
    const int target = line.upstreamPort;
    const bool ownPort = target == port || target == m_settings.apiPort || inRange(target)
        || (m_relay && m_relay->isListening(target));
    return ownPort && isLocalHost(line.upstreamHost);
}

ServiceStatus TransitService::status() const
{
    ServiceStatus status;
    status.apiPort = m_settings.apiPort;
    status.startPort = m_settings.startPort;
    status.portCount = m_settings.portCount;
    status.intranetIp = m_settings.intranetIp;
    // Client connections only; the two counters are read apart, so never below zero.
    status.connections = std::max(0, m_config.connections.load() - m_config.spares.load());
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto &entry : m_bindings) {
        const PortTraffic &traffic = *entry.second->traffic();
        status.ports.push_back(
            { entry.first, entry.second->line().ip, entry.second->line().type, entry.second->sessionCount(),
                traffic.up.load(std::memory_order_relaxed), traffic.down.load(std::memory_order_relaxed),
                std::max<int64_t>(0, traffic.connections.load(std::memory_order_relaxed)) });
    }
    return status;
}

std::string TransitService::bind(int port, const Line &line)
{
    std::lock_guard<std::mutex> bindLock(m_bindMutex);
    if (!m_relay)
        return "service stopping";
    // Checked before any listener is opened, so a refused line leaves nothing open.
    if (loopsBack(port, line))
        return "the line's server " + line.upstreamHost + ":" + std::to_string(line.upstreamPort)
            + " is a port of this service";
    // Ports outside the range (the program-proxy port) are opened on demand and closed on release.
    if (!m_relay->isListening(port)) {
        std::string error;
        if (!m_relay->listen(m_settings.intranetIp, port, error))
            return "port " + std::to_string(port) + " is not available";
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // A line with its own upstream user carries its own password; otherwise the account's
    // credentials are used, read under m_mutex since restart replaces them.
    const std::string user = line.upstreamUser.empty() ? m_account.user : line.upstreamUser;
    const std::string password = line.upstreamUser.empty() ? m_account.password : line.upstreamPassword;
    // Sessions already running on the port keep their line; new ones take this binding.
    auto &current = m_bindings[port];
    // Traffic counters carry over from the replaced binding, so a re-bind keeps the port's totals.
    auto traffic = current ? current->traffic() : std::make_shared<PortTraffic>();
    if (current) {
        // The old binding's spares close while its running sessions continue; it is parked in
        // m_replaced until they end.
        current->closeSpares();
        m_replaced.emplace(port, current);
    }
    current = std::make_shared<Binding>(line, user, password, std::move(traffic));
    // Each bind prunes replaced bindings, on every port, whose sessions have all ended.
    for (auto it = m_replaced.begin(); it != m_replaced.end();)
        it = it->second->sessionCount() == 0 ? m_replaced.erase(it) : std::next(it);
    logLine("port " + std::to_string(port) + " bound to " + line.ip + " via " + line.upstreamHost + ":"
        + std::to_string(line.upstreamPort));
    return {};
}

std::string TransitService::release(int port)
{
    std::lock_guard<std::mutex> bindLock(m_bindMutex);
    std::vector<std::shared_ptr<Binding>> bindings;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_bindings.find(port);
        if (it != m_bindings.end()) {
            bindings.push_back(it->second);
            m_bindings.erase(it);
        }
        const auto replaced = m_replaced.equal_range(port);
        for (auto entry = replaced.first; entry != replaced.second; ++entry)
            bindings.push_back(entry->second);
        m_replaced.erase(replaced.first, replaced.second);
    }
    for (const auto &binding : bindings)
        binding->release();
    if (!bindings.empty())
        logLine("port " + std::to_string(port) + " released");
    // Only ports outside the range are closed; range ports keep listening with no binding. Release
    // returns empty even when nothing was bound.
    if (m_relay && !inRange(port))
        m_relay->unlisten(port);
    return {};
}

void TransitService::releaseAll()
{
    // Ports are collected first and released one by one, because release takes m_bindMutex and
    // m_mutex itself.
    std::vector<int> ports;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto &entry : m_bindings)
            ports.push_back(entry.first);
        for (const auto &entry : m_replaced)
            ports.push_back(entry.first);
    }
    for (int port : ports)
        release(port);
}

void TransitService::restart(const std::string &user, const std::string &password, const std::string &session)
{
    // Bindings are released first, then the new account replaces the old one for later binds and
    // extractions.
    releaseAll();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_account = { user, password, session };
    logLine("restarted for a new account session");
}

void TransitService::setDomain(const std::string &domain)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_domain = domain;
}

std::string TransitService::domain() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_domain;
}

// Ports for an extraction from `first` upwards: free ones of the range when it starts in the range; from
// a port outside it (the caller's own choice, like the program-proxy port) any free port but the API port,
// opened when bound.
int TransitService::lastExtractionPort(int first) const
{
    // E.g. range 10000..10029: from 10005 the search ends at 10029, while from 8080 it may run up
    // to 65535.
    return inRange(first) ? m_settings.startPort + m_settings.portCount - 1 : 65535;
}

bool TransitService::usableForExtraction(int port) const
{
    // Free means neither the API port nor bound here; whether another program holds the port shows
    // only when bind tries to listen.
    return port != m_settings.apiPort && !lookup(port);
}

ControlAnswer TransitService::extract(const std::multimap<std::string, std::string> &params)
{
    ControlAnswer out;
    ExtractionQuery query;
    std::string error = parseExtractionQuery(params, m_settings.startPort, query);
    if (!error.empty()) {
        out.body = envelope(1, error);
        return out;
    }
    // Parse errors are answered without the lock; from here on, counting and binding must not
    // interleave with another extraction.
    std::lock_guard<std::mutex> extractLock(m_extractMutex);
    const int last = lastExtractionPort(query.firstPort);
    int available = 0;
    // Counts free ports, stopping at query.num; e.g. num 5 with only 3 free ports lowers the
    // request to 3 lines.
    for (int port = query.firstPort; port <= last && available < query.num; ++port)
        available += usableForExtraction(port) ? 1 : 0;
    if (available == 0) {
        out.body = envelope(1, "no free port from " + std::to_string(query.firstPort));
        return out;
    }
    query.num = available;
    std::vector<Line> lines;
    // account() and domain() copy under m_mutex, so the fetch, which may wait, runs without
    // holding it.
    error = m_lineService.fetchLines(query, account(), domain(), lines);
    std::vector<BoundLine> bound;
    int next = query.firstPort;
    int failures = 0; // ports another program holds; give up after a few
    // Each line takes the next usable port, and next moves past a bound port so it is not tried
    // again. Bind failures count toward one limit of 16 shared by all lines; once it is reached,
    // the remaining lines stay unbound.
    for (size_t i = 0; error.empty() && i < lines.size() && int(bound.size()) < available; ++i) {
        for (; next <= last && failures < kMaxExtractionPortFailures; ++next) {
            if (!usableForExtraction(next))
                continue;
            if (bind(next, lines[i]).empty()) {
                bound.push_back({ next++, lines[i] });
                m_reports.send(bound.back());
                break;
            }
            ++failures;
        }
    }
    if (error.empty() && bound.empty())
        error = "no line matches the criteria";
    if (!error.empty()) {
        out.body = envelope(1, error);
        return out;
    }
    out.body = extractionAnswer(bound, m_settings.intranetIp, query.json);
    if (!query.json)
        out.contentType = "text/plain";
    return out;
}

ServiceAccount TransitService::account() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_account;
}

void TransitService::setReportAddress(const std::string &address)
{
    m_reports.setAddress(address);
}

} // namespace transit
