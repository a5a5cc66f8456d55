#include "transit_test_support.h"

#include "dev_service.h"

#include "transit/scramble.h"

#include <httplib.h>

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest>

#include <map>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace transittest;

// Registers the field list so data rows can carry it as a column in controlPaths.
Q_DECLARE_METATYPE(transittest::Fields)

namespace {

// Size of the shared service's proxy range. Indexes run from 0 to 11, and lineLeadingBackIsRefused
// uses 10 and 11.
constexpr int kPortCount = 12;

// Takes the list by value and returns a copy with the first field of that name replaced. The field
// is appended when absent, and the order of the other fields stays.
Fields with(Fields fields, const std::string &name, const std::string &value)
{
    for (auto &field : fields) {
        if (field.first == name) {
            field.second = value;
            return fields;
        }
    }
    fields.emplace_back(name, value);
    return fields;
}

// A TCP port that completes connections but never says a word.
int silentListener()
{
    int port = 0;
    // The listening descriptor is not kept and stays open for the rest of the run, so connections
    // complete but nothing is ever read or answered.
    listenLoopback(port);
    return port;
}

// A UDP socket on 127.0.0.1 (port stored in `port`) whose reads give up after 3 s, or -1.
int boundDatagramSocket(int &port)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // A 3 s SO_RCVTIMEO makes a missing datagram end the blocking recv with an error instead of
    // hanging the test.
    const timeval timeout { 3, 0 };
    // Binding port 0 lets the system choose the port, and getsockname reads the chosen port back.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), length) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0
        || ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

// Another program's listener on 127.0.0.1:port that lets processes of this user share the port, or -1.
int sharingListener(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // SO_REUSEPORT is set before bind. Another listener of the same user could then share the port
    // unless it refuses to.
    if (fd < 0 || ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on) != 0
        || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

// Client sessions of the service (spares not counted), -1 when the status is unreadable.
int clientConnections(int api)
{
    const std::string status = postForm(api, "/api/get_server_status", {});
    // toInt(-1) turns a missing field or an unreadable answer into -1, which never equals a count
    // a test waits for.
    return QJsonDocument::fromJson(QByteArray::fromStdString(status))
        .object()
        .value("data")
        .toObject()
        .value("connections")
        .toInt(-1);
}

// The "/api/port_traffic" rows by port.
std::map<int, QJsonObject> portTraffic(int api)
{
    const QJsonObject reply
        = QJsonDocument::fromJson(QByteArray::fromStdString(postForm(api, "/api/port_traffic", {}))).object();
    std::map<int, QJsonObject> rows;
    // A missing or non-zero code gives an empty map, the same as no bound port.
    if (reply.value("code").toInt(-1) != 0)
        return rows;
    for (const QJsonValue &row : reply.value("data").toArray())
        rows[row.toObject().value("port").toInt()] = row.toObject();
    return rows;
}

qint64 trafficOf(int api, int port, const char *key)
{
    // Each call asks the service afresh, so QTRY loops see new values. -1 stands for a port that
    // is not listed.
    const auto rows = portTraffic(api);
    const auto it = rows.find(port);
    // Read as a double before narrowing, because byte counts can exceed the int range.
    return it == rows.end() ? -1 : qint64(it->second.value(key).toDouble(-1));
}

// Everything the peer sends until it closes (or a read times out).
std::string readToEnd(int fd)
{
    std::string received;
    char buffer[65536];
    // Reads until the peer closes (recv returns 0) or an error occurs, including a receive
    // time-out set on the socket.
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
        received.append(buffer, size_t(n));
    return received;
}

// Size of the SOCKS5 reply at the start of `bytes` (code 0 only), 0 when there is none.
size_t socksReplySize(const std::string &bytes)
{
    // Needs version 5 and reply code 0. Any other code gives 0, so the caller's check fails.
    if (bytes.size() < 5 || bytes[0] != 5 || bytes[1] != 0)
        return 0;
    const uint8_t type = uint8_t(bytes[3]);
    // The address length depends on the type: 1 is IPv4 (4 bytes), 4 is IPv6 (16), and 3 is a name
    // whose length byte comes first. A name of 9 bytes gives 4 + 10 + 2 = 16; IPv4 gives 10.
    const size_t address = type == 1 ? 4 : type == 4 ? 16 : type == 3 ? 1 + uint8_t(bytes[4]) : 0;
    const size_t size = 4 + address + 2;
    // An unknown type, or a reply that has not fully arrived, gives 0.
    return address && bytes.size() >= size ? size : 0;
}

} // namespace

// One service and its upstreams serve every test function, since initTestCase runs once.
class TestTransitEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void relaysBytes_data();
    void relaysBytes();
    void failureReplies_data();
    void failureReplies();
    void controlPaths_data();
    void controlPaths();
    void controlRefusesOtherHosts();
    void halfClosePassedOn();
    void sessionSummaryInDebugLog_data();
    void sessionSummaryInDebugLog();
    void portTrafficCountsWhatClientsMoved_data();
    void portTrafficCountsWhatClientsMoved();
    void burstTailsArriveOnOpenConnection();
    void rebindAndRelease_data();
    void rebindAndRelease();
    void handshakeDefences();
    void descriptorExhaustion();
    void passwordNotInProcessTable();
    void extraction_data();
    void extraction();
    void extractionReportsFitTheClientsBuffer();
    void extractionAgainstLocalService();
    void extractionFailures_data();
    void extractionFailures();
    void stopEndsService();
    void portServedByAnotherProgram_data();
    void portServedByAnotherProgram();
    void secondServiceTakesNoPortOfTheFirst();
    void lineLeadingBackIsRefused_data();
    void lineLeadingBackIsRefused();
    void loopThroughAnotherRelayEndsAtOnce();

private:
    // Maps an index to a port of the shared range, with no range check.
    int port(int index) const { return m_start + index; }
    void bindOrFail(int port, const std::string &server);

    // Holds the processes started in initTestCase for the whole run.
    Peers m_peers;
    std::unique_ptr<TargetServer> m_target;
    QProcess *m_transit = nullptr;
    int m_api = 0;
    int m_start = 0;
    int m_socksA = 0; // demo account, leaves from 127.0.0.2
    int m_socksB = 0; // demo account, leaves from 127.0.0.3
    int m_socksOther = 0; // another account
    // Port of silentListener: an upstream that accepts and never answers.
    int m_silent = 0;
};

void TestTransitEndToEnd::initTestCase()
{
    m_target = std::make_unique<TargetServer>();
    m_socksA = freePort();
    // The last argument is the address the upstream's outgoing connections use. /whoami on the
    // target reports it back, which tells the two demo lines apart.
    QVERIFY(m_peers.microsocks(m_socksA, "demo@kavoli.test", "demo1234", "127.0.0.2"));
    m_socksB = freePort();
    QVERIFY(m_peers.microsocks(m_socksB, "demo@kavoli.test", "demo1234", "127.0.0.3"));
    m_socksOther = freePort();
    QVERIFY(m_peers.microsocks(m_socksOther, "someone@else.test", "other", ""));
    m_silent = silentListener();
    m_api = freePort();
    m_start = freePortRange(kPortCount);
    // The shared service runs with default settings and all 12 ports.
    m_transit = m_peers.transit(m_api, m_start, kPortCount);
    QVERIFY(m_transit);
}

