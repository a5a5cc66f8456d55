// The client starts the transit service each of its three ways, checks it through its control interface
// and stops it there, as the screens do after sign-in.
#include "../../integration/account/client_fixture.h"
#include "loopback.h"

#include "controller/controller.h"
#include "log_capture.h"

#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

namespace {

// Polls while the event loop runs, so replies keep arriving.
template<typename Condition> bool waitUntil(Condition condition, int ms = 10000)
{
    // Checks the condition every 50 ms, and qWait runs the event loop in between; returns true as
    // soon as the condition holds, even on the first check, and false once more than ms
    // milliseconds have passed.
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > ms)
            return false;
        QTest::qWait(50);
    }
    return true;
}

} // namespace

// startCheckAndStop runs once for each way to start the service, then secondChildStartIsRefused
// runs; each step expects no service on the control port beforehand and leaves none behind.
class TestTransitControl : public QObject
{
    Q_OBJECT
    ClientFixture m_client;
    int m_apiPort = 0;

    // Maps a data row's way to a Controller start call: "child" and "detached" are matched by
    // name, and any other value takes the library way.
    bool start(const QString &way)
    {
        Controller *c = m_client.controller;
        if (way == "child")
            return c->startProxy();
        if (way == "detached")
            return c->startServerProxy();
        return c->loadStartProxyDll();
    }

private slots:
    void initTestCase();
    void startCheckAndStop_data();
    void startCheckAndStop();
    void secondChildStartIsRefused();
    void cleanupTestCase();
};

void TestTransitControl::initTestCase()
{
    m_apiPort = freeLoopbackPort();
    QVERIFY(m_apiPort > 0);
    // Set before setUp so the Controller takes this port, which the QCOMPARE below confirms.
    qputenv("KAVOLI_TRANSIT_API_PORT", QByteArray::number(m_apiPort));
    QVERIFY(m_client.setUp(3000));
    Controller *c = m_client.controller;
    QCOMPARE(c->getLocalPort(), m_apiPort);
    c->setInstallFolder(qEnvironmentVariable("KAVOLI_BUILD_DIR") + "/bin");
    QVERIFY(m_client.signIn());
    c->setStartPort(freeLoopbackPort());
    c->setPortNum(3);
}

void TestTransitControl::startCheckAndStop_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("child process") << "child";
    QTest::newRow("detached process") << "detached";
    QTest::newRow("library in the client") << "library";
}

void TestTransitControl::startCheckAndStop()
{
    QFETCH(QString, way);
    // A service left running would make the accept checks below pass without this start.
    QVERIFY2(!acceptsOnLoopback(m_apiPort), "a transit service from an earlier step still runs");
    QVERIFY(start(way));
    QVERIFY2(
        waitUntil([this] { return acceptsOnLoopback(m_apiPort); }), "the control interface never came up");

    LogCapture log;
    // The status is visible only in the log, so the capture opened before the call waits for the
    // success line.
    m_client.controller->getServerStatus();
    QVERIFY2(
        waitUntil([&log] { return log.contains("<--The local transit service started successfully-->"); }),
        qPrintable(log.lines().join('\n')));
    QVERIFY(!log.contains("dealGetServerStatus -- FAILED"));

    m_client.controller->endProxy();
    QVERIFY2(waitUntil([this] { return !acceptsOnLoopback(m_apiPort); }), "the transit service did not stop");
}

void TestTransitControl::secondChildStartIsRefused()
{
    Controller *c = m_client.controller;
    QVERIFY(c->startProxy());
    QVERIFY(waitUntil([this] { return acceptsOnLoopback(m_apiPort); }));
    LogCapture log;
    // While a child service is running, a second startProxy must return false and log that the
    // agent has started.
    QVERIFY(!c->startProxy());
    QVERIFY(log.contains("<Agent started-->"));
    c->endProxy();
    QVERIFY(waitUntil([this] { return !acceptsOnLoopback(m_apiPort); }));
}

void TestTransitControl::cleanupTestCase()
{
    // A detached service left by a failed step must not outlive the test.
    QProcess::execute("pkill", { "-f", "--", QString("-api_port=%1").arg(m_apiPort) });
}

QTEST_MAIN(TestTransitControl)
#include "tst_transit_control.moc"
