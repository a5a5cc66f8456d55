// The road of a line, driven through the Controller as the screens drive it: sign in to the local service,
// extract lines of a city, start the transit service, bind a line to a local port, fetch through that port
// with curl (the line's upstream is microsocks with the account's name and password), release the port, and
// bring the bindings back after the transit service went away.
#include "../../integration/account/client_fixture.h"
#include "../transit/transit_test_support.h"
#include "loopback.h"

#include "controller/controller.h"
#include "model/port_info.h"
#include "model/port_session.h"
#include "model/proxy_server_info.h"
#include "model/user_info.h"

#include <QDir>
#include <QSettings>
#include <QTcpSocket>
#include <QUdpSocket>
#include <QtTest>

#include <csignal>
#include <unistd.h>

namespace {

const QString kCity = QStringLiteral("Dallas");
constexpr int kPorts = 3;

// Transit services this test process started as its children (the Controller keeps its process to itself).
QList<pid_t> childTransits()
{
    QList<pid_t> pids;
    for (const QString &entry : QDir("/proc").entryList(QDir::Dirs)) {
        QFile stat("/proc/" + entry + "/stat");
        if (entry.toInt() <= 0 || !stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (comm) state ppid ..."; comm may hold spaces, so read after its closing parenthesis.
        const QByteArray text = stat.readAll();
        const QByteArray comm
            = text.mid(text.indexOf('(') + 1, text.lastIndexOf(')') - text.indexOf('(') - 1);
        const QList<QByteArray> rest = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (comm == "proxyTamselS5" && rest.value(1).toInt() == getpid())
            pids << pid_t(entry.toInt());
    }
    return pids;
}

} // namespace

class TestLinesPortsE2e : public QObject
{
    Q_OBJECT
    ClientFixture m_client;
    transittest::Peers m_peers;
    transittest::TargetServer m_target;
    QUdpSocket m_reportSocket;
    Controller *c = nullptr;
    int m_apiPort = 0;
    int m_startPort = 0;