void TestTransitEndToEnd::bindOrFail(int port, const std::string &server)
{
    const std::string body = postForm(m_api, "/api/set_port_session", bindFields(port, server));
    // QCOMPARE inside a helper returns only from the helper, so a failed bind is recorded but the
    // calling test goes on.
    QCOMPARE(envelopeCode(transit::unscramble(body)), 0);
}

void TestTransitEndToEnd::relaysBytes_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("splice");
    QTest::newRow("ipv4") << "127.0.0.1" << true;
    QTest::newRow("domain name resolved at the exit") << "localhost" << true;
    QTest::newRow("ipv6") << "[::1]" << true;
    QTest::newRow("copy instead of splice") << "127.0.0.1" << false;
}

void TestTransitEndToEnd::relaysBytes()
{
    QFETCH(QString, host);
    QFETCH(bool, splice);
    Peers copying;
    int api = m_api;
    int start = port(0);
    // Without splicing, the test starts its own one-port service with splicing turned off.
    // Otherwise it uses the shared service's first port.
    if (!splice) {
        api = freePort();
        start = freePortRange(1);
        QVERIFY(copying.transit(api, start, 1, {}, { "KAVOLI_TRANSIT_SPLICE=0" }));
    }
    QCOMPARE(envelopeCode(transit::unscramble(postForm(
                 api, "/api/set_port_session", bindFields(start, "127.0.0.1:" + std::to_string(m_socksA))))),
        0);
    QTemporaryDir dir;
    const QString out = dir.filePath("out.bin");
    // curl gets the host through --socks5-hostname, so a name like localhost reaches the proxy
    // unresolved and is resolved at the exit, while [::1] arrives as an IPv6 address.
    const QString url = "http://" + host + ":" + QString::number(m_target->port()) + "/data";
    // curl exits with 0 only when the transfer completes within 20 s.
    QCOMPARE(Peers::run("curl",
                 { "-sS", "--max-time", "20", "--socks5-hostname", "127.0.0.1:" + QString::number(start), url,
                     "-o", out }),
        0);
    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().toStdString() == m_target->data());
}

void TestTransitEndToEnd::failureReplies_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("targetHost");
    QTest::addColumn<int>("targetPort");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("expected");
    const QString socksA = "127.0.0.1:" + QString::number(m_socksA);
    const int target = m_target->port();
    // Expected values are SOCKS5 reply codes: 1 general failure, 2 not allowed, 5 connection
    // refused, 6 TTL expired, 7 command not supported and 8 address type not supported. With an
    // empty server the port stays unbound.
    QTest::newRow("no line bound") << ""
                                   << "127.0.0.1" << target << QByteArray() << 0x02;
    // Nothing listens on a fresh freePort, so the connect to the upstream is refused.
    QTest::newRow("upstream down") << "127.0.0.1:" + QString::number(freePort()) << "127.0.0.1" << target
                                   << QByteArray() << 0x01;
    // The silent listener accepts but never answers the SOCKS greeting.
    QTest::newRow("upstream silent") << "127.0.0.1:" + QString::number(m_silent) << "127.0.0.1" << target
                                     << QByteArray() << 0x06;
    QTest::newRow("credentials rejected")
        << "127.0.0.1:" + QString::number(m_socksOther) << "127.0.0.1" << target << QByteArray() << 0x02;
    QTest::newRow("target refused at the exit")
        << socksA << "127.0.0.1" << freePort() << QByteArray() << 0x05;
    QTest::newRow("command not supported")
        << socksA << "" << 0 << QByteArray("\x05\x02\x00\x01\x7f\x00\x00\x01\x00\x50", 10) << 0x07;
    // Address type 9, which SOCKS5 does not define.
    QTest::newRow("address type not supported")
        << socksA << "" << 0 << QByteArray("\x05\x01\x00\x09\x7f\x00\x00\x01\x00\x50", 10) << 0x08;
}

void TestTransitEndToEnd::failureReplies()
{
    QFETCH(QString, server);
    QFETCH(QString, targetHost);
    QFETCH(int, targetPort);
    QFETCH(QByteArray, request);
    QFETCH(int, expected);
    // Port 1 is released first so every row starts unbound. The answer is ignored because the port
    // may have had no binding.
    postForm(m_api, "/api/del_port_session", { { "port", std::to_string(port(1)) } });
    if (!server.isEmpty())
        bindOrFail(port(1), server.toStdString());
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(socksReplyCode(port(1), targetHost.toStdString(), targetPort, request.toStdString()), expected);
    // Every failure must come back within 3 s, the silent upstream included.
    QVERIFY2(timer.elapsed() < 3000, "failure reply took too long");
    // The service is still there for the next client.
    QCOMPARE(envelopeCode(postForm(m_api, "/api/get_server_status", {})), 0);
}

void TestTransitEndToEnd::controlPaths_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<Fields>("fields");
    QTest::addColumn<bool>("scrambledAnswer");
    QTest::addColumn<int>("expected");
    const std::string socksA = "127.0.0.1:" + std::to_string(m_socksA);
    const Fields bind = bindFields(port(2), socksA);
    // staticBind carries a scrambled account, a fixed ip and an explicit upstream in forward.
    // restart carries plain account fields.
    const Fields staticBind { { "user_session", transit::scramble("demo@kavoli.test") },
        { "area", "US-random-random" }, { "session_id", "abc" }, { "port", std::to_string(port(3)) },
        { "ip", "198.51.100.9" }, { "forward", socksA }, { "sync", "0" } };
    const Fields restart { { "user", "demo@kavoli.test" }, { "pwd", "demo1234" }, { "session", "s-1" } };
    QTest::newRow("status") << "/api/get_server_status" << Fields {} << false << 0;
    QTest::newRow("domain") << "/api_domain" << Fields { { "domain", "proxy.kavoli.test" } } << false << 0;
    QTest::newRow("domain invalid") << "/api_domain" << Fields { { "domain", "bad domain!" } } << false << 1;
    QTest::newRow("bind") << "/api/set_port_session" << bind << true << 0;
    // with() changes one field of a valid bind, so each row fails for exactly one reason.
    QTest::newRow("bind port out of range")
        << "/api/set_port_session" << with(bind, "port", "70000") << true << 1;
    // The API port may not be bound as a proxy port.
    QTest::newRow("bind the api port")
        << "/api/set_port_session" << with(bind, "port", std::to_string(m_api)) << true << 1;
    QTest::newRow("bind server without port")
        << "/api/set_port_session" << with(bind, "server", "host.test") << true << 1;
    QTest::newRow("bind plain user_session")
        << "/api/set_port_session" << with(bind, "user_session", "demo@kavoli.test") << true << 1;
    QTest::newRow("bind bad open_port")
        << "/api/set_port_session" << with(bind, "open_port", transit::scramble("x1")) << true << 1;
    // A 5000-character value in a single field.
    QTest::newRow("bind oversized field")
        << "/api/set_port_session" << with(bind, "sn", std::string(5000, 'a')) << true << 1;
    QTest::newRow("bind control characters")
        << "/api/set_port_session" << with(bind, "area", "a\nb") << true << 1;
    QTest::newRow("static bind") << "/api/set_static_port" << staticBind << true << 0;
    QTest::newRow("static bind without upstream")
        << "/api/set_static_port" << with(staticBind, "forward", "") << true << 1;
    QTest::newRow("release one") << "/api/del_port_session" << Fields { { "port", std::to_string(port(2)) } }
                                 << false << 0;
    QTest::newRow("release one invalid")
        << "/api/del_port_session" << Fields { { "port", "x" } } << false << 1;
    QTest::newRow("release all") << "/api/freed_proxy_port" << Fields {} << false << 0;
    QTest::newRow("restart") << "/restart" << restart << false << 0;
    QTest::newRow("restart without user") << "/restart" << with(restart, "user", "") << false << 1;
    // The 404 also comes inside a JSON envelope.
    QTest::newRow("unknown path") << "/api/nothing" << Fields {} << false << 404;
}

