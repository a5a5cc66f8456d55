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
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <arpa/inet.h>
#include <atomic>
#include <csignal>
#include <functional>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace transittest;

namespace {

const QString kTargetAddress = "10.77.0.1"; // the target, and where direct connections come from
const QString kLineExit = "10.77.0.2"; // where the line's connections come from
const QString kListedDomainAddress = "10.77.0.3"; // what the namespace's DNS gives for listed.test
const QString kOtherDomainAddress = "10.77.0.4"; // and for other.test
const QString kListed = "kd_listed";
const QString kOther = "kd_other";
const QString kHalfCloser = "kd_halfclose"; // the half_close_client program under a listed name

// A target on every address of the namespace: each connection, one after another, goes to the handler
// with the address it came from; the server closes it afterwards.
class NamespaceTarget
{
public:
    using Handler = std::function<void(int client, const std::string &peer)>;

    bool start(Handler handler)
    {
        m_handler = std::move(handler);
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET; // every address of the namespace
        socklen_t length = sizeof address;
        const int one = 1;
        ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (::bind(m_fd, reinterpret_cast<sockaddr *>(&address), length) != 0 || ::listen(m_fd, 16) != 0
            || ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return false;
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this]() { serve(); });
        return true;
    }
    ~NamespaceTarget()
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
            char text[INET_ADDRSTRLEN] = {};
            ::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
            m_handler(client, text);
            ::close(client);
        }
    }
    Handler m_handler;
    int m_fd = -1;
    int m_port = 0;
    std::thread m_thread;
};

// Answers an HTTP request with the address the connection came from.
void answerWhoAmI(int client, const std::string &peer)
{
    char request[2048];
    (void)!::recv(client, request, sizeof request, 0);
    const std::string reply = "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(peer.size())
        + "\r\nConnection: close\r\n\r\n" + peer;
    (void)!::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
}

// Reads until the peer's end of stream, then answers with the address it came from and the byte count.
void answerAtEnd(int client, const std::string &peer)
{
    timeval timeout { 10, 0 };
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    char buffer[4096];
    size_t total = 0;
    ssize_t got;
    while ((got = ::recv(client, buffer, sizeof buffer, 0)) > 0)
        total += size_t(got);
    if (got < 0)
        return;
    const std::string reply = peer + " " + std::to_string(total);
    (void)!::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
}

// A port bound on every address of the namespace without a listener: connections to it are refused.
int holdUnlistenedPort(int *port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), length) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return -1;
    *port = ntohs(address.sin_port);
    return fd;
}

// Sockets are links to nowhere: only QDir::System lists them.
int descriptorCount(qint64 pid)
{
    return QDir(QString("/proc/%1/fd").arg(pid))
        .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
        .size();
}

// The fewest descriptors a process holds during half a second.
int fewestDescriptors(qint64 pid)
{
    int fewest = descriptorCount(pid);
    for (int i = 0; i < 10; ++i) {
        QTest::qWait(50);
        fewest = std::min(fewest, descriptorCount(pid));
    }
    return fewest;
}