    std::optional<QByteArray> fetchThrough(int port)
    {
        return fetchThroughSocks(port, QStringLiteral("http://127.0.0.1:%1/data").arg(m_target.port()));
    }
    ProxyServerInfo *listedLine(int index) const
    {
        return static_cast<ProxyServerInfo *>(c->getProxyServerInfo().value(index));
    }
    bool bind(const ProxyServerInfo &line, int port)
    {
        QSignalSpy status(c, &Controller::setPortSessionStatus);
        c->setPortSession(line.qIp(), port, line.qProxyIp(), line.qSn(), 0,
            port_session::areaText(line.qCountryCode(), line.qCity(), line.qState()), line.qForward(), "1",
            line.qOperator(), line.qPoolTag());
        return status.wait(10000) && status.first().at(0).toBool();
    }
    QString boundIp(int port) const
    {
        for (QObject *object : c->getPortInfoList()) {
            const auto *info = static_cast<PortInfo *>(object);
            if (info->qPort() == port)
                return info->qUsed() && info->qLineInfo() ? info->qLineInfo()->property("qIp").toString()
                                                          : QString();
        }
        return QString();
    }
    bool startTransit()
    {
        return c->startProxy() && QTest::qWaitFor([this] { return acceptsOnLoopback(m_apiPort); }, 10000);
    }

private slots:
    void initTestCase();
    void extractBindFetchRelease();
    void bindingsComeBackAfterTheTransitWentAway();
    void releaseAllThenStop();
    void cleanupTestCase();
};

void TestLinesPortsE2e::initTestCase()
{
    m_apiPort = transittest::freePort();
    qputenv("KAVOLI_TRANSIT_API_PORT", QByteArray::number(m_apiPort));
    const int upstream = transittest::freePort();
    QVERIFY(m_peers.microsocks(upstream, "demo@kavoli.test", "demo1234"));
    QVERIFY2(m_client.setUp(3000, { "--upstream", QStringLiteral("127.0.0.1:%1").arg(upstream) }),
        qPrintable(m_client.service.errorString()));
    c = m_client.controller;
    QCOMPARE(c->getLocalPort(), m_apiPort);
    c->setInstallFolder(qEnvironmentVariable("KAVOLI_BUILD_DIR") + "/bin");
    // The transit serves its ports on the local address; the test stays on loopback.
    c->setLocalIp("127.0.0.1");
    QVERIFY(m_reportSocket.bind(QHostAddress::LocalHost));
    c->setDriverServerPort(QString::number(m_reportSocket.localPort()));
    QVERIFY(m_client.signIn());
    QVERIFY(!UserInfo::instance()->getIpNums().isEmpty());

    m_startPort = transittest::freePortRange(kPorts);
    QVERIFY(m_startPort > 0);
    c->setStartPort(m_startPort);
    c->setPortNum(kPorts);
    c->createPortInfoList();
    QCOMPARE(c->getPortInfoList().size(), kPorts);
}

void TestLinesPortsE2e::extractBindFetchRelease()
{
    QSignalSpy notices(c, &Controller::proxyClientMessage);
    c->getLineList("US", "Texas", kCity, "all ", "all ", "", "", kPorts);
    QVERIFY(QTest::qWaitFor([&] { return !notices.isEmpty() && notices.last().at(0).toInt() == 1; }, 10000));
    QCOMPARE(notices.last().at(1).toBool(), true);
    QCOMPARE(c->getProxyServerSize(), kPorts);
    for (QObject *line : c->getProxyServerInfo()) {
        QCOMPARE(line->property("qCity").toString(), kCity);
        QCOMPARE(line->property("qCountryCode").toString(), QStringLiteral("US"));
    }

    QVERIFY(startTransit());
    ProxyServerInfo *line = listedLine(0);
    const QString ip = line->qIp();
    const QString server = line->qProxyIp();
    QVERIFY(bind(*line, m_startPort));

    QCOMPARE(
        fetchThrough(m_startPort), std::optional<QByteArray>(QByteArray::fromStdString(m_target.data())));
    QCOMPARE(boundIp(m_startPort), ip);
    QCOMPARE(c->getPortInfoList().first()->property("qLineType").toString(), QStringLiteral("normal"));
    QCOMPARE(c->getProxyServerSize(), kPorts - 1);

    // The binding memory, read as a file: the port's record names the line, its static record is empty.
    QSettings memory(c->dataFolder() + "/demo@kavoli.test/config.ini", QSettings::IniFormat);
    const QStringList record
        = memory.value(QStringLiteral("ISPUsed/%1").arg(m_startPort)).toString().split(',');
    QCOMPARE(record.size(), 9);
    QCOMPARE(record.at(1), ip);
    QCOMPARE(record.at(2).toInt(), m_startPort);
    QCOMPARE(record.at(3), server);
    QCOMPARE(memory.value(QStringLiteral("LongUsed/%1").arg(m_startPort)).toString(), QString());

    QSignalSpy freed(c, &Controller::freeOnePortStatus);
    c->freeOneProxyPort(m_startPort);
    QVERIFY(freed.wait(5000));
    QCOMPARE(freed.first(), (QList<QVariant> { true, QString() }));
    QCOMPARE(boundIp(m_startPort), QString());
    QVERIFY(!c->check_Port_isUsed());
    QCOMPARE(fetchThrough(m_startPort), std::nullopt);
    QCOMPARE(transittest::socksReplyCode(m_startPort, "127.0.0.1", m_target.port()), 0x02);
}

// The client comes back with its lines of the day and binds each one again to its port, one at a time.
void TestLinesPortsE2e::bindingsComeBackAfterTheTransitWentAway()
{
    QCOMPARE(c->getProxyServerSize(), 2);
    const QString first = listedLine(0)->qIp();
    const QString second = listedLine(1)->qIp();
    QVERIFY(bind(*listedLine(0), m_startPort + 1));
    QVERIFY(bind(*listedLine(0), m_startPort + 2));

    const QList<pid_t> transits = childTransits();
    QCOMPARE(transits.size(), 1);
    ::kill(transits.first(), SIGTERM);
    QVERIFY(QTest::qWaitFor([] { return childTransits().isEmpty(); }, 10000));
    QCOMPARE(fetchThrough(m_startPort + 1), std::nullopt);

    c->clearPortList();
    QVERIFY(c->readPortUsedInfo());
    QVERIFY(startTransit());
    QSignalSpy status(c, &Controller::setPortSessionStatus);
    c->setAllTodayPortSession();
    QVERIFY(QTest::qWaitFor([&] { return status.count() == 2; }, 10000));
    QCOMPARE(status,
        (QList<QList<QVariant>> { { true, "Extract IP Success!" }, { true, "Extract IP Success!" } }));
    QCOMPARE(boundIp(m_startPort + 1), first);
    QCOMPARE(boundIp(m_startPort + 2), second);
    QCOMPARE(boundIp(m_startPort), QString()); // released before: stays free
    const auto data = std::optional<QByteArray>(QByteArray::fromStdString(m_target.data()));
    QCOMPARE(fetchThrough(m_startPort + 1), data);
    QCOMPARE(fetchThrough(m_startPort + 2), data);
}

// "/api/freed_proxy_port" and "/stop" are control requests without fields.
void TestLinesPortsE2e::releaseAllThenStop()
{
    QVERIFY(c->check_Port_isUsed());
    QSignalSpy freed(c, &Controller::freePortStatus);
    c->freeProxyPort();
    QVERIFY(freed.wait(5000));
    QCOMPARE(freed.first(), (QList<QVariant> { true, QString() }));
    QVERIFY(!c->check_Port_isUsed());
    for (QObject *line : c->getTodayProxyServerInfo())
        QCOMPARE(line->property("qBindPort").toInt(), 0);
    QCOMPARE(transittest::socksReplyCode(m_startPort + 1, "127.0.0.1", m_target.port()), 0x02);

    QVERIFY(acceptsOnLoopback(m_apiPort));
    c->endProxy();
    QVERIFY(QTest::qWaitFor([this] { return !acceptsOnLoopback(m_apiPort); }, 10000));
    QVERIFY(QTest::qWaitFor([] { return childTransits().isEmpty(); }, 5000));
}

void TestLinesPortsE2e::cleanupTestCase()
{
    // A transit left by a failed step must not outlive the test.
    for (pid_t pid : childTransits())
        ::kill(pid, SIGKILL);
}

QTEST_MAIN(TestLinesPortsE2e)
#include "tst_lines_ports_e2e.moc"