void TestTransitEndToEnd::controlPaths()
{
    QFETCH(QString, path);
    QFETCH(Fields, fields);
    QFETCH(bool, scrambledAnswer);
    QFETCH(int, expected);
    const std::string raw = postForm(m_api, path.toStdString(), fields);
    // A non-empty answer is required for every row, scrambled or not.
    QVERIFY(!raw.empty());
    if (scrambledAnswer) {
        QCOMPARE(envelopeCode(raw), -1000); // not readable without unscrambling
        QCOMPARE(envelopeCode(transit::unscramble(raw)), expected);
    } else {
        QCOMPARE(envelopeCode(raw), expected);
    }
}

void TestTransitEndToEnd::controlRefusesOtherHosts()
{
    QString address;
    // Keeps the last non-loopback IPv4 address. A machine with none skips the test.
    for (const QHostAddress &candidate : QNetworkInterface::allAddresses()) {
        if (candidate.protocol() == QAbstractSocket::IPv4Protocol && !candidate.isLoopback())
            address = candidate.toString();
    }
    if (address.isEmpty())
        QSKIP("this machine has no address besides loopback");
    const int api = freePort();
    const int start = freePortRange(2);
    Peers peers;
    // This service is given the interface address as its intranet address and a line service base
    // on which nothing answers.
    QVERIFY(peers.start(buildPath("bin/proxyTamselS5"),
        { "-api_port=" + QString::number(api), "-user=demo@kavoli.test", "-pwd=demo1234",
            "-proxy_port_start=" + QString::number(start), "-proxy_port_num=2", "-intranet_ip=" + address },
        api, { "KAVOLI_API_BASE=http://127.0.0.1:1" }));
    // Connecting through the interface address makes the service see a peer that is not loopback.
    httplib::Client remote(address.toStdString(), api);
    const auto refused = remote.Post("/api/get_server_status", "x=1", "application/x-www-form-urlencoded");
    QVERIFY(refused);
    QCOMPARE(refused->status, 403);
    QCOMPARE(envelopeCode(refused->body), 403);
    // The extraction interface is meant for the local network and answers there.
    const auto extraction = remote.Get("/v1/ips?num=1&t=txt");
    QVERIFY(extraction);
    QCOMPARE(extraction->status, 200);
    // The same request from loopback is still served.
    QCOMPARE(envelopeCode(postForm(api, "/api/get_server_status", {})), 0);
}

// An upstream that answers only after the client has finished sending: the end of the client's stream
// must reach it through the transit while the way back stays open. (microsocks ends both ways at once, so
// this upstream is played by the test: SOCKS5 with any account, then it counts bytes until EOF.)
void TestTransitEndToEnd::halfClosePassedOn()
{
    CountingLine upstream;
    QVERIFY(upstream.start());
    // CountingLine answers only after EOF, with the byte count. If the client's write shutdown is
    // not passed on, the read below finds no answer.
    bindOrFail(port(5), upstream.address());
    const int fd = socksConnect(port(5), "127.0.0.1", 9);
    QVERIFY(fd >= 0);
    const std::string payload(200000, 'x');
    QCOMPARE(::send(fd, payload.data(), payload.size(), MSG_NOSIGNAL), ssize_t(payload.size()));
    ::shutdown(fd, SHUT_WR);
    std::string answer;
    char buffer[256];
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
        answer.append(buffer, size_t(n));
    ::close(fd);
    QCOMPARE(answer, std::string("received 200000"));
}

// With debug logging on, every finished relay session leaves one line with its port, its duration and the
// bytes it moved each way: what the client sent after its CONNECT and what it received after the reply, as
// the client itself counts them, in both transfer modes and with a request sent along with the handshake.
void TestTransitEndToEnd::sessionSummaryInDebugLog_data()
{
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<bool>("withHandshake");
    QTest::newRow("spliced and paced") << QStringList { "KAVOLI_TRANSIT_DEBUG=1" } << false;
    QTest::newRow("copied") << QStringList { "KAVOLI_TRANSIT_DEBUG=1", "KAVOLI_TRANSIT_SPLICE=0" } << false;
    QTest::newRow("request sent with the handshake") << QStringList { "KAVOLI_TRANSIT_DEBUG=1" } << true;
    QTest::newRow("debug off") << QStringList {} << false;
}

