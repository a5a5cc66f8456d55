/*
 * Loads the transit's shared library with dlopen and drives it only through its exported
 * StartProxy entry, as the client does. StartProxy returns -1 when it rejects its arguments, 0
 * when it starts the service and 1 when a service already runs in the process. The tests relay a
 * request through a bound port. They check that /stop takes down both the control API and the
 * relay, and that a later StartProxy call starts everything again. The last test starts with a
 * report address that has no port, then passes the full address in a second call that returns 1;
 * only bindings made after that call are reported.
 */
#include "transit_test_support.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QtTest>

#include <dlfcn.h>
#include <unistd.h>

using namespace transittest;

namespace {

using StartProxyFunction = int64_t (*)(const char *, int, const char *, int, int, int, int, const char *, int,
    const char *, int, const char *, int, const char *, int, const char *, int, const char *, int);

// Defaults for every StartProxy argument; the tests overwrite apiPort and startPort, and
// invalidArguments relies on an apiPort of 0 being rejected.
struct Arguments
{
    std::string user = "demo@kavoli.test";
    std::string password = "demo1234";
    int apiPort = 0;
    int startPort = 0;
    int count = 2;
    std::string session = "session-1";
    std::string localIp = "127.0.0.1";
    std::string report = "127.0.0.1:9";
    std::string apiBase = "http://127.0.0.1:1";
    std::string clientBase = "http://127.0.0.1:1";
};

// Passes each string as a pointer plus its byte length, so the library is given explicit lengths
// rather than relying on terminators; the last pair is the literal "true" with length 4.
int64_t call(StartProxyFunction start, const Arguments &a)
{
    return start(a.user.c_str(), int(a.user.size()), a.password.c_str(), int(a.password.size()), a.apiPort,
        a.startPort, a.count, a.session.c_str(), int(a.session.size()), a.localIp.c_str(),
        int(a.localIp.size()), a.report.c_str(), int(a.report.size()), a.apiBase.c_str(),
        int(a.apiBase.size()), a.clientBase.c_str(), int(a.clientBase.size()), "true", 4);
}

// Used both to confirm that a started service is up and, negated inside QTRY_VERIFY_WITH_TIMEOUT,
// to wait for it to go down after /stop.
bool apiAnswers(int port)
{
    return envelopeCode(postForm(port, "/api/get_server_status", {})) == 0;
}

} // namespace

// The library form, loaded the way the client loads it, serves the same relay and control interface.
class TestTransitLibrary : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void invalidArguments_data();
    void invalidArguments();
    void startRelayStopAndStartAgain();
    void startsBeforeTheReportPortIsKnown();

private:
    // Resolved once in initTestCase; the library handle is never closed, so the pointer stays
    // valid for every test.
    StartProxyFunction m_start = nullptr;
};

void TestTransitLibrary::initTestCase()
{
    // RTLD_NOW makes unresolved symbols fail here instead of in the middle of a test; RTLD_LOCAL
    // keeps the library's symbols out of the global namespace.
    void *library = dlopen(buildPath("lib/libproxyTamselS5.so").toUtf8().constData(), RTLD_NOW | RTLD_LOCAL);
    QVERIFY2(library, dlerror());
    m_start = reinterpret_cast<StartProxyFunction>(dlsym(library, "StartProxy"));
    QVERIFY(m_start);
}

void TestTransitLibrary::invalidArguments_data()
{
    QTest::addColumn<int>("apiPort");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("localIp");
    QTest::newRow("api port zero") << 0 << 2 << "127.0.0.1";
    // An apiPort of -1 means "use a free port", so only the range is wrong: starting near a free
    // port, 70000 ports run far past 65535.
    QTest::newRow("range past 65535") << -1 << 70000 << "127.0.0.1";
    QTest::newRow("local address not an address") << -1 << 2 << "localhost; rm";
}

void TestTransitLibrary::invalidArguments()
{
    QFETCH(int, apiPort);
    QFETCH(int, count);
    QFETCH(QString, localIp);
    Arguments arguments;
    // A negative row value stands for a real free port, so each row fails for its own reason
    // alone.
    arguments.apiPort = apiPort < 0 ? freePort() : apiPort;
    arguments.startPort = freePortRange(2);
    arguments.count = count;
    arguments.localIp = localIp.toStdString();
    QCOMPARE(call(m_start, arguments), int64_t(-1));
}

