// A bound port checked for real: through a SOCKS5 port (microsocks sending from 127.0.0.2, as a line
// would from its exit address) to the local service's address probe.
#include "dev_service.h"
#include "loopback.h"
#include "net/port_probe.h"

#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

namespace { } // namespace

class TestPortProbe : public QObject
{
    Q_OBJECT
    DevService m_service;
    // Started in initTestCase and killed in cleanupTestCase. Its port comes from freeLoopbackPort.
    QProcess m_socks;
    int m_socksPort = 0;

    PortProbeResult probe(int port, const QString &url)
    {
        auto *probe = new PortProbe(QStringLiteral("127.0.0.1"), port, QUrl(url), 5000);
        QSignalSpy finished(probe, &PortProbe::finished);
        probe->start();
        if (!finished.wait(8000))
            return {};
        // The result is the first argument of the first finished emission. The qRegisterMetaType
        // call in initTestCase is what lets the spy hold it.
        return finished.first().first().value<PortProbeResult>();
    }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void readsExitAddressAndTimes();
    void reportsWhatWentWrong_data();
    void reportsWhatWentWrong();
    void exitAddressOfAnswer_data();
    void exitAddressOfAnswer();
};

void TestPortProbe::initTestCase()
{
    qRegisterMetaType<PortProbeResult>();
    QVERIFY2(m_service.start(), qPrintable(m_service.errorString()));
    QVERIFY2(!QStandardPaths::findExecutable("microsocks").isEmpty(), "microsocks is needed (scripts/deps)");
    m_socksPort = freeLoopbackPort();
    m_socks.start("microsocks", { "-i", "127.0.0.1", "-p", QString::number(m_socksPort), "-b", "127.0.0.2" });
    QVERIFY(m_socks.waitForStarted(5000));
    // microsocks may need a moment to start listening. Short connection attempts repeat until one
    // succeeds, for up to 5 s.
    QTRY_VERIFY_WITH_TIMEOUT(
        [this] {
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, quint16(m_socksPort));
            return s.waitForConnected(200);
        }(),
        5000);
}

void TestPortProbe::cleanupTestCase()
{
    m_socks.kill();
    m_socks.waitForFinished(3000);
}

void TestPortProbe::readsExitAddressAndTimes()
{
    // By name, as the probe setting is written: the name is resolved at the far end.
    QString url = m_service.baseUrl() + "/probe/ip";
    url.replace("127.0.0.1", "localhost");
    const PortProbeResult result = probe(m_socksPort, url);
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(result.port, m_socksPort);
    QCOMPARE(result.exitIp, QStringLiteral("127.0.0.2"));
    QVERIFY(result.connectMs >= 0);
    // The first byte cannot arrive before the connection is made, so the two timings must be
    // ordered.
    QVERIFY(result.firstByteMs >= result.connectMs);
}

void TestPortProbe::reportsWhatWentWrong_data()
{
    QTest::addColumn<bool>("portOpen");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("error");
    // An empty expected error means any non-empty message is accepted for a refused port.
    QTest::newRow("nothing serves the port") << false << "/probe/ip"
                                             << "";
    QTest::newRow("the probe answers no address") << true << "/no/such/path"
                                                  << "the probe's answer names no address";
}

void TestPortProbe::reportsWhatWentWrong()
{
    QFETCH(bool, portOpen);
    QFETCH(QString, path);
    QFETCH(QString, error);
    // A port freshly taken from freeLoopbackPort has nothing listening on it, so the probe meets a
    // closed port.
    const PortProbeResult result
        = probe(portOpen ? m_socksPort : freeLoopbackPort(), m_service.baseUrl() + path);
    QVERIFY(!result.ok);
    QVERIFY(!result.error.isEmpty());
    if (!error.isEmpty())
        QCOMPARE(result.error, error);
    QVERIFY(result.exitIp.isEmpty());
}

void TestPortProbe::exitAddressOfAnswer_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("address");
    // In these rows, probeExitAddress gives an address only for a 200 answer with a complete head
    // and a body that parses as an address, without its trailing newline. A 404, a cut-off head
    // and a non-address body each give an empty string.
    QTest::newRow("text") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\n203.0.113.7\n")
                          << "203.0.113.7";
    QTest::newRow("ipv6") << QByteArray("HTTP/1.1 200 OK\r\n\r\n2001:db8::1") << "2001:db8::1";
    QTest::newRow("not found") << QByteArray("HTTP/1.1 404 Not Found\r\n\r\n203.0.113.7") << "";
    QTest::newRow("head cut short") << QByteArray("HTTP/1.1 200 OK\r\nContent-") << "";
    QTest::newRow("body is no address") << QByteArray("HTTP/1.1 200 OK\r\n\r\n<html>") << "";
}

void TestPortProbe::exitAddressOfAnswer()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, address);
    QCOMPARE(probeExitAddress(answer), address);
}

QTEST_MAIN(TestPortProbe)
#include "tst_port_probe.moc"