void TestTransitEndToEnd::sessionSummaryInDebugLog()
{
    QFETCH(QStringList, environment);
    QFETCH(bool, withHandshake);
    const bool debug = environment.contains("KAVOLI_TRANSIT_DEBUG=1");
    QTemporaryDir dir;
    const QString logFile = dir.filePath("transit.log");
    Peers peers;
    const int api = freePort();
    const int port = freePortRange(1);
    // A one-port service of its own, with the row's environment and its log written to a file.
    QVERIFY(peers.transit(api, port, 1, {}, environment, logFile));
    const std::string bound
        = postForm(api, "/api/set_port_session", bindFields(port, "127.0.0.1:" + std::to_string(m_socksA)));
    QCOMPARE(envelopeCode(transit::unscramble(bound)), 0);

    QElapsedTimer timer;
    timer.start();
    const std::string get = "GET /data HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    // The greeting offers only method 0. When withHandshake is set, the greeting, the CONNECT and
    // the GET go out in one write, so the request arrives before any reply.
    const std::string handshake = std::string { 5, 1, 0 } + connectRequest("127.0.0.1", m_target->port());
    std::string received;
    if (withHandshake) {
        const int fd = connectLoopback(port);
        const std::string all = handshake + get;
        QCOMPARE(::send(fd, all.data(), all.size(), MSG_NOSIGNAL), ssize_t(all.size()));
        received = readToEnd(fd);
        ::close(fd);
        // The first two bytes are the method choice (version 5, method 0), followed by the CONNECT
        // reply, whose size socksReplySize gives. Both are stripped, so received holds only what
        // followed the reply.
        QVERIFY(received.size() > 2 && received.compare(0, 2, std::string { 5, 0 }) == 0);
        received.erase(0, 2);
        const size_t reply = socksReplySize(received);
        QVERIFY(reply > 0);
        received.erase(0, reply);
    } else {
        const int fd = socksConnect(port, "127.0.0.1", m_target->port());
        QVERIFY(fd >= 0);
        QCOMPARE(::send(fd, get.data(), get.size(), MSG_NOSIGNAL), ssize_t(get.size()));
        received = readToEnd(fd);
        ::close(fd);
    }
    // The response is headers followed by the target's data, so it must end with that data.
    QVERIFY(received.size() > m_target->data().size());
    QVERIFY(received.compare(received.size() - m_target->data().size(), std::string::npos, m_target->data())
        == 0);
    // The session has ended once the service no longer counts it; its line is written before that.
    QTRY_COMPARE_WITH_TIMEOUT(clientConnections(api), 0, 5000);
    // Taken after the session has ended, so it bounds the duration the log line may report.
    const qint64 elapsed = timer.elapsed();

    QFile file(logFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(file.readAll());
    const QRegularExpression summary(
        "debug: session on port (\\d+) ended after (\\d+) ms: (\\d+) bytes up, (\\d+) bytes down\n");
    QList<QRegularExpressionMatch> lines;
    for (auto it = summary.globalMatch(log); it.hasNext();)
        lines.append(it.next());
    // Debug on gives exactly one summary line. Debug off gives none, and no debug text at all.
    QCOMPARE(lines.size(), debug ? 1 : 0);
    QVERIFY2(debug || !log.contains("debug:"), qPrintable(log));
    if (!debug)
        return;
    const QRegularExpressionMatch &line = lines.first();
    QCOMPARE(line.captured(1).toInt(), port);
    QVERIFY(line.captured(2).toLongLong() <= elapsed);
    // Up counts only the GET; the handshake bytes do not count, even when they share a write with
    // it.
    QCOMPARE(line.captured(3).toULongLong(), qulonglong(get.size()));
    // Down counts what followed the CONNECT reply, as stripped above.
    QCOMPARE(line.captured(4).toULongLong(), qulonglong(received.size()));
}

void TestTransitEndToEnd::portTrafficCountsWhatClientsMoved_data()
{
    QTest::addColumn<QStringList>("environment");
    QTest::newRow("spliced") << QStringList {};
    QTest::newRow("copied") << QStringList { "KAVOLI_TRANSIT_SPLICE=0" };
}

// Two connections on one port, one idle and one fetching the target's data, then a re-bind to another line
// and a third connection: the port's counts are what its clients sent and received, across the re-bind, and
// its connections fall to 0 once they close. A port without a binding is not listed.
void TestTransitEndToEnd::portTrafficCountsWhatClientsMoved()
{
    QFETCH(QStringList, environment);
    Peers peers;
    const int api = freePort();
    const int port = freePortRange(2);
    QVERIFY(peers.transit(api, port, 2, {}, environment));
    // Before any bind the list is empty.
    QCOMPARE(portTraffic(api).size(), size_t(0));
    const std::string bound
        = postForm(api, "/api/set_port_session", bindFields(port, "127.0.0.1:" + std::to_string(m_socksA)));
    QCOMPARE(envelopeCode(transit::unscramble(bound)), 0);
    const auto fresh = portTraffic(api);
    QCOMPARE(fresh.size(), size_t(1));
    QCOMPARE(fresh.begin()->first, port);
    // A fresh binding is listed with zero bytes and zero connections.
    QCOMPARE(fresh.begin()->second.value("up").toInt(-1), 0);
    QCOMPARE(fresh.begin()->second.value("down").toInt(-1), 0);
    QCOMPARE(fresh.begin()->second.value("connections").toInt(-1), 0);

    const int idle = socksConnect(port, "127.0.0.1", m_target->port());
    const int fetching = socksConnect(port, "127.0.0.1", m_target->port());
    QVERIFY(idle >= 0 && fetching >= 0);
    // Both connections are counted once the service has taken them; the QTRY waits up to 5 s.
    QTRY_COMPARE_WITH_TIMEOUT(trafficOf(api, port, "connections"), qint64(2), 5000);
    const std::string get = "GET /data HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    QCOMPARE(::send(fetching, get.data(), get.size(), MSG_NOSIGNAL), ssize_t(get.size()));
    const std::string received = readToEnd(fetching);
    ::close(fetching);
    QVERIFY(received.size() > m_target->data().size());
    // After fetching closes, only idle is left.
    QTRY_COMPARE_WITH_TIMEOUT(trafficOf(api, port, "connections"), qint64(1), 5000);
    // idle sent nothing, so up is exactly the GET and down is exactly what fetching received.
    QCOMPARE(trafficOf(api, port, "up"), qint64(get.size()));
    QCOMPARE(trafficOf(api, port, "down"), qint64(received.size()));

    const std::string rebound
        = postForm(api, "/api/set_port_session", bindFields(port, "127.0.0.1:" + std::to_string(m_socksB)));
    QCOMPARE(envelopeCode(transit::unscramble(rebound)), 0);
    const int after = socksConnect(port, "127.0.0.1", m_target->port());
    QVERIFY(after >= 0);
    const std::string body = httpGet(after, "/whoami");
    QVERIFY(!body.empty());
    QTRY_COMPARE_WITH_TIMEOUT(trafficOf(api, port, "connections"), qint64(2), 5000);
    // The counts keep growing across the re-bind instead of starting over: the /whoami request
    // adds to up.
    QVERIFY(trafficOf(api, port, "up") > qint64(get.size()));
    // Down must exceed the earlier total plus the body, because the response headers count as
    // well.
    QVERIFY(trafficOf(api, port, "down") > qint64(received.size() + body.size()));
    ::close(after);
    ::close(idle);
    QTRY_COMPARE_WITH_TIMEOUT(trafficOf(api, port, "connections"), qint64(0), 5000);
    // The port stays listed, with 0 connections, while it is still bound.
    QCOMPARE(portTraffic(api).size(), size_t(1));
}

// Fast transfers are paced (the transit sleeps until a good amount has arrived); the last bytes of every
// response must still come through while the connection stays open, and small exchanges after them too.
// Long handshake time-outs here, so no other timer of the session can release a stuck tail before the
// client's receive time-out.
void TestTransitEndToEnd::burstTailsArriveOnOpenConnection()
{
    Peers peers;
    const int api = freePort();
    const int port = freePortRange(1);
    QVERIFY(peers.transit(api, port, 1, {},
        { "KAVOLI_TRANSIT_HANDSHAKE_TIMEOUT_MS=60000", "KAVOLI_TRANSIT_CONNECT_TIMEOUT_MS=60000" }));
    QCOMPARE(envelopeCode(transit::unscramble(postForm(
                 api, "/api/set_port_session", bindFields(port, "127.0.0.1:" + std::to_string(m_socksA))))),
        0);
    const int fd = socksConnect(port, "127.0.0.1", m_target->port());
    QVERIFY(fd >= 0);
    // Three full fetches on one connection. Each must arrive whole while the connection stays
    // open, so a paced tail left behind fails the comparison.
    for (int i = 0; i < 3; ++i)
        QVERIFY(httpGet(fd, "/data") == m_target->data());
    // A small exchange after the bursts, answered with account A's exit address.
    QCOMPARE(httpGet(fd, "/whoami"), std::string("127.0.0.2"));
    ::close(fd);
}

void TestTransitEndToEnd::rebindAndRelease_data()
{
    QTest::addColumn<QString>("releasePath");
    QTest::newRow("release the port") << "/api/del_port_session";
    QTest::newRow("release every port") << "/api/freed_proxy_port";
}

void TestTransitEndToEnd::rebindAndRelease()
{
    QFETCH(QString, releasePath);
    const int p = port(4);
    bindOrFail(p, "127.0.0.1:" + std::to_string(m_socksA));
    const int first = socksConnect(p, "127.0.0.1", m_target->port());
    QVERIFY(first >= 0);
    QCOMPARE(httpGet(first, "/whoami"), std::string("127.0.0.2"));

    bindOrFail(p, "127.0.0.1:" + std::to_string(m_socksB));
    const int second = socksConnect(p, "127.0.0.1", m_target->port());
    QVERIFY(second >= 0);
    QCOMPARE(httpGet(second, "/whoami"), std::string("127.0.0.3"));
    // The connection opened before the re-bind stays on its line.
    QCOMPARE(httpGet(first, "/whoami"), std::string("127.0.0.2"));

    // Either path must close the connections already open on the port within 3 s. After that, the
    // port refuses new clients with code 2.
    QCOMPARE(envelopeCode(postForm(m_api, releasePath.toStdString(), { { "port", std::to_string(p) } })), 0);
    QVERIFY(closedWithin(first, 3000));
    QVERIFY(closedWithin(second, 3000));
    ::close(first);
    ::close(second);
    QCOMPARE(socksReplyCode(p, "127.0.0.1", m_target->port()), 0x02);
}

void TestTransitEndToEnd::handshakeDefences()
{
    Peers peers;
    const int api = freePort();
    const int start = freePortRange(1);
    // This service allows 3 connections at once.
    QVERIFY(peers.transit(api, start, 1, {}, { "KAVOLI_TRANSIT_MAX_CONNECTIONS=3" }));
    // Connects without checking the result and sends nothing; the descriptor is returned as it is.
    const auto open = [start] {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(start));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
        return fd;
    };
    // Accept order over the relay's loops is not connect order, so wait for each to be counted.
    const auto connections = [api] { return clientConnections(api); };
    const int silent = open();
    QTRY_COMPARE_WITH_TIMEOUT(connections(), 1, 500);
    const int partial = open();
    // partial sends only the first greeting byte and then stalls.
    QCOMPARE(::send(partial, "\x05", 1, 0), ssize_t(1));
    const int garbage = open();
    // 18 bytes of HTTP are no SOCKS greeting, and the connection must be closed within 500 ms.
    QCOMPARE(::send(garbage, "GET / HTTP/1.1\r\n\r\n", 18, 0), ssize_t(18));
    QVERIFY(closedWithin(garbage, 500));
    ::close(garbage);
    const int third = open();
    // silent, partial and third make 3, which is the limit.
    QTRY_COMPARE_WITH_TIMEOUT(connections(), 3, 500);
    const int overLimit = open();
    // A fourth connection over the limit must be closed at once.
    QVERIFY2(closedWithin(overLimit, 1000), "connection over the limit was not refused");
    // silent must still be open after 200 ms but closed within 3 s, so the handshake time-out lies
    // between the two.
    QVERIFY2(!closedWithin(silent, 200), "idle handshake closed before its time-out");
    QVERIFY2(closedWithin(silent, 3000), "silent client not closed by the handshake time-out");
    QVERIFY2(closedWithin(partial, 3000), "stalled handshake not closed");
    for (int fd : { silent, partial, third, overLimit })
        ::close(fd);
    // The port is still unbound and answers code 2, and the API still answers, so the service came
    // through in working order.
    QCOMPARE(socksReplyCode(start, "127.0.0.1", 80), 0x02);
    QCOMPARE(envelopeCode(postForm(api, "/api/get_server_status", {})), 0);
}