// The namespace's DNS server: A records for listed.test and other.test, nothing else.
class NameServer
{
public:
    bool start(const QString &ip)
    {
        m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(53);
        ::inet_pton(AF_INET, ip.toLatin1().constData(), &address.sin_addr);
        if (::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            return false;
        m_thread = std::thread([this]() { serve(); });
        return true;
    }
    ~NameServer()
    {
        if (m_fd >= 0)
            ::shutdown(m_fd, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        if (m_fd >= 0)
            ::close(m_fd);
    }

private:
    void serve()
    {
        for (;;) {
            char query[512];
            sockaddr_in peer {};
            socklen_t length = sizeof peer;
            const ssize_t size
                = ::recvfrom(m_fd, query, sizeof query, 0, reinterpret_cast<sockaddr *>(&peer), &length);
            if (size <= 0)
                return;
            const QByteArray reply = answer(QByteArray(query, int(size)));
            if (!reply.isEmpty())
                ::sendto(m_fd, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr *>(&peer), length);
        }
    }
    static QByteArray answer(const QByteArray &query)
    {
        if (query.size() < 17)
            return QByteArray();
        const int questionEnd = query.indexOf('\0', 12) + 5;
        const QByteArray question = query.mid(12, questionEnd - 12);
        const bool isA = question.endsWith(QByteArray("\x00\x01\x00\x01", 4));
        QString address;
        if (question.startsWith("\x06listed\x04test"))
            address = kListedDomainAddress;
        else if (question.startsWith("\x05other\x04test"))
            address = kOtherDomainAddress;
        QByteArray reply = query.left(2);
        const bool found = isA && !address.isEmpty();
        reply += QByteArray("\x81\x80\x00\x01\x00", 5) + char(found ? 1 : 0) + QByteArray(4, '\0');
        reply += question;
        if (found) {
            reply += QByteArray("\xc0\x0c\x00\x01\x00\x01\x00\x00\x00\x3c\x00\x04", 12);
            quint32 ip = 0;
            ::inet_pton(AF_INET, address.toLatin1().constData(), &ip);
            reply += QByteArray(reinterpret_cast<const char *>(&ip), 4);
        }
        return reply;
    }
    int m_fd = -1;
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
    void halfCloseReachesTheTarget();
    void endedConnectionsLeaveNoDescriptors_data();
    void endedConnectionsLeaveNoDescriptors();
    void listedDomainGoesThroughTheLine();
    void stopLeavesNothing();
    void killedAgentIsRepaired();

private:
    Controller *c() { return Controller::getInstance(); }
    // The address the target saw when the program (a copy of curl) fetched from it.
    QString fetchWith(const QString &program, const QString &host = kTargetAddress);
    // What a program from the test's folder printed.
    QString runProgram(const QString &program, const QStringList &arguments);
    bool waitForReport(const QString &report);
    void startAgent();
    // Binds the program port to the line whose SOCKS5 server is `server` ("address:port").
    bool bindProgramPort(const std::string &server);

    QTemporaryDir m_home;
    Peers m_peers;
    NamespaceTarget m_target; // answers with the address a request came from
    NamespaceTarget m_atEnd; // answers once the request has ended
    NamespaceTarget m_closer; // closes every connection at once
    int m_closedPort = 0; // a port of the target where nothing listens
    int m_portHolder = -1;
    int m_api = 0; // the transit's
    int m_programPort = 0;
    std::string m_line; // microsocks' address
    NameServer m_names;
    QString m_resolver;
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
    QStringList addresses { kTargetAddress, kLineExit, kListedDomainAddress, kOtherDomainAddress };
    // The system's resolver address, inside the namespace only, answered by the test's name server.
    m_resolver = private_network::systemResolver();
    if (!m_resolver.isEmpty())
        addresses << m_resolver;
    QVERIFY2(private_network::setUp(addresses, &error), qPrintable(error));
    QVERIFY(m_target.start(answerWhoAmI));
    QVERIFY(m_atEnd.start(answerAtEnd));
    QVERIFY(m_closer.start([](int, const std::string &) {}));
    m_portHolder = holdUnlistenedPort(&m_closedPort);
    QVERIFY(m_portHolder >= 0);
    QVERIFY(m_resolver.isEmpty() || m_names.start(m_resolver));

    // The line runs here under the client's own program name, which the agent never diverts: a line on
    // this machine would otherwise see its own connections to listed destinations diverted back into it.
    const QString line = m_home.filePath("KavoliProxy");
    QVERIFY(QFile::copy(QStandardPaths::findExecutable("microsocks"), line));
    const int socks = freePort();
    QVERIFY(m_peers.start(line,
        { "-i", "127.0.0.1", "-p", QString::number(socks), "-u", "demo@kavoli.test", "-P", "demo1234", "-b",
            kLineExit },
        socks));
    m_api = freePort();
    const int start = freePortRange(2);
    m_programPort = start;
    m_line = "127.0.0.1:" + std::to_string(socks);
    // The client hands the agent its local address with the program port; the transit listens there.
    QVERIFY(m_peers.transit(m_api, start, 2, { "-intranet_ip=" + c()->getLocalIp() }));
    QVERIFY(bindProgramPort(m_line));

    connect(
        c(), &Controller::proxyClientMessage, this, [this](int type, bool status, const QString &message) {
            m_reports << QString("%1:%2:%3").arg(type).arg(status ? "true" : "false", message);
        });
    // Where start-up deploys the agent, and two programs: copies of curl under their own names.
    QVERIFY(QDir().mkpath(c()->dataFolder() + "/tmp"));
    QVERIFY(QFile::copy(buildPath("bin/KavoliDivert"), c()->agentProgramPath()));
    for (const QString &name : { kListed, kOther })
        QVERIFY(QFile::copy(QStandardPaths::findExecutable("curl"), m_home.filePath(name)));
    QVERIFY(QFile::copy(
        QCoreApplication::applicationDirPath() + "/half_close_client", m_home.filePath(kHalfCloser)));
    c()->setProgramPort(start);
    QVERIFY(c()->listen_port());
    QTRY_VERIFY(!c()->driverServerPort().isEmpty());
}

void TestDivertAgent::cleanupTestCase()
{
    if (m_portHolder >= 0)
        ::close(m_portHolder);
    c()->send_listen_port("EXIT");
    QTRY_VERIFY(platform::processIdsByName("KavoliDivert").isEmpty());
}

bool TestDivertAgent::bindProgramPort(const std::string &server)
{
    const std::string bound = postForm(m_api, "/api/set_port_session", bindFields(m_programPort, server));
    return envelopeCode(transit::unscramble(bound)) == 0;
}

bool TestDivertAgent::waitForReport(const QString &report)
{
    return QTest::qWaitFor([&]() { return m_reports.removeOne(report); }, 15000);
}

QString TestDivertAgent::fetchWith(const QString &program, const QString &host)
{
    return runProgram(
        program, { "-s", "--max-time", "10", QString("http://%1:%2/").arg(host).arg(m_target.port()) });
}

QString TestDivertAgent::runProgram(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(m_home.filePath(program), arguments);
    if (!process.waitForFinished(20000))
        return "no answer";
    return QString::fromLatin1(process.readAllStandardOutput());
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
    // In a black list the listed programs stay direct and all others are diverted.
    c()->send_listen_port("ChangeProWB true");
    QTRY_COMPARE_WITH_TIMEOUT(fetchWith(kOther), kLineExit, 10000);
    QCOMPARE(fetchWith(kListed), kTargetAddress);
    c()->send_listen_port("ChangeProWB false");
    QTRY_COMPARE_WITH_TIMEOUT(fetchWith(kOther), kTargetAddress, 10000);
    QCOMPARE(fetchWith(kListed), kLineExit);
}

// The program ends its request with a half-close and the far end answers only after that end: the end must
// pass the agent and the transit while the way back stays open for the answer.
void TestDivertAgent::halfCloseReachesTheTarget()
{
    CountingLine line;
    QVERIFY(line.start());
    QVERIFY(bindProgramPort(line.address()));
    const auto rebind = qScopeGuard([this]() { bindProgramPort(m_line); });
    c()->send_listen_port("AppAD " + kHalfCloser);
    const QString request(100000, 'x');
    QTRY_COMPARE_WITH_TIMEOUT(
        runProgram(kHalfCloser, { kTargetAddress, QString::number(m_target.port()), request }),
        QString("received 100000"), 10000);
}

void TestDivertAgent::endedConnectionsLeaveNoDescriptors_data()
{
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("maxTime");
    QTest::newRow("the target refuses") << m_closedPort << "2";
    QTest::newRow("the target closes at once") << m_closer.port() << "2";
    // The target waits for the end of the request, which comes when the program gives up.
    QTest::newRow("the program gives up first") << m_atEnd.port() << "0.3";
}

// However a diverted connection ends, the agent keeps none of its descriptors.
void TestDivertAgent::endedConnectionsLeaveNoDescriptors()
{
    QFETCH(int, port);
    QFETCH(QString, maxTime);
    QCOMPARE(fetchWith(kListed), kLineExit); // diverting, and the agent's lazily made descriptors exist
    const QList<qint64> agents = platform::processIdsByName("KavoliDivert");
    QCOMPARE(agents.size(), 1);
    const int before = fewestDescriptors(agents.first()); // the fetch's own may still be closing
    const QString url = QString("http://%1:%2/").arg(kTargetAddress).arg(port);
    for (int i = 0; i < 10; ++i)
        runProgram(kListed, { "-s", "--max-time", maxTime, url });
    QTRY_VERIFY_WITH_TIMEOUT(descriptorCount(agents.first()) <= before, 15000);
}

// Any program not exempt reaches a listed domain through the line, asking for it by name, and other
// domains directly.
void TestDivertAgent::listedDomainGoesThroughTheLine()
{
    if (m_resolver.isEmpty())
        QSKIP("the system's resolver is on the loopback network: its queries are not the agent's to see");
    QCOMPARE(fetchWith(kOther, "listed.test"), kListedDomainAddress); // not listed yet: direct
    QVERIFY(c()->addDomain(1, "listed.test"));
    c()->add_or_del_Domain(1, "white");
    QTRY_COMPARE_WITH_TIMEOUT(fetchWith(kOther, "listed.test"), kLineExit, 10000);
    QCOMPARE(fetchWith(kOther, "other.test"), kOtherDomainAddress);
    c()->setIsAddWhiteDomain(true);
    c()->add_or_del_Domain(2, "white");
    QTRY_COMPARE_WITH_TIMEOUT(fetchWith(kOther, "listed.test"), kListedDomainAddress, 10000);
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
