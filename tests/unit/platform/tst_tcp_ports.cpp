#include "platform/platform.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

Q_DECLARE_METATYPE(QHostAddress)

// Ports taken by other programs, as the port report and the bind test see them, against real sockets.
class TestTcpPorts : public QObject
{
    Q_OBJECT
private slots:
    void listeningPortIsInUse_data();
    void listeningPortIsInUse();
    void freePortIsNot();
    void connectionsHoldTheirPorts();
    void closedServerPortIsFreeAgain();
    void namedProgramsAreLeftOut();
    void bindTestOutsidePortNumbers();
};

namespace {

int unusedPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost))
        return 0;
    return probe.serverPort(); // free again once probe goes
}

QString ownProgram()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

} // namespace

void TestTcpPorts::listeningPortIsInUse_data()
{
    QTest::addColumn<QHostAddress>("address");
    QTest::addColumn<bool>("blocksIpv4Bind");
    QTest::newRow("IPv4 loopback") << QHostAddress(QHostAddress::LocalHost) << true;
    QTest::newRow("all IPv4 addresses") << QHostAddress(QHostAddress::AnyIPv4) << true;
    // A listener on the IPv6 loopback alone leaves the port free for IPv4.
    QTest::newRow("IPv6 loopback") << QHostAddress(QHostAddress::LocalHostIPv6) << false;
}

void TestTcpPorts::listeningPortIsInUse()
{
    QFETCH(QHostAddress, address);
    QFETCH(bool, blocksIpv4Bind);
    QTcpServer server;
    if (!server.listen(address))
        QSKIP(qPrintable(
            QStringLiteral("cannot listen on %1: %2").arg(address.toString(), server.errorString())));
    const int port = server.serverPort();
    QVERIFY(platform::tcpPortsInUse().contains(port));
    QCOMPARE(platform::tcpPortInUse(port), blocksIpv4Bind);
    server.close();
    QVERIFY(!platform::tcpPortsInUse().contains(port));
    QVERIFY(!platform::tcpPortInUse(port));
}

void TestTcpPorts::freePortIsNot()
{
    const int port = unusedPort();
    QVERIFY(port > 0);
    const QList<int> inUse = platform::tcpPortsInUse();
    QVERIFY(!inUse.contains(port));
    QVERIFY(!platform::tcpPortInUse(port));
    QVERIFY(std::is_sorted(inUse.begin(), inUse.end()));
    QCOMPARE(QSet<int>(inUse.begin(), inUse.end()).size(), inUse.size());
}

// Both ends of an open connection hold their local ports; once the client has closed first, its port
// only waits out its time and no program holds it.
void TestTcpPorts::connectionsHoldTheirPorts()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server.serverPort());
    QVERIFY(client.waitForConnected(5000));
    QVERIFY(server.waitForNewConnection(5000));
    QTcpSocket *accepted = server.nextPendingConnection();
    const int clientPort = client.localPort();
    QVERIFY(platform::tcpPortsInUse().contains(clientPort));
    QVERIFY(platform::tcpPortInUse(clientPort));

    client.disconnectFromHost();
    QTRY_COMPARE(accepted->state(), QAbstractSocket::UnconnectedState);
    accepted->close();
    server.close();
    QTRY_VERIFY(!platform::tcpPortsInUse().contains(clientPort));
}

// A server that closed its connections first leaves them waiting out their time on its port; a new
// server (the transit service started again) can still take the port.
void TestTcpPorts::closedServerPortIsFreeAgain()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    const int port = server.serverPort();
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(client.waitForConnected(5000));
    QVERIFY(server.waitForNewConnection(5000));
    QTcpSocket *accepted = server.nextPendingConnection();
    accepted->disconnectFromHost();
    QTRY_COMPARE(client.state(), QAbstractSocket::UnconnectedState);
    client.close();
    server.close();
    QTRY_VERIFY(!platform::tcpPortsInUse().contains(port));
    QVERIFY(!platform::tcpPortInUse(port));
}

void TestTcpPorts::namedProgramsAreLeftOut()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    const int port = server.serverPort();
    QVERIFY(!platform::tcpPortsInUse({ ownProgram() }).contains(port));
    QVERIFY(platform::tcpPortsInUse({ QStringLiteral("proxyTamselS5") }).contains(port));
}

void TestTcpPorts::bindTestOutsidePortNumbers()
{
    QVERIFY(!platform::tcpPortInUse(0));
    QVERIFY(!platform::tcpPortInUse(-1));
    QVERIFY(!platform::tcpPortInUse(65536));
}

QTEST_GUILESS_MAIN(TestTcpPorts)
#include "tst_tcp_ports.moc"