// With few descriptors left every client still gets an answer at once, and the service recovers.
void TestTransitEndToEnd::descriptorExhaustion()
{
    Peers peers;
    const int api = freePort();
    const int start = freePortRange(1);
    // prlimit caps the service at 48 open descriptors and runs it with 2 loop threads. Each
    // relayed client holds its own socket plus one to the upstream.
    QVERIFY(peers.start("prlimit",
        { "--nofile=48:48", "--", buildPath("bin/proxyTamselS5"), "-api_port=" + QString::number(api),
            "-user=demo@kavoli.test", "-pwd=demo1234", "-proxy_port_start=" + QString::number(start),
            "-proxy_port_num=1", "-intranet_ip=127.0.0.1" },
        api, { "KAVOLI_TRANSIT_THREADS=2" }));
    QCOMPARE(envelopeCode(transit::unscramble(postForm(
                 api, "/api/set_port_session", bindFields(start, "127.0.0.1:" + std::to_string(m_socksA))))),
        0);
    std::vector<int> open;
    int refused = 0;
    // 40 attempts, more than the cap allows. Each must be answered or refused within 3 s.
    for (int i = 0; i < 40; ++i) {
        QElapsedTimer timer;
        timer.start();
        const int fd = socksConnect(start, "127.0.0.1", m_target->port());
        QVERIFY2(timer.elapsed() < 3000, "a client waited for an answer");
        if (fd >= 0)
            open.push_back(fd);
        else
            ++refused;
    }
    // At least 5 must succeed and at least one must be refused, so the limit was really reached.
    QVERIFY(open.size() >= 5);
    QVERIFY(refused > 0);
    for (int fd : open)
        ::close(fd);
    // Once the clients are closed, the status answers within 3 s and a new client relays again.
    QTRY_VERIFY_WITH_TIMEOUT(envelopeCode(postForm(api, "/api/get_server_status", {})) == 0, 3000);
    const int again = socksConnect(start, "127.0.0.1", m_target->port());
    QVERIFY(again >= 0);
    QCOMPARE(httpGet(again, "/whoami"), std::string("127.0.0.2"));
    ::close(again);
}

