/*
 * Runs a transit process and checks what its upstream sees, using ScriptedUpstream, a SOCKS5
 * server owned by the test. For each accepted connection, ScriptedUpstream records whether it
 * logged in, sent a request and was closed. Each test binds a relay port to that upstream through
 * the control API, whose reply is unscrambled before its code is read. Clients then connect
 * through the relay, and the recorded states are polled with waitFor. Most tests share one transit
 * with three relay ports and pick one by index; bulkBothWaysOnOpenConnection rebinds index 0 after
 * nextClientTakesTheSpare has released it. The idle time-out test starts its own transit with a
 * 400 ms time-out.
 */
#include "transit_test_support.h"

#include "transit/scramble.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

using namespace transittest;

namespace {

// A SOCKS5 upstream played by the test, so it can tell what the transit does with each connection it opens:
// it takes any login, answers a CONNECT with success and then echoes. It can also drop connections that stay
// idle after the login, as some servers do.
class ScriptedUpstream
{
public:
    // State of one accepted connection, kept at a fixed index in accept order; index 0 is the
    // first connection the transit opened.
    struct Connection
    {
        bool loggedIn = false;
        bool requested = false;
        bool closed = false;
    };

    // A negative dropIdleAfterMs never drops; otherwise a logged-in connection that sends nothing
    // for that many milliseconds is closed without being served.
    explicit ScriptedUpstream(int dropIdleAfterMs = -1)
        : m_dropIdleAfterMs(dropIdleAfterMs)
    {
        m_listener = listenLoopback(m_port);
        m_acceptor = std::thread([this] { acceptLoop(); });
    }

    // Order matters: shutting the listener down wakes the blocked accept4 so the acceptor can be
    // joined. Shutting each still-open connection down then ends the recv calls in the serve
    // threads, so they can be joined too.
    ~ScriptedUpstream()
    {
        m_stopping = true;
        ::shutdown(m_listener, SHUT_RDWR);
        m_acceptor.join();
        {
            // Held because serve marks a closed fd as -1 under the same lock, so no closed
            // descriptor is shut down here.
            std::lock_guard<std::mutex> lock(m_mutex);
            for (const int fd : m_fds) {
                if (fd >= 0)
                    ::shutdown(fd, SHUT_RDWR);
            }
        }
        for (auto &thread : m_threads)
            thread.join();
        ::close(m_listener);
    }

    int port() const { return m_port; }

    // Returns a copy taken under the lock, so callers inspect it without holding the mutex while
    // serve threads keep updating.
    std::vector<Connection> connections() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_connections;
    }

    // Polls the copy every 5 ms until condition holds; false after the time limit, 5000 ms by
    // default.
    bool waitFor(
        const std::function<bool(const std::vector<Connection> &)> &condition, int milliseconds = 5000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!condition(connections())) {
            if (timer.elapsed() > milliseconds)
                return false;
            QThread::msleep(5);
        }
        return true;
    }

private:
    // Each accepted fd gets its slot, its Connection and its serving thread under one lock, so the
    // index a thread is given always matches both vectors.
    void acceptLoop()
    {
        for (;;) {
            const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            // A failed accept or a set stopping flag ends the loop; a connection accepted during
            // shutdown is closed unserved.
            if (fd < 0 || m_stopping) {
                if (fd >= 0)
                    ::close(fd);
                return;
            }
            std::lock_guard<std::mutex> lock(m_mutex);
            m_fds.push_back(fd);
            m_connections.emplace_back();
            const size_t index = m_connections.size() - 1;
            m_threads.emplace_back([this, fd, index] { serve(fd, index); });
        }
    }

    void update(size_t index, const std::function<void(Connection &)> &change)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        change(m_connections[index]);
    }

    // Reads exactly count bytes, looping over short reads; false on end of stream or error, and
    // the bytes are kept only when a buffer is given.
    static bool take(int fd, size_t count, std::string *bytes = nullptr)
    {
        std::string buffer(count, '\0');
        for (size_t done = 0; done < count;) {
            const ssize_t n = ::recv(fd, &buffer[done], count - done, 0);
            if (n <= 0)
                return false;
            done += size_t(n);
        }
        if (bytes)
            *bytes = buffer;
        return true;
    }

    // Reads the greeting, whose second byte is the number of method bytes that follow, and answers
    // it. It then reads a credential block: a two-byte head whose second byte is the user length,
    // the user, one length byte and the password. Any credentials are accepted.
    bool login(int fd)
    {
        std::string head;
        std::string length;
        if (!take(fd, 2, &head) || !take(fd, size_t(uint8_t(head[1]))))
            return false;
        ::send(fd, "\x05\x02", 2, MSG_NOSIGNAL);
        if (!take(fd, 2, &head) || !take(fd, size_t(uint8_t(head[1]))) || !take(fd, 1, &length)
            || !take(fd, size_t(uint8_t(length[0]))))
            return false;
        ::send(fd, "\x01\x00", 2, MSG_NOSIGNAL);
        return true;
    }

    void serve(int fd, size_t index)
    {
        if (login(fd)) {
            update(index, [](Connection &c) { c.loggedIn = true; });
            pollfd entry { fd, POLLIN, 0 };
            // The poll times out, returning 0, only when nothing arrived within the limit; then
            // the connection is dropped before any request is read.
            const bool dropped = m_dropIdleAfterMs >= 0 && ::poll(&entry, 1, m_dropIdleAfterMs) == 0;
            // The request is read as a fixed 10 bytes, which is the size of a SOCKS5 request
            // carrying an IPv4 address; after the reply, everything is echoed until the peer
            // closes.
            if (!dropped && take(fd, 10)) {
                update(index, [](Connection &c) { c.requested = true; });
                ::send(fd, "\x05\x00\x00\x01\x00\x00\x00\x00\x00\x00", 10, MSG_NOSIGNAL);
                char buffer[4096];
                for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
                    ::send(fd, buffer, size_t(n), MSG_NOSIGNAL);
            }
        }
        // Closing and marking the slot happen under the lock, so the destructor never shuts down a
        // descriptor that is already closed.
        std::lock_guard<std::mutex> lock(m_mutex);
        ::close(fd);
        m_fds[index] = -1;
        m_connections[index].closed = true;
    }

    const int m_dropIdleAfterMs;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping { false };
    std::thread m_acceptor;
    mutable std::mutex m_mutex;
    std::vector<Connection> m_connections;
    std::vector<int> m_fds;
    std::vector<std::thread> m_threads;
};

