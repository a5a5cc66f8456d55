// The diversion agent end to end, started and driven by the client's own code, inside a network namespace
// of the test's own: a listed program reaches the target through the line (the transit's program port bound
// to microsocks, which leaves from 10.77.0.2), an unlisted one goes direct (from 10.77.0.1); white and
// black lists; a stop leaves no rule or group behind, and neither does a killed agent once repaired.
#include "controller/controller.h"
#include "platform/platform.h"
#include "private_network.h"
#include "transit/scramble.h"
#include "transit_test_support.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <arpa/inet.h>
#include <atomic>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace transittest;

namespace {

const QString kTargetAddress = "10.77.0.1"; // the target, and where direct connections come from
const QString kLineExit = "10.77.0.2"; // where the line's connections come from
const QString kListed = "kd_listed";
const QString kOther = "kd_other";

// Answers every HTTP request with the address the connection came from.
class WhoAmIServer
{
public:
    bool start()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        ::inet_pton(AF_INET, kTargetAddress.toLatin1().constData(), &address.sin_addr);
        socklen_t length = sizeof address;
        if (::bind(m_fd, reinterpret_cast<sockaddr *>(&address), length) != 0 || ::listen(m_fd, 16) != 0
            || ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return false;
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this]() { serve(); });
        return true;
    }
    ~WhoAmIServer()
    {
        if (m_fd >= 0)
            ::shutdown(m_fd, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int port() const { return m_port; }

private:
    void serve()
    {
        for (;;) {
            sockaddr_in peer {};
            socklen_t length = sizeof peer;
            const int client = ::accept(m_fd, reinterpret_cast<sockaddr *>(&peer), &length);
            if (client < 0)
                return;
            char request[2048];
            (void)!::recv(client, request, sizeof request, 0);
            char text[INET_ADDRSTRLEN] = {};
            ::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
            const std::string reply = std::string("HTTP/1.0 200 OK\r\nContent-Length: ")
                + std::to_string(strlen(text)) + "\r\nConnection: close\r\n\r\n" + text;
            (void)!::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
            ::close(client);
        }
    }
    int m_fd = -1;
    int m_port = 0;
    std::thread m_thread;
};

bool agentTableExists()
{
    QProcess nft;
    nft.start("nft", { "list", "tables" });
    nft.waitForFinished(10000);
    return nft.readAll().contains("kavoli_divert");
}

bool agentGroupsExist()
{
    const QStringList groups = QDir("/sys/fs/cgroup/unified").entryList({ "kavoli_divert*" }, QDir::Dirs);
    const QStringList pure = QDir("/sys/fs/cgroup").entryList({ "kavoli_divert*" }, QDir::Dirs);
    return !groups.isEmpty() || !pure.isEmpty();
}

} // namespace

class TestDivertAgent : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void startsThroughTheClient();
    void whiteListDivertsListedPrograms();
    void blackListDivertsTheOthers();
    void stopLeavesNothing();
    void killedAgentIsRepaired();

private:
    Controller *c() { return Controller::getInstance(); }
    // The address the target saw when the program (a copy of curl) fetched from it.
    QString fetchWith(const QString &program);
    bool waitForReport(const QString &report);
    void startAgent();

    QTemporaryDir m_home;
    Peers m_peers;
    WhoAmIServer m_target;
    QStringList m_reports;
};

void TestDivertAgent::initTestCase()
{
    qputenv("HOME", m_home.path().toUtf8());
    qputenv("KAVOLI_API_BASE", "http://127.0.0.1:9");
    QStandardPaths::setTestModeEnabled(true);
    const QString reason = private_network::unavailableReason();
    if (!reason.isEmpty())
        QSKIP(qPrintable("diversion tests skipped: " + reason));
    QString error;
    QVERIFY2(private_network::setUp({ kTargetAddress, kLineExit }, &error), qPrintable(error));
    QVERIFY(m_target.start());

    const int socks = freePort();
    QVERIFY(m_peers.microsocks(socks, "demo@kavoli.test", "demo1234", kLineExit));
    const int api = freePort();
    const int start = freePortRange(2);
    // The client hands the agent its local address with the program port; the transit listens there.
    QVERIFY(m_peers.transit(api, start, 2, { "-intranet_ip=" + c()->getLocalIp() }));
    const std::string bound
        = postForm(api, "/api/set_port_session", bindFields(start, "127.0.0.1:" + std::to_string(socks)));
    QCOMPARE(envelopeCode(transit::unscramble(bound)), 0);

    connect(
        c(), &Controller::proxyClientMessage, this, [this](int type, bool status, const QString &message) {
            m_reports << QString("%1:%2:%3").arg(type).arg(status ? "true" : "false", message);
        });
    // Where start-up deploys the agent, and two programs: copies of curl under their own names.
    QVERIFY(QDir().mkpath(c()->dataFolder() + "/tmp"));
    QVERIFY(QFile::copy(buildPath("bin/KavoliDivert"), c()->agentProgramPath()));
    for (const QString &name : { kListed, kOther })
        QVERIFY(QFile::copy(QStandardPaths::findExecutable("curl"), m_home.filePath(name)));
    c()->setProgramPort(start);
    QVERIFY(c()->listen_port());
    QTRY_VERIFY(!c()->driverServerPort().isEmpty());
}