// The process table shows the arguments with the password left out and nothing that tells its length.
void TestTransitEndToEnd::passwordNotInProcessTable()
{
    // /proc/<pid>/cmdline holds the argument area as the process has left it.
    QFile cmdline(QString("/proc/%1/cmdline").arg(m_transit->processId()));
    QVERIFY(cmdline.open(QIODevice::ReadOnly));
    const QByteArray shown = cmdline.readAll();
    const QString expected
        = QStringList { buildPath("bin/proxyTamselS5"), "-api_port=" + QString::number(m_api),
              "-user=demo@kavoli.test", "-pwd=", "-proxy_port_start=" + QString::number(m_start),
              "-proxy_port_num=" + QString::number(kPortCount), "-intranet_ip=127.0.0.1" }
              .join(' ');
    // The expected bytes are the arguments joined by spaces with a single trailing zero. The area
    // must read as one string, with -pwd= empty and no filler that shows the password's length.
    QCOMPARE(shown, expected.toUtf8() + '\0');
}

void TestTransitEndToEnd::extraction_data()
{
    QTest::addColumn<QString>("type");
    // outsideRange makes the extraction start at a port outside the service's range.
    // reportPortKnown false leaves the port in -tcpport empty.
    QTest::addColumn<bool>("outsideRange");
    QTest::addColumn<bool>("reportPortKnown");
    QTest::newRow("text") << "txt" << false << true;
    QTest::newRow("json") << "json" << false << true;
    // The user's programs may name any port, as the address shown for the interface does (port=40000).
    QTest::newRow("first port outside the range") << "txt" << true << true;
    // The client starts the service before its report socket has a port.
    QTest::newRow("text, report port not known yet") << "txt" << false << false;
}

void TestTransitEndToEnd::extraction()
{
    QFETCH(QString, type);
    QFETCH(bool, outsideRange);
    QFETCH(bool, reportPortKnown);
    FakeLineService service(m_socksA);
    QUdpSocket reports;
    QVERIFY(reports.bind(QHostAddress(QHostAddress::LocalHost), 0));
    Peers peers;
    const int api = freePort();
    const int start = freePortRange(4);
    // By default the extraction starts at the second port and leaves the first free.
    int first = start + 1;
    // Draws free pairs until first and first + 1 avoid [start, start + 4). A pair overlaps when
    // first + 2 > start and first < start + 4.
    while (outsideRange && (first = freePortRange(2)) + 2 > start && first < start + 4) { }
    const QString reportPort = reportPortKnown ? QString::number(reports.localPort()) : QString();
    // Session s-1, the report address, and a line service base that points at the fake.
    QVERIFY(peers.transit(api, start, 4, { "-session=s-1", "-tcpport=127.0.0.1:" + reportPort },
        { "KAVOLI_API_BASE=" + service.baseUrl() }));
    const std::string query = "/v1/ips?num=2&country=US&state=all&city=all&zip=all&t=" + type.toStdString()
        + "&port=" + std::to_string(first) + "&isp=all&start=&end=";
    const std::string answer = httpGetUrl(api, query);
    if (type == "txt") {
        QCOMPARE(answer,
            "127.0.0.1:" + std::to_string(first) + "\r\n127.0.0.1:" + std::to_string(first + 1) + "\r\n");
    } else {
        const QJsonObject object = QJsonDocument::fromJson(QByteArray::fromStdString(answer)).object();
        QCOMPARE(object.value("code").toInt(-1), 0);
        const QJsonArray data = object.value("data").toArray();
        QCOMPARE(data.size(), 2);
        QCOMPARE(data[0].toObject().value("port").toInt(), first);
        QCOMPARE(data[1].toObject().value("bind_ip").toString(), QString("198.51.100.11"));
    }
    // The fake keeps the fields of its last request. state=all arrives as an empty value, and the
    // account goes out scrambled.
    QCOMPARE(service.lastField("num"), std::string("2"));
    QCOMPARE(service.lastField("country"), std::string("US"));
    QCOMPARE(service.lastField("state"), std::string());
    QCOMPARE(transit::unscramble(service.lastField("user")), std::string("demo@kavoli.test"));
    QCOMPARE(transit::unscramble(service.lastField("pwd")), std::string("demo1234"));

    // One report per extracted line: port first + i with bind_ip ending in 10 + i, read within 3 s
    // each.
    for (int i = 0; reportPortKnown && i < 2; ++i) {
        QVERIFY(reports.hasPendingDatagrams() || reports.waitForReadyRead(3000));
        const QByteArray datagram = reports.receiveDatagram().data();
        const QJsonObject forward = QJsonDocument::fromJson(datagram).object().value("ApiForward").toObject();
        QCOMPARE(forward.value("port").toString(), QString::number(first + i));
        QCOMPARE(forward.value("bind_ip").toString(), QString("198.51.100.%1").arg(10 + i));
        QCOMPARE(forward.value("city").toString(), QString("Dallas"));
        QCOMPARE(forward.value("country").toString(), QString("US"));
        QCOMPARE(forward.value("Isp").toString(), QString("Example ISP"));
    }
    const int fd = socksConnect(first + 1, "127.0.0.1", m_target->port());
    QVERIFY(fd >= 0);
    QCOMPARE(httpGet(fd, "/whoami"), std::string("127.0.0.2"));
    ::close(fd);
    QCOMPARE(socksReplyCode(start, "127.0.0.1", m_target->port()), 0x02); // left free
    // A port opened for the extraction closes again when released.
    QCOMPARE(envelopeCode(postForm(api, "/api/del_port_session", { { "port", std::to_string(first) } })), 0);
    // Inside the range the port stays open but unbound (code 2). Outside it, the port closes and
    // gives no reply code (-1).
    QCOMPARE(socksReplyCode(first, "127.0.0.1", m_target->port()), outsideRange ? -1 : 0x02);
}

