// Program proxy benchmark, side by side in one run inside a network namespace of its own (root):
// the same curl fetching from a local nginx (a) as a listed program through the diversion agent and
// (b) unlisted, naming the program port as its SOCKS5 proxy. Both then go through the transit and the line
// (microsocks). Prints the added median time to first byte, the throughput ratio and the agent's CPU
// seconds per GiB. Usage: build/bench/bench_divert [rounds]
#include "../median.h"
#include "controller/controller.h"
#include "platform/platform.h"
#include "private_network.h"
#include "transit/scramble.h"
#include "transit_test_support.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

using namespace transittest;

namespace {

// The bench's two addresses, both brought up together by private_network::setUp: nginx listens
// only on kTarget, and kLineExit is the one address a fetch can come from when it really went
// through the line.
const QString kTarget = "10.77.0.1";
// The line gets this address through its -b option, so nginx's /whoami reply equals kLineExit
// exactly when a connection went through the line.
const QString kLineExit = "10.77.0.2"; // where the line's connections come from

// curl's own figures: time to first byte (s) and download speed (B/s).
QPair<double, double> fetch(const QString &curl, const QStringList &extra, const QString &url)
{
    QProcess process;
    process.start(curl,
        extra
            + QStringList { "-s", "-o", "/dev/null", "-w", "%{time_starttransfer} %{speed_download}", url });
    process.waitForFinished(300000);
    // curl writes only the -w figures, so standard output reads as "seconds bytes-per-second". For
    // example, "0.000812 1245184000.000" gives {0.000812, 1.245e9}. If curl fails or runs past the
    // 300 s wait, the missing fields read as 0.
    const QList<QByteArray> fields = process.readAllStandardOutput().split(' ');
    return { fields.value(0).toDouble(), fields.value(1).toDouble() };
}

QString body(const QString &curl, const QString &url)
{
    QProcess process;
    // Returns the response body, bounded by curl's 5 s max-time. The result is empty when the
    // fetch fails, which keeps the whoami poll below waiting instead of matching.
    process.start(curl, { "-s", "--max-time", "5", url });
    process.waitForFinished(10000);
    return QString::fromLatin1(process.readAllStandardOutput());
}

double cpuSeconds(qint64 pid)
{
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // Parsing starts two bytes after the last ')' so that a command name holding spaces or
    // parentheses cannot shift the fields. Counted from the state field, indexes 11 and 12 are
    // utime and stime in clock ticks, which are then divided by ticks per second.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

int fail(const char *why)
{
    std::fprintf(stderr, "bench_divert: %s\n", why);
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    // With no reason given, the outer pass hands the whole run to private_network::runInside and
    // returns its result. Only the pass already inside the namespace goes on to set up and
    // measure.
    const QString reason = private_network::unavailableReason();
    if (!reason.isEmpty()) {
        std::fprintf(stderr, "bench_divert: %s\n", qPrintable(reason));
        return 1;
    }
    if (!private_network::inside())
        return private_network::runInside(argc, argv);
    QApplication app(argc, argv);
    if (!qEnvironmentVariableIsSet("KAVOLI_BUILD_DIR")) // where the agent and the transit are built
        qputenv(
            "KAVOLI_BUILD_DIR", QDir(QCoreApplication::applicationDirPath() + "/..").absolutePath().toUtf8());
    // The default is 200 rounds. A zero, negative or non-numeric argument is clamped to 1 (atoi
    // gives 0 for text).
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    QString error;
    if (!private_network::setUp({ kTarget, kLineExit }, &error))
        return fail(qPrintable(error));

    QTemporaryDir work;
    QDir(work.path()).mkpath("www");
    QDir(work.path()).mkpath("logs");
    QFile big(work.filePath("www/big"));
    big.open(QIODevice::WriteOnly);
    // The 1 GiB file is made by resizing rather than writing, for the throughput runs. The 1 KiB
    // file below serves the time-to-first-byte runs.
    big.resize(qint64(1) << 30);
    big.close();
    QFile small(work.filePath("www/small"));
    small.open(QIODevice::WriteOnly);
    small.write(QByteArray(1024, 'x'));
    small.close();
    QFile::setPermissions(work.path(),
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther
            | QFile::ReadGroup | QFile::ExeGroup);
    const int web = freePort();
    QFile conf(work.filePath("nginx.conf"));
    conf.open(QIODevice::WriteOnly);
    // nginx keeps its pid, logs and temp files in the work folder and listens only on kTarget at
    // the chosen port. /whoami answers with the client's address, which is how the bench tells
    // which path a connection took.
    conf.write(QString("worker_processes 1; daemon off; pid %1/nginx.pid; error_log %1/logs/error.log;\n"
                       "events { worker_connections 4096; }\n"
                       "http { access_log off; sendfile on; tcp_nopush on; client_body_temp_path %1/tmp;\n"
                       "  server { listen %2:%3; root %1/www;\n"
                       "    location = /whoami { default_type text/plain; return 200 $remote_addr; } } }\n")
                   .arg(work.path(), kTarget)
                   .arg(web)
                   .toLatin1());
    conf.close();

    Peers peers;
    const QString line = work.filePath("KavoliProxy"); // the line, under a name the agent never diverts
    QFile::copy(QStandardPaths::findExecutable("microsocks"), line);
    const int socks = freePort();
    QProcess nginx;
    nginx.start("nginx", { "-p", work.path(), "-c", conf.fileName() });
    // nginx and the agent end with the bench, also when it gives up half-way.
    const auto stopNginx = qScopeGuard([&nginx]() {
        nginx.terminate();
        nginx.waitForFinished(5000);
    });
    // Half a second for nginx to come up before the line and the first fetch depend on it.
    QTest::qWait(500);
    if (!peers.start(line,
            { "-i", "127.0.0.1", "-p", QString::number(socks), "-u", "demo@kavoli.test", "-P", "demo1234",
                "-b", kLineExit },
            socks))
        return fail("the line did not start");

    // HOME, a loopback API base on port 9 and Qt's test mode keep the controller's files under the
    // work folder and its API calls on this machine.
    qputenv("HOME", work.path().toUtf8());
    qputenv("KAVOLI_API_BASE", "http://127.0.0.1:9");
    QStandardPaths::setTestModeEnabled(true);
    Controller *c = Controller::getInstance();
    const int api = freePort();
    const int start = freePortRange(1);
    if (!peers.transit(
            api, start, 1, { "-intranet_ip=" + c->getLocalIp() }, { "KAVOLI_TRANSIT_MAX_CONNECTIONS=50000" }))
        return fail("the transit did not start");
    postForm(api, "/api/set_port_session", bindFields(start, "127.0.0.1:" + std::to_string(socks)));

    QDir().mkpath(c->dataFolder() + "/tmp");
    // The agent binary is placed where the controller launches it from. curl is copied as
    // kd_bench, the name later listed with "AppAD", while the original curl stays unlisted.
    QFile::copy(buildPath("bin/KavoliDivert"), c->agentProgramPath());
    const QString curl = QStandardPaths::findExecutable("curl");
    const QString listed = work.filePath("kd_bench");
    QFile::copy(curl, listed);
    c->setProgramPort(start);
    c->listen_port();
    // The agent is started only after driverServerPort reports the channel bound.
    if (!QTest::qWaitFor([c]() { return !c->driverServerPort().isEmpty(); }, 5000))
        return fail("the channel did not bind");
    bool started = false;
    // started takes the ok flag of the message with type 6, and the wait below needs it true.
    QObject::connect(c, &Controller::proxyClientMessage, [&started](int type, bool ok, const QString &) {
        if (type == 6)
            started = ok;
    });
    c->start_progrom_Proxy();
    // This guard is set up right after the agent starts, so every later early return still sends
    // EXIT and waits up to 10 s for the agent's process to go.
    const auto stopAgent = qScopeGuard([c]() {
        c->send_listen_port("EXIT");
        if (!QTest::qWaitFor([]() { return platform::processIdsByName("KavoliDivert").isEmpty(); }, 10000))
            std::fprintf(stderr, "bench_divert: the agent did not end\n");
    });
    if (!QTest::qWaitFor([&started]() { return started; }, 15000))
        return fail("the agent did not report runOK");
    c->send_listen_port("AppAD kd_bench");
    // Measured only once the listed program really goes through the line.
    const QString whoAmIUrl = QString("http://%1:%2/whoami").arg(kTarget).arg(web);
    // Polls /whoami with the listed program for up to 10 s, until nginx sees kLineExit as the
    // remote address.
    if (!QTest::qWaitFor([&]() { return body(listed, whoAmIUrl) == kLineExit; }, 10000))
        return fail("the listed program is not diverted");
    // Takes the first process with the agent's name. If none is found the value is 0, and
    // cpuSeconds then reads nothing and gives 0.
    const qint64 agent = platform::processIdsByName("KavoliDivert").value(0);

    const QString smallUrl = QString("http://%1:%2/small").arg(kTarget).arg(web);
    const QString bigUrl = QString("http://%1:%2/big").arg(kTarget).arg(web);
    // The unlisted curl names the transit port at the controller's local address as its SOCKS5
    // proxy.
    const QStringList viaPort { "--socks5", c->getLocalIp() + ":" + QString::number(start) };
    // With KAVOLI_BENCH_TRACE set, one small fetch per program prints curl's connect, pretransfer
    // and first-byte times, to show in which phase the added time falls.
    if (qEnvironmentVariableIsSet("KAVOLI_BENCH_TRACE")) {
        for (const QString &program : { listed, curl }) {
            QProcess p;
            p.start(program,
                (program == curl ? viaPort : QStringList())
                    + QStringList { "-s", "-o", "/dev/null", "-w",
                        "connect %{time_connect} pretransfer %{time_pretransfer} first "
                        "%{time_starttransfer}\n",
                        smallUrl });
            p.waitForFinished();
            std::printf(
                "%s: %s", qPrintable(QFileInfo(program).fileName()), p.readAllStandardOutput().constData());
        }
    }
    QVector<double> divertedFirst, portFirst;
    for (int i = 0; i < rounds; ++i) { // alternating, so both see the same machine state
        divertedFirst << fetch(listed, {}, smallUrl).first;
        portFirst << fetch(curl, viaPort, smallUrl).first;
    }
    // CPU is sampled only around the diverted download, because only the listed program passes
    // through the agent. Each download is 1 GiB, so CPU seconds equal seconds per GiB. cpuPerGiB
    // starts at 1e9 so the first sample replaces it; the best speeds and the least CPU of three
    // runs are kept.
    double bestDiverted = 0, bestPort = 0, cpuPerGiB = 1e9;
    for (int i = 0; i < 3; ++i) {
        const double before = cpuSeconds(agent);
        bestDiverted = std::max(bestDiverted, fetch(listed, {}, bigUrl).second);
        cpuPerGiB = std::min(cpuPerGiB, cpuSeconds(agent) - before);
        bestPort = std::max(bestPort, fetch(curl, viaPort, bigUrl).second);
    }

    // Example: medians of 0.00095 s diverted and 0.00080 s via the port give 0.15 ms added.
    const double added = (median(divertedFirst) - median(portFirst)) * 1000;
    std::printf("time to first byte, median of %d: diverted %.3f ms, program port %.3f ms, added %.3f ms "
                "(goal <= 0.3)\n",
        rounds, median(divertedFirst) * 1000, median(portFirst) * 1000, added);
    std::printf(
        "1 GiB download, best of 3: diverted %.0f MB/s, program port %.0f MB/s, ratio %.3f (goal >= 0.9)\n",
        bestDiverted / 1e6, bestPort / 1e6, bestPort > 0 ? bestDiverted / bestPort : 0);
    std::printf("agent CPU per GiB: %.3f s (goal <= 0.4)\n", cpuPerGiB);
    return 0;
}
