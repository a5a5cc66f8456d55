// Time to bind 30 ports in the all-port mode, the way the screens run it: one extraction, then each
// answered binding starts the next step. Everything is real: the local service, our transit service
// (started as the client's child process) and microsocks as the lines' upstream.
#include "client_fixture.h"
#include "loopback.h"

#include "../../tests/e2e/transit/transit_test_support.h"
#include "controller/controller.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTcpSocket>
#include <QTest>
#include <QUdpSocket>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kPorts = 30;
constexpr int kRounds = 5;

bool extractLines(Controller *c)
{
    bool answered = false;
    const auto connection = QObject::connect(c, &Controller::proxyClientMessage,
        [&](int kind, bool ok, const QString &) { answered = answered || (kind == 1 && ok); });
    c->getLineList("US", "Texas", "Dallas", "all ", "all ", "", "", kPorts);
    const bool ok = QTest::qWaitFor([&] { return answered; }, 10000) && c->getProxyServerSize() >= kPorts;
    QObject::disconnect(connection);
    return ok;
}

// One batch from the first port; returns the milliseconds it took, or -1 when it did not bind them all.
qint64 bindAllPorts(Controller *c)
{
    int bound = 0;
    bool ended = false;
    const auto connection = QObject::connect(
        c, &Controller::setPutLotPortEnd, [&](const QString &, int, int, int state, bool ok) {
            bound += ok ? 1 : 0;
            // The batch says itself when it is over (state 2: as many bindings as wanted).
            if (state != 0)
                ended = true;
            else
                QMetaObject::invokeMethod(c, &Controller::setPortNSession, Qt::QueuedConnection);
        });
    c->setIsAllPortProxy(true);
    c->setAllPortUserIPNum(kPorts);
    c->setAllPortBindIp(QString());
    QElapsedTimer timer;
    timer.start();
    c->setPortNSession();
    const bool done = QTest::qWaitFor([&] { return ended; }, 60000);
    const qint64 ms = timer.elapsed();
    QObject::disconnect(connection);
    c->setIsAllPortProxy(false);
    return done && bound == kPorts ? ms : -1;
}

bool releaseAll(Controller *c)
{
    bool freed = false;
    const auto connection
        = QObject::connect(c, &Controller::freePortStatus, [&](bool ok, const QString &) { freed = ok; });
    c->freeProxyPort();
    const bool ok = QTest::qWaitFor([&] { return freed; }, 10000);
    QObject::disconnect(connection);
    return ok;
}

int fail(const char *what)
{
    std::fprintf(stderr, "bench_all_port: %s\n", what);
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
        qputenv("QT_LOGGING_RULES", "*.info=false");
    if (qEnvironmentVariableIsEmpty("KAVOLI_BUILD_DIR"))
        qputenv("KAVOLI_BUILD_DIR", KAVOLI_BUILD_DIR);
    QGuiApplication app(argc, argv);

    const int apiPort = transittest::freePort();
    qputenv("KAVOLI_TRANSIT_API_PORT", QByteArray::number(apiPort));
    transittest::Peers peers;
    const int upstream = transittest::freePort();
    if (!peers.microsocks(upstream, "demo@kavoli.test", "demo1234"))
        return fail("microsocks did not start");
    ClientFixture client;
    if (!client.setUp(3000, { "--upstream", QStringLiteral("127.0.0.1:%1").arg(upstream) }))
        return fail("the local service did not start");
    Controller *c = client.controller;
    c->setInstallFolder(qEnvironmentVariable("KAVOLI_BUILD_DIR") + "/bin");
    c->setLocalIp("127.0.0.1");
    QUdpSocket reports;
    reports.bind(QHostAddress::LocalHost);
    c->setDriverServerPort(QString::number(reports.localPort()));
    if (!client.signIn())
        return fail("sign-in failed");

    const int startPort = transittest::freePortRange(kPorts);
    c->setStartPort(startPort);
    c->setPortNum(kPorts);
    c->createPortInfoList();
    if (!c->startProxy() || !QTest::qWaitFor([&] { return acceptsOnLoopback(apiPort); }, 10000))
        return fail("the transit service did not start");

    QVector<qint64> rounds;
    for (int round = 0; round < kRounds; ++round) {
        if (!extractLines(c))
            return fail("extraction failed");
        const qint64 ms = bindAllPorts(c);
        if (ms < 0)
            return fail("the batch did not bind every port");
        rounds.append(ms);
        if (!releaseAll(c))
            return fail("release all failed");
    }
    // The stop request goes out asynchronously: wait until the service has gone, so none outlives the bench.
    c->endProxy();
    if (!QTest::qWaitFor([&] { return !acceptsOnLoopback(apiPort); }, 10000))
        return fail("the transit service did not stop");
    std::sort(rounds.begin(), rounds.end());
    std::printf("all-port batch, %d ports, %d rounds: min %lld ms, median %lld ms, max %lld ms "
                "(%.1f ms per binding at the median)\n",
        kPorts, kRounds, static_cast<long long>(rounds.first()),
        static_cast<long long>(rounds.at(kRounds / 2)), static_cast<long long>(rounds.last()),
        double(rounds.at(kRounds / 2)) / kPorts);
    return 0;
}