// Lines with very long values still reach the client as datagrams it reads whole (512-byte buffer, text
// up to the first zero byte) and can parse.
void TestTransitEndToEnd::extractionReportsFitTheClientsBuffer()
{
    // A 253-byte host name: three 63-byte labels and one 61-byte label joined by three dots.
    const std::string host = std::string(63, 'a') + "." + std::string(63, 'b') + "." + std::string(63, 'c')
        + "." + std::string(61, 'd');
    std::string city, isp;
    for (int i = 0; i < 14; ++i)
        city += "東京都"; // the line service's values are at most 128 bytes
    for (int i = 0; i < 32; ++i)
        isp += "\xF0\x9F\x93\xA1";
    // 128 double quotes, each of which doubles in size when escaped in JSON.
    const std::string country(128, '"');
    FakeLineService service(m_socksA);
    service.setLineValues(
        { { "ip", host }, { "city", city + "ab" }, { "country", country }, { "isp", isp } });
    int reportPort = 0;
    const int reports = boundDatagramSocket(reportPort);
    QVERIFY(reports >= 0);
    Peers peers;
    const int api = freePort();
    const int start = freePortRange(2);
    QVERIFY(peers.transit(api, start, 2, { "-tcpport=127.0.0.1:" + QString::number(reportPort) },
        { "KAVOLI_API_BASE=" + service.baseUrl() }));
    QCOMPARE(httpGetUrl(api, "/v1/ips?num=1&t=txt&port=" + std::to_string(start)),
        "127.0.0.1:" + std::to_string(start) + "\r\n");
    char buffer[512] = {};
    // MSG_TRUNC makes recv return the datagram's full size even when it is larger than the buffer,
    // so an oversized report shows as more than 511.
    const ssize_t received = ::recv(reports, buffer, sizeof buffer, MSG_TRUNC);
    ::close(reports);
    // At most 511 bytes keeps the last buffer byte zero, as the client reads text up to the first
    // zero.
    QVERIFY2(received > 0 && received <= 511, std::to_string(received).c_str());
    QJsonParseError error;
    const QJsonObject forward
        = QJsonDocument::fromJson(QByteArray(buffer), &error).object().value("ApiForward").toObject();
    QCOMPARE(error.error, QJsonParseError::NoError);
    // The host must arrive whole. City, country and Isp may be cut short, but only to a prefix,
    // and Isp must not be cut to nothing.
    QCOMPARE(forward.value("bind_ip").toString().toStdString(), host);
    QCOMPARE(forward.value("port").toString(), QString::number(start));
    QVERIFY(QString::fromStdString(city).startsWith(forward.value("city").toString()));
    QVERIFY(QString::fromStdString(country).startsWith(forward.value("country").toString()));
    QVERIFY(QString::fromStdString(isp).startsWith(forward.value("Isp").toString()));
    QVERIFY(!forward.value("Isp").toString().isEmpty());
}

// The same road with the local service as the line service: sign in, start with the session, extract.
void TestTransitEndToEnd::extractionAgainstLocalService()
{
    DevService service;
    QVERIFY2(service.start({ "--upstream", QString("127.0.0.1:%1").arg(m_socksA) }),
        qPrintable(service.errorString()));
    httplib::Client client(service.baseUrl().toStdString());
    // The email goes scrambled and the password plain in the multipart login form.
    const httplib::MultipartFormDataItems login { { "email", transit::scramble("demo@kavoli.test"), "", "" },
        { "password", "demo1234", "", "" } };
    const auto signedIn = client.Post("/client/user/login", login);
    QVERIFY(signedIn);
    const QJsonObject reply = QJsonDocument::fromJson(QByteArray::fromStdString(signedIn->body)).object();
    // The session id from the login is what the service is started with.
    const QString session = reply.value("data").toObject().value("session_id").toString();
    QVERIFY2(!session.isEmpty(), signedIn->body.c_str());

    Peers peers;
    QUdpSocket reports;
    QVERIFY(reports.bind(QHostAddress(QHostAddress::LocalHost), 0));
    const int api = freePort();
    const int start = freePortRange(3);
    QVERIFY(peers.transit(api, start, 3,
        { "-session=" + session, "-tcpport=127.0.0.1:" + QString::number(reports.localPort()) },
        { "KAVOLI_API_BASE=" + service.baseUrl() }));
    const std::string answer = httpGetUrl(api,
        "/v1/ips?num=1&country=all&state=all&city=all&zip=all&t=txt&port=" + std::to_string(start)
            + "&isp=all&start=&end=");
    QCOMPARE(answer, "127.0.0.1:" + std::to_string(start) + "\r\n");
    QVERIFY(reports.hasPendingDatagrams() || reports.waitForReadyRead(3000));
    const QJsonObject forward
        = QJsonDocument::fromJson(reports.receiveDatagram().data()).object().value("ApiForward").toObject();
    QCOMPARE(forward.value("port").toString(), QString::number(start));
    QVERIFY(!forward.value("bind_ip").toString().isEmpty());
    const int fd = socksConnect(start, "127.0.0.1", m_target->port());
    QVERIFY(fd >= 0);
    QCOMPARE(httpGet(fd, "/whoami"), std::string("127.0.0.2"));
    ::close(fd);
}

void TestTransitEndToEnd::extractionFailures_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QString>("message");
    // Each row must come back with code 1 and, when one is given, that msg, and no port gets
    // bound. An empty refusal leaves the fake answering normally.
    QTest::newRow("num zero") << "num=0&t=txt"
                              << ""
                              << "num must be 1 to 200";
    QTest::newRow("unknown answer type") << "num=1&t=xml"
                                         << ""
                                         << "t must be txt or json";
    QTest::newRow("port not a number") << "num=1&t=txt&port=x"
                                       << ""
                                       << "invalid port";
    QTest::newRow("service refuses") << "num=1&t=json"
                                     << "no lines for you"
                                     << "no lines for you";
}

void TestTransitEndToEnd::extractionFailures()
{
    QFETCH(QString, query);
    QFETCH(QString, refusal);
    QFETCH(QString, message);
    FakeLineService service(m_socksA);
    service.refuse(refusal.toStdString());
    Peers peers;
    const int api = freePort();
    const int start = freePortRange(2);
    QVERIFY(peers.transit(
        api, start, 2, {}, { "KAVOLI_API_BASE=http://127.0.0.1:" + QString::number(service.port()) }));
    const QJsonObject object = QJsonDocument::fromJson(
        QByteArray::fromStdString(httpGetUrl(api, "/v1/ips?" + query.toStdString())))
                                   .object();
    QCOMPARE(object.value("code").toInt(0), 1);
    if (!message.isEmpty())
        QCOMPARE(object.value("msg").toString(), message);
    QCOMPARE(socksReplyCode(start, "127.0.0.1", m_target->port()), 0x02);
}

void TestTransitEndToEnd::stopEndsService()
{
    Peers peers;
    const int api = freePort();
    const int start = freePortRange(2);
    QProcess *transit = peers.transit(api, start, 2);
    QVERIFY(transit);
    // /stop answers with code 0 before the process ends, and the process then exits with code 0
    // within 5 s.
    QCOMPARE(envelopeCode(postForm(api, "/stop", {})), 0);
    QVERIFY(transit->waitForFinished(5000));
    QCOMPARE(transit->exitCode(), 0);
    // No SOCKS reply code at all: nothing serves the proxy port any more.
    QCOMPARE(socksReplyCode(start, "127.0.0.1", 80), -1);
}

QTEST_GUILESS_MAIN(TestTransitEndToEnd)
void TestTransitEndToEnd::portServedByAnotherProgram_data()
{
    QTest::addColumn<bool>("inRange");
    QTest::newRow("outside the range") << false;
    QTest::newRow("inside the range") << true;
}