void TestTransitLibrary::startRelayStopAndStartAgain()
{
    TargetServer target;
    Peers peers;
    const int socks = freePort();
    QVERIFY(peers.microsocks(socks, "demo@kavoli.test", "demo1234"));
    Arguments arguments;
    arguments.apiPort = freePort();
    arguments.startPort = freePortRange(2);
    // The second round proves that /stop releases the ports and the one-service-per-process guard,
    // so StartProxy returns 0 again.
    for (int round = 0; round < 2; ++round) {
        QCOMPARE(call(m_start, arguments), int64_t(0));
        QCOMPARE(call(m_start, arguments), int64_t(1)); // one service per process
        QVERIFY(apiAnswers(arguments.apiPort));
        // Binds relay port startPort + 1 to the SOCKS peer started above; only a non-empty reply
        // is required here.
        const std::string bound = postForm(arguments.apiPort, "/api/set_port_session",
            bindFields(arguments.startPort + 1, "127.0.0.1:" + std::to_string(socks)));
        QVERIFY(!bound.empty());
        // Client goes to relay port startPort + 1, then to the SOCKS peer, then to the target; the
        // body must arrive unchanged.
        const int fd = socksConnect(arguments.startPort + 1, "127.0.0.1", target.port());
        QVERIFY(fd >= 0);
        QVERIFY(httpGet(fd, "/data") == target.data());
        ::close(fd);
        QCOMPARE(envelopeCode(postForm(arguments.apiPort, "/stop", {})), 0);
        // The stop is not immediate, so the API is polled for up to 5 s until it no longer
        // answers.
        QTRY_VERIFY_WITH_TIMEOUT(!apiAnswers(arguments.apiPort), 5000);
        QCOMPARE(socksReplyCode(arguments.startPort + 1, "127.0.0.1", target.port()), -1);
    }
}

// The client may load the library before its report socket has a port; it passes "127.0.0.1:" then and
// calls again once the port is known.
void TestTransitLibrary::startsBeforeTheReportPortIsKnown()
{
    Peers peers;
    const int socks = freePort();
    QVERIFY(peers.microsocks(socks, "demo@kavoli.test", "demo1234"));
    FakeLineService lines(socks);
    QUdpSocket reports;
    QVERIFY(reports.bind(QHostAddress(QHostAddress::LocalHost), 0));
    Arguments arguments;
    arguments.apiPort = freePort();
    arguments.startPort = freePortRange(2);
    arguments.apiBase = lines.baseUrl().toStdString();
    arguments.report = "127.0.0.1:";
    QCOMPARE(call(m_start, arguments), int64_t(0));
    const auto extract = [&](int port) {
        return httpGetUrl(arguments.apiPort, "/v1/ips?num=1&t=txt&port=" + std::to_string(port));
    };
    // The first port must still be served even though no report port was known at start.
    QCOMPARE(extract(arguments.startPort), "127.0.0.1:" + std::to_string(arguments.startPort) + "\r\n");

    // The second call returns 1 because the service already runs, yet the library takes the new
    // report address from it.
    arguments.report = "127.0.0.1:" + std::to_string(reports.localPort());
    QCOMPARE(call(m_start, arguments), int64_t(1));
    QCOMPARE(
        extract(arguments.startPort + 1), "127.0.0.1:" + std::to_string(arguments.startPort + 1) + "\r\n");
    // A datagram is awaited for the binding made after the report port was given; its ApiForward
    // object must name that port.
    QVERIFY(reports.waitForReadyRead(3000));
    const QJsonObject forward
        = QJsonDocument::fromJson(reports.receiveDatagram().data()).object().value("ApiForward").toObject();
    QCOMPARE(forward.value("port").toString(), QString::number(arguments.startPort + 1));
    QVERIFY(!reports.hasPendingDatagrams()); // nothing was sent for the first binding

    // An extra form field must not stop /stop from working.
    QCOMPARE(envelopeCode(postForm(arguments.apiPort, "/stop", { { "x", "1" } })), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!apiAnswers(arguments.apiPort), 5000);
}

QTEST_GUILESS_MAIN(TestTransitLibrary)
#include "tst_transit_library.moc"