// True only when all four bytes come back in order; a negative fd, a short send or a close before
// four bytes gives false.
bool echoes(int fd)
{
    if (fd < 0 || ::send(fd, "ping", 4, MSG_NOSIGNAL) != 4)
        return false;
    char answer[4];
    size_t done = 0;
    for (ssize_t n; done < 4 && (n = ::recv(fd, answer + done, 4 - done, 0)) > 0;)
        done += size_t(n);
    return done == 4 && std::string(answer, 4) == "ping";
}

// Holds once the count-th connection (1-based, so count must be at least 1) exists and has logged
// in.
auto loggedIn(size_t count)
{
    return [count](const std::vector<ScriptedUpstream::Connection> &all) {
        return all.size() >= count && all[count - 1].loggedIn;
    };
}

} // namespace

// What a line's server sees of the transit's connections to it: the logged-in spare kept ready for the next
// client (so a new client skips the connect and login round trips), its lifetime, and the idle time-out.
class TestTransitUpstream : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void nextClientTakesTheSpare();
    void sparesEndAfterTheirLifetime();
    void spareDroppedByTheUpstreamIsNotUsed();
    void idleTimeoutCountsOnlySilence();
    void bulkBothWaysOnOpenConnection();

private:
    int bind(int index, const ScriptedUpstream &upstream);

    Peers m_peers;
    int m_api = 0;
    int m_start = 0;
};

void TestTransitUpstream::initTestCase()
{
    m_api = freePort();
    // Three consecutive relay ports, used as indexes 0 to 2 by bind; with one spare and a 1000 ms
    // spare lifetime, the transit opens an extra upstream connection that must be used or ended in
    // time.
    m_start = freePortRange(3);
    // Two event loops, so a spare is also handed between loops.
    QVERIFY(m_peers.transit(m_api, m_start, 3, {},
        { "KAVOLI_TRANSIT_THREADS=2", "KAVOLI_TRANSIT_SPARES=1", "KAVOLI_TRANSIT_SPARE_LIFETIME_MS=1000" }));
}

// Returns the bound relay port, or -1 when the unscrambled reply does not carry code 0.
int TestTransitUpstream::bind(int index, const ScriptedUpstream &upstream)
{
    const int port = m_start + index;
    const std::string body = postForm(
        m_api, "/api/set_port_session", bindFields(port, "127.0.0.1:" + std::to_string(upstream.port())));
    return envelopeCode(transit::unscramble(body)) == 0 ? port : -1;
}

void TestTransitUpstream::nextClientTakesTheSpare()
{
    ScriptedUpstream upstream;
    const int port = bind(0, upstream);
    QVERIFY(port > 0);
    const int first = socksConnect(port, "127.0.0.1", 9);
    QVERIFY(echoes(first));
    // The second upstream connection logging in without a second client is the spare.
    QVERIFY(upstream.waitFor(loggedIn(2)));
    // The status counts client connections, not the spare.
    const std::string status = postForm(m_api, "/api/get_server_status", {});
    QCOMPARE(QJsonDocument::fromJson(QByteArray::fromStdString(status))
                 .object()
                 .value("data")
                 .toObject()
                 .value("connections")
                 .toInt(-1),
        1);
    const int second = socksConnect(port, "127.0.0.1", 9);
    QVERIFY(echoes(second));
    // Connection 1 is the spare; its request flag shows the second client went over it instead of
    // opening a fresh connection.
    QVERIFY(upstream.connections()[1].requested); // carried on the connection logged in ahead
    QVERIFY(upstream.waitFor(loggedIn(3))); // and topped up again

    // Releasing the port ends the clients' connections and the spare.
    postForm(m_api, "/api/del_port_session", { { "port", std::to_string(port) } });
    QVERIFY(upstream.waitFor([](const auto &all) {
        return std::all_of(all.begin(), all.end(), [](const auto &c) { return c.closed; });
    }));
    ::close(first);
    ::close(second);
}