// A port another program listens on (with SO_REUSEPORT, as the relay's own acceptors do) is refused, not
// shared: sharing would split its connections between the two.
void TestTransitEndToEnd::portServedByAnotherProgram()
{
    QFETCH(bool, inRange);
    // Three free ports, of which the service gets the first two. inRange puts the foreign listener
    // on the second one; otherwise it takes the third, outside the range.
    const int start = freePortRange(3);
    const int taken = inRange ? start + 1 : start + 2;
    const int other = sharingListener(taken);
    QVERIFY(other >= 0);
    Peers peers;
    const int api = freePort();
    QVERIFY(peers.transit(api, start, 2, {}, { "KAVOLI_TRANSIT_THREADS=2" }));
    const std::string answer = transit::unscramble(
        postForm(api, "/api/set_port_session", bindFields(taken, "127.0.0.1:" + std::to_string(m_socksA))));
    // Code 1 with the "is not available" message, so the port is refused rather than shared.
    QCOMPARE(envelopeCode(answer), 1);
    QVERIFY2(QString::fromStdString(answer).contains("is not available"), answer.c_str());
    // A port of the range that no other program holds still binds.
    const std::string own
        = postForm(api, "/api/set_port_session", bindFields(start, "127.0.0.1:" + std::to_string(m_socksA)));
    QCOMPARE(envelopeCode(transit::unscramble(own)), 0);
    ::close(other);
}

// A second copy started with the same ports gets none of them: neither the proxy ports nor the API port.
void TestTransitEndToEnd::secondServiceTakesNoPortOfTheFirst()
{
    Peers peers;
    const int api = freePort();
    const int start = freePortRange(2);
    const QStringList twoLoops { "KAVOLI_TRANSIT_THREADS=2" };
    QVERIFY(peers.transit(api, start, 2, {}, twoLoops));
    const int secondApi = freePort();
    // The second copy starts on the same range with its own API port. Binding a port the first
    // copy holds fails with code 1.
    QVERIFY(peers.transit(secondApi, start, 2, {}, twoLoops));
    const std::string answer = transit::unscramble(postForm(
        secondApi, "/api/set_port_session", bindFields(start, "127.0.0.1:" + std::to_string(m_socksA))));
    QCOMPARE(envelopeCode(answer), 1);

    // A third copy on the first one's API port must exit with code 1 within 5 s.
    QProcess *third = peers.transit(api, freePortRange(2), 2, {}, twoLoops);
    QVERIFY(third);
    QVERIFY(third->waitForFinished(5000));
    QCOMPARE(third->exitCode(), 1);
}

namespace {
// Negative sentinels for the data rows. -1 and -2 are targets, and the -1 in the bind column means
// a fresh port outside the range. The two -1 values live in different columns.
constexpr int kBoundPortItself = -1;
constexpr int kApiPort = -2;
constexpr int kOutsideTheRange = -1;

// First non-loopback IPv4 address, or an empty string when there is none.
QString interfaceAddress()
{
    for (const QHostAddress &address : QNetworkInterface::allAddresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback())
            return address.toString();
    }
    return {};
}
} // namespace

void TestTransitEndToEnd::lineLeadingBackIsRefused_data()
{
    QTest::addColumn<int>("bindIndex");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("targetIndex");
    QTest::newRow("another proxy port") << 10 << "127.0.0.1" << 11;
    QTest::newRow("the port itself") << 10 << "127.0.0.1" << kBoundPortItself;
    QTest::newRow("the API port") << 10 << "127.0.0.1" << kApiPort;
    QTest::newRow("localhost") << 10 << "localhost" << 11;
    QTest::newRow("IPv6 loopback") << 10 << "[::1]" << 11;
    QTest::newRow("unspecified address") << 10 << "0.0.0.0" << 11;
    QTest::newRow("outside port to itself") << kOutsideTheRange << "127.0.0.1" << kBoundPortItself;
    // The interface row is added only when such an address exists.
    if (!interfaceAddress().isEmpty())
        QTest::newRow("an interface address") << 10 << interfaceAddress() << 11;
}

// A line whose server is a port of the service itself would relay every connection back into the service.
void TestTransitEndToEnd::lineLeadingBackIsRefused()
{
    QFETCH(int, bindIndex);
    QFETCH(QString, host);
    QFETCH(int, targetIndex);
    const int bound = bindIndex == kOutsideTheRange ? freePort() : port(bindIndex);
    // The target is the bound port itself, the API port, or another index of the range.
    const int target = targetIndex == kBoundPortItself ? bound
        : targetIndex == kApiPort                      ? m_api
                                                       : port(targetIndex);
    const std::string server = host.toStdString() + ":" + std::to_string(target);
    const std::string answer
        = transit::unscramble(postForm(m_api, "/api/set_port_session", bindFields(bound, server)));
    QCOMPARE(envelopeCode(answer), 1);
    QVERIFY2(QString::fromStdString(answer).contains("is a port of this service"), answer.c_str());
    // A refused port inside the range stays unbound (code 2). A port outside the range was never
    // opened (-1).
    QCOMPARE(socksReplyCode(bound, "127.0.0.1", m_target->port()), bindIndex == kOutsideTheRange ? -1 : 0x02);
}

// Two relays whose lines lead to each other: a client connection must not grow into a chain of connections
// that lasts until the time-outs. The chain stops at the per-port handshake limit and the client gets its
// answer at once.
void TestTransitEndToEnd::loopThroughAnotherRelayEndsAtOnce()
{
    Peers peers;
    // Long time-outs, so only the per-port limit of 32 handshakes can cut the chain short.
    const QStringList environment { "KAVOLI_TRANSIT_HANDSHAKE_TIMEOUT_MS=60000",
        "KAVOLI_TRANSIT_CONNECT_TIMEOUT_MS=60000", "KAVOLI_TRANSIT_PORT_HANDSHAKES=32" };
    const int apiA = freePort();
    const int portA = freePortRange(1);
    QVERIFY(peers.transit(apiA, portA, 1, {}, environment));
    const int apiB = freePort();
    const int portB = freePortRange(1);
    QVERIFY(peers.transit(apiB, portB, 1, {}, environment));
    const auto bind = [](int api, int port, int upstream) {
        return envelopeCode(transit::unscramble(postForm(
            api, "/api/set_port_session", bindFields(port, "127.0.0.1:" + std::to_string(upstream)))));
    };
    // Each service's line leads to the other one's port. A port of another process is not one of
    // the service's own, so both binds succeed.
    QCOMPARE(bind(apiA, portA, portB), 0);
    QCOMPARE(bind(apiB, portB, portA), 0);

    QElapsedTimer clock;
    clock.start();
    QCOMPARE(
        socksReplyCode(portA, "127.0.0.1", m_target->port()), 0x01); // gives up after 5 s without an answer
    // The answer must come well before 5 s, so the chain ended at the handshake limit and not
    // through a time-out.
    QVERIFY(clock.elapsed() < 5000);
    for (int api : { apiA, apiB }) {
        const QJsonObject status = QJsonDocument::fromJson(
            QByteArray::fromStdString(postForm(api, "/api/get_server_status", { { "x", "1" } })))
                                       .object()
                                       .value("data")
                                       .toObject();
        // Afterwards each service holds between 0 and 64 connections, twice the handshake limit.
        QVERIFY2(status.value("connections").toInt(-1) >= 0 && status.value("connections").toInt() <= 64,
            qPrintable(QString::number(status.value("connections").toInt())));
    }
}

#include "tst_transit_e2e.moc"