void TestDivertAgent::cleanupTestCase()
{
    c()->send_listen_port("EXIT");
    QTRY_VERIFY(platform::processIdsByName("KavoliDivert").isEmpty());
}

bool TestDivertAgent::waitForReport(const QString &report)
{
    return QTest::qWaitFor([&]() { return m_reports.removeOne(report); }, 15000);
}

QString TestDivertAgent::fetchWith(const QString &program)
{
    QProcess curl;
    curl.start(m_home.filePath(program),
        { "-s", "--max-time", "10", QString("http://%1:%2/").arg(kTargetAddress).arg(m_target.port()) });
    if (!curl.waitForFinished(20000))
        return "no answer";
    return QString::fromLatin1(curl.readAllStandardOutput());
}

void TestDivertAgent::startAgent()
{
    m_reports.clear();
    QVERIFY(c()->start_progrom_Proxy());
    QVERIFY2(waitForReport("6:true:Program Driver start successfully!"), qPrintable(m_reports.join(" | ")));
    QTRY_VERIFY(!c()->agentListenPort().isEmpty());
}

void TestDivertAgent::startsThroughTheClient()
{
    startAgent();
    QVERIFY(agentTableExists());
    QVERIFY(agentGroupsExist());
    QCOMPARE(c()->check_ProgramDriverStatus(), true);
    // The stop-and-wait walk runs on the agent's own answers.
    c()->setStart_Exe_name("Click to add program," + kListed);
    c()->addProgramExe();
    QVERIFY(waitForReport("4:true:"));
    QCOMPARE(c()->getProgramStatus(), 2);
}

void TestDivertAgent::whiteListDivertsListedPrograms()
{
    QCOMPARE(fetchWith(kListed), kLineExit);
    QCOMPARE(fetchWith(kOther), kTargetAddress);
}

void TestDivertAgent::blackListDivertsTheOthers()
{
    // In a black list the listed programs stay direct; the line itself (microsocks) must be one of them.
    c()->send_listen_port("AppAD microsocks");
    c()->send_listen_port("ChangeProWB true");
    QTRY_COMPARE_WITH_TIMEOUT(fetchWith(kOther), kLineExit, 10000);
    QCOMPARE(fetchWith(kListed), kTargetAddress);
    c()->send_listen_port("ChangeProWB false");
    c()->send_listen_port("AppDE microsocks");
    QTRY_COMPARE_WITH_TIMEOUT(fetchWith(kOther), kTargetAddress, 10000);
    QCOMPARE(fetchWith(kListed), kLineExit);
}

void TestDivertAgent::stopLeavesNothing()
{
    m_reports.clear();
    c()->setIsStopProgramProxy(true);
    c()->delProgramExe();
    QVERIFY(waitForReport("10:true:Stop program proxy successfull!"));
    QCOMPARE(fetchWith(kListed), kTargetAddress); // no longer listed
    c()->send_listen_port("EXIT");
    QVERIFY(waitForReport("3:true:"));
    QTRY_VERIFY(platform::processIdsByName("KavoliDivert").isEmpty());
    QVERIFY(!agentTableExists());
    QVERIFY(!agentGroupsExist());
}

void TestDivertAgent::killedAgentIsRepaired()
{
    startAgent();
    c()->send_listen_port("AppAD " + kListed);
    QTRY_COMPARE_WITH_TIMEOUT(fetchWith(kListed), kLineExit, 10000);
    const QList<qint64> agents = platform::processIdsByName("KavoliDivert");
    QCOMPARE(agents.size(), 1);
    ::kill(static_cast<pid_t>(agents.first()), SIGKILL);
    QTRY_VERIFY(platform::processIdsByName("KavoliDivert").isEmpty());
    QVERIFY(agentTableExists()); // a killed agent cleans nothing up itself
    QCOMPARE(Peers::run(buildPath("bin/Zezoraredura"), { "ressys" }), 0);
    QVERIFY(!agentTableExists());
    QVERIFY(!agentGroupsExist());
    QCOMPARE(fetchWith(kListed), kTargetAddress);
}

int main(int argc, char *argv[])
{
    if (private_network::unavailableReason().isEmpty() && !private_network::inside())
        return private_network::runInside(argc, argv);
    QApplication app(argc, argv);
    TestDivertAgent test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_divert_agent.moc"