void TestTransitUpstream::sparesEndAfterTheirLifetime()
{
    ScriptedUpstream upstream;
    const int port = bind(1, upstream);
    QVERIFY(port > 0);
    const int first = socksConnect(port, "127.0.0.1", 9);
    QVERIFY(echoes(first));
    QVERIFY(upstream.waitFor(loggedIn(2)));
    // The spare must be closed within 3 s, past its 1000 ms lifetime, without ever carrying a
    // request.
    QVERIFY(upstream.waitFor([](const auto &all) { return all[1].closed; }, 3000));
    QVERIFY(!upstream.connections()[1].requested);
    QVERIFY(!upstream.connections()[0].closed); // the client's own connection is not touched
    // A client arriving after the spare has expired must still be served, through a newly opened
    // connection.
    const int second = socksConnect(port, "127.0.0.1", 9);
    QVERIFY(echoes(second));
    ::close(first);
    ::close(second);
}

void TestTransitUpstream::spareDroppedByTheUpstreamIsNotUsed()
{
    // The upstream closes any logged-in connection that stays silent for 100 ms, which always
    // catches the spare.
    ScriptedUpstream upstream(100);
    const int port = bind(2, upstream);
    QVERIFY(port > 0);
    const int first = socksConnect(port, "127.0.0.1", 9);
    QVERIFY(echoes(first));
    QVERIFY(upstream.waitFor([](const auto &all) { return all.size() >= 2 && all[1].closed; }));
    const int second = socksConnect(port, "127.0.0.1", 9);
    QVERIFY(echoes(second));
    // The dropped spare must never have been handed the second client.
    QVERIFY(!upstream.connections()[1].requested);
    ::close(first);
    ::close(second);
}

// Small exchanges keep a connection alive past the idle time-out; silence ends it.
void TestTransitUpstream::idleTimeoutCountsOnlySilence()
{
    Peers peers;
    const int api = freePort();
    const int port = freePortRange(1);
    QVERIFY(peers.transit(api, port, 1, {}, { "KAVOLI_TRANSIT_IDLE_TIMEOUT_MS=400" }));
    ScriptedUpstream upstream;
    const std::string body = postForm(
        api, "/api/set_port_session", bindFields(port, "127.0.0.1:" + std::to_string(upstream.port())));
    QCOMPARE(envelopeCode(transit::unscramble(body)), 0);
    const int fd = socksConnect(port, "127.0.0.1", 9);
    // Twelve echoes 100 ms apart span about 1.2 s, three times the 400 ms time-out, so only
    // traffic keeps the connection open.
    for (int i = 0; i < 12; ++i) {
        QVERIFY2(echoes(fd), "an active connection was closed");
        QThread::msleep(100);
    }
    // Once the client is silent, the transit must close the connection within 2 s.
    QVERIFY(closedWithin(fd, 2000));
    ::close(fd);
}

// Both directions paced at once (an upload echoed back), then a small exchange on the same connection: no
// byte may stay behind in either direction while the connection stays open.
void TestTransitUpstream::bulkBothWaysOnOpenConnection()
{
    ScriptedUpstream upstream;
    const int port = bind(0, upstream);
    QVERIFY(port > 0);
    const int fd = socksConnect(port, "127.0.0.1", 9);
    QVERIFY(fd >= 0);
    // Three MiB plus 5 bytes, so the size is not a multiple of the 4096- or 65536-byte buffers.
    std::string payload(3 * 1024 * 1024 + 5, '\0');
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = char(i * 7 + i / 4096);
    // Sending on a separate thread while this one reads keeps both directions busy at once;
    // sending everything first could stall once the socket buffers fill.
    std::thread sender([fd, &payload] {
        for (size_t done = 0; done < payload.size();) {
            const ssize_t n = ::send(fd, payload.data() + done, payload.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            done += size_t(n);
        }
    });
    std::string echoed;
    char buffer[65536];
    while (echoed.size() < payload.size()) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        echoed.append(buffer, size_t(n));
    }
    sender.join();
    QCOMPARE(echoed.size(), payload.size());
    QVERIFY(echoed == payload);
    // A small exchange after the bulk transfer shows that nothing stayed buffered in either
    // direction.
    QVERIFY(echoes(fd));
    ::close(fd);
}

QTEST_GUILESS_MAIN(TestTransitUpstream)
#include "tst_transit_upstream.moc"
