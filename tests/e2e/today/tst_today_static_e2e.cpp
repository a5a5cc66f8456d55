// A user's lines of the day, favourites and static lines, driven through the Controller as the screens
// drive them, against the local service and our transit service (whose upstream is microsocks with the
// account's name and password); bytes are fetched through the bound ports with curl.
#include "../../integration/account/client_fixture.h"
#include "../transit/transit_test_support.h"
#include "log_capture.h"
#include "loopback.h"

#include "controller/controller.h"
#include "model/port_info.h"
#include "model/port_session.h"
#include "model/proxy_server_info.h"
#include "model/static_balance.h"
#include "model/user_info.h"
#include "store/encryptor.h"

#include <QDateTime>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QtTest>

namespace {

const QString kAccount = QStringLiteral("demo@kavoli.test");
// Three consecutive ports starting at m_startPort: the lines of the day are bound to the first
// two, and the static line uses the third.
constexpr int kPorts = 3;

// QList::value returns nullptr for an index out of range, so a missing line yields a null pointer
// rather than a crash inside the cast.
ProxyServerInfo *lineAt(const QList<QObject *> &lines, int index)
{
    return static_cast<ProxyServerInfo *>(lines.value(index));
}

// Compares the qIp property in list order and returns the first match, or null when no line has
// that address; callers that dereference the result assume it is present.
ProxyServerInfo *lineWithIp(const QList<QObject *> &lines, const QString &ip)
{
    for (QObject *object : lines) {
        if (object->property("qIp").toString() == ip)
            return static_cast<ProxyServerInfo *>(object);
    }
    return nullptr;
}

// Keeps list order and duplicates, so comparing against an expected QStringList checks both the
// ordering and that no address appears twice.
QStringList addresses(const QList<QObject *> &lines)
{
    QStringList out;
    for (QObject *object : lines)
        out << object->property("qIp").toString();
    return out;
}

} // namespace

class TestTodayStaticE2e : public QObject
{
    Q_OBJECT
    ClientFixture m_client;
    transittest::Peers m_peers;
    transittest::TargetServer m_target;
    // Filled from the fixture in initTestCase; cleanupTestCase checks it for null because setup
    // may fail before it is assigned.
    Controller *c = nullptr;
    int m_apiPort = 0;
    int m_startPort = 0;

    std::optional<QByteArray> fetchThrough(int port)
    {
        // The target's /data URL on loopback; the result is compared with targetData() to prove
        // the bytes passed through the bound SOCKS port.
        return fetchThroughSocks(port, QStringLiteral("http://127.0.0.1:%1/data").arg(m_target.port()));
    }
    QByteArray targetData() const { return QByteArray::fromStdString(m_target.data()); }
    // True only when setPortSessionStatus arrives within 10 s and its first argument is true. The
    // spy is created before the call so that a signal emitted during the call is still recorded.
    bool bind(const ProxyServerInfo &line, int port)
    {
        QSignalSpy status(c, &Controller::setPortSessionStatus);
        c->setPortSession(line.qIp(), port, line.qProxyIp(), line.qSn(), 0,
            port_session::areaText(line.qCountryCode(), line.qCity(), line.qState()), line.qForward(), "1",
            line.qOperator(), line.qPoolTag());
        // first() is the earliest emission, so an extra later signal does not change the verdict.
        return status.wait(10000) && status.first().at(0).toBool();
    }
    // Waits for proxyClientMessage of type; its status, or nullopt when none came.
    std::optional<bool> notice(QSignalSpy &spy, int type)
    {
        // Scans every emission the spy already holds, so a notice emitted before waiting began
        // still counts.
        const auto found = [&]() {
            for (const QList<QVariant> &args : qAsConst(spy)) {
                if (args.at(0).toInt() == type)
                    return true;
            }
            return false;
        };
        if (!QTest::qWaitFor(found, 10000))
            return std::nullopt;
        // When several notices of the same type arrived, only the status of the first one is
        // returned; callers clear the spy between requests to avoid reading a stale one.
        for (const QList<QVariant> &args : qAsConst(spy)) {
            if (args.at(0).toInt() == type)
                return args.at(1).toBool();
        }
        return std::nullopt;
    }
    // The service's lines of the day merged into the local ones; true once the merged list was saved.
    bool fetchTodayList()
    {
        QSignalSpy notices(c, &Controller::proxyClientMessage);
        c->getTodayList();
        // A notice of type 0 with status true is required, then a wait until todayWorkRunning() is
        // false (the qWaitFor default of 5 s), so the merged list has been saved before the caller
        // reads the file.
        return notice(notices, 0).value_or(false)
            && QTest::qWaitFor([this] { return !c->todayWorkRunning(); });
    }
    // Sends a request and waits for its answer, whatever it says.
    bool answered(const std::function<void()> &request, const char *path)
    {
        // Any reply whose objectName contains path ends the wait, whether it succeeded or failed,
        // so this only synchronises with the request and checks nothing about the answer.
        bool done = false;
        const auto connection = connect(
            c->networkManager(), &QNetworkAccessManager::finished, this, [&done, path](QNetworkReply *reply) {
                done = done || reply->objectName().contains(QLatin1String(path));
            });
        request();
        const bool ok = QTest::qWaitFor([&done] { return done; }, 10000);
        // The slot captures the local done by reference; disconnecting before returning keeps a
        // later reply from writing to a variable that no longer exists.
        disconnect(connection);
        return ok;
    }
    QString todayFile() const { return c->dataFolder() + "/" + kAccount + "/todayList.json"; }
    QString takenFile() const { return c->dataFolder() + "/" + kAccount + "/LongUsedList.json"; }
    PortInfo *portEntry(int port) const
    {
        for (QObject *object : c->getPortInfoList()) {
            if (static_cast<PortInfo *>(object)->qPort() == port)
                return static_cast<PortInfo *>(object);
        }
        return nullptr;
    }

private slots:
    void initTestCase();
    void boundLinesComeBackAfterARestart();
    void favouriteWithRemarkComesBackFromTheService();
    void batchDeleteRemovesLinesEverywhere();
    void lineOfTheDayAcrossTheClockWindows_data();
    void lineOfTheDayAcrossTheClockWindows();
    void damagedOrForeignFilesAreSetAside_data();
    void damagedOrForeignFilesAreSetAside();
    void staticLineTakenBoundRenewedReleased();
    void cleanupTestCase();
};

void TestTodayStaticE2e::initTestCase()
{
    m_apiPort = transittest::freePort();
    qputenv("KAVOLI_TRANSIT_API_PORT", QByteArray::number(m_apiPort));
    const int upstream = transittest::freePort();
    // Starts the upstream SOCKS server with the account name and a password.
    QVERIFY(m_peers.microsocks(upstream, kAccount, "demo1234"));
    // The fixture's service is launched with --upstream pointing at the microsocks port.
    QVERIFY2(m_client.setUp(3000, { "--upstream", QStringLiteral("127.0.0.1:%1").arg(upstream) }),
        qPrintable(m_client.service.errorString()));
    c = m_client.controller;
    c->setInstallFolder(qEnvironmentVariable("KAVOLI_BUILD_DIR") + "/bin");
    c->setLocalIp("127.0.0.1");
    QVERIFY(m_client.signIn());
    // Returns the first port of a free run of kPorts, or a non-positive value when none is found.
    m_startPort = transittest::freePortRange(kPorts);
    QVERIFY(m_startPort > 0);
    // Start port and count are set before createPortInfoList, which builds the port table from
    // them.
    c->setStartPort(m_startPort);
    c->setPortNum(kPorts);
    c->createPortInfoList();
    // startProxy must succeed and the API port must accept on loopback within 10 s; the tests
    // below rely on both.
    QVERIFY(c->startProxy() && QTest::qWaitFor([this] { return acceptsOnLoopback(m_apiPort); }, 10000));

    QSignalSpy notices(c, &Controller::proxyClientMessage);
    // The trailing spaces in "all " are kept exactly as the screens send them.
    c->getLineList("US", "Texas", "Dallas", "all ", "all ", "", "", 2);
    // A notice of type 1 with status true, followed by exactly two lines in the list; the rest of
    // the suite works with these two lines.
    QCOMPARE(notice(notices, 1), std::optional<bool>(true));
    QCOMPARE(c->getProxyServerSize(), 2);
}

// Bound lines become lines of the day, newest first; after a restart they come back from the file, and
// from the service when the file is gone, each once.
void TestTodayStaticE2e::boundLinesComeBackAfterARestart()
{
    const QString first = lineAt(c->getProxyServerInfo(), 0)->qIp();
    const QString second = lineAt(c->getProxyServerInfo(), 1)->qIp();
    // Index 0 is used for both binds. The expected today list holds both addresses, so after the
    // first bind the former second line sits at index 0.
    QVERIFY(bind(*lineAt(c->getProxyServerInfo(), 0), m_startPort));
    QVERIFY(bind(*lineAt(c->getProxyServerInfo(), 0), m_startPort + 1));
    QCOMPARE(addresses(c->getTodayProxyServerInfo()), (QStringList { second, first }));
    // The second port carries real traffic to the target, not just a recorded binding.
    QCOMPARE(fetchThrough(m_startPort + 1), std::optional<QByteArray>(targetData()));

    // Emptying the in-memory list and rereading the file shows the order and bind data are
    // restored from disk.
    c->clearTodayProxylist();
    QVERIFY(c->readPortUsedInfo());
    QCOMPARE(addresses(c->getTodayProxyServerInfo()), (QStringList { second, first }));
    ProxyServerInfo *line = lineWithIp(c->getTodayProxyServerInfo(), second);
    QCOMPARE(line->qBindPort(), m_startPort + 1);
    // A line bound moments ago reads qExpired 1, matching the "just bound" row of the clock table.
    QCOMPARE(line->qExpired(), 1);

    // The service's lines join behind them: its two own (one bound 50 000 s ago, no longer valid) and
    // nothing twice.
    QVERIFY(fetchTodayList());
    const QStringList merged = addresses(c->getTodayProxyServerInfo());
    QCOMPARE(merged.size(), 4);
    QCOMPARE(merged.mid(0, 2), (QStringList { second, first }));
    // The sum is 1, so exactly one of the service's two lines is marked expired, whichever order
    // they arrive in.
    QCOMPARE(lineAt(c->getTodayProxyServerInfo(), 2)->qExpired()
            + lineAt(c->getTodayProxyServerInfo(), 3)->qExpired(),
        1);

    // Without the file, all four come from the service (as "online").
    c->clearTodayProxylist();
    // With the file gone, the list can only be rebuilt from the service.
    QVERIFY(QFile::remove(todayFile()));
    QVERIFY(fetchTodayList());
    QStringList fromService = addresses(c->getTodayProxyServerInfo());
    QStringList expected = merged;
    // Both lists are sorted before comparing, because this path does not assert the service's
    // order.
    fromService.sort();
    expected.sort();
    QCOMPARE(fromService, expected);
    QCOMPARE(lineWithIp(c->getTodayProxyServerInfo(), first)->qOnLine(), QStringLiteral("1"));
    // Fetching from the service writes the file again.
    QVERIFY(QFile::exists(todayFile()));

    // Sorted by bind time, newest first: the two bound here lead.
    c->get_order_ProxyServerInfo(true, 11);
    // Only the first two are compared, and as sets, so the order between the two lines bound here
    // is not checked.
    QStringList newest = addresses(c->getTodayProxyServerInfo()).mid(0, 2);
    newest.sort();
    QStringList bound { first, second };
    bound.sort();
    QCOMPARE(newest, bound);
    QCOMPARE(c->getTodayProxyServerInfo().size(), 4);
}

void TestTodayStaticE2e::favouriteWithRemarkComesBackFromTheService()
{
    // Uses the first line left in the today list by the previous case; the cases depend on running
    // in order.
    const QString ip = lineAt(c->getTodayProxyServerInfo(), 0)->qIp();
    QSignalSpy favourite(c, &Controller::qml_favorite);
    c->setCollectIp(ip, "1");
    QVERIFY(favourite.wait(5000));
    QVERIFY(c->checkIsFavorite(ip));
    QCOMPARE(lineWithIp(c->getTodayProxyServerInfo(), ip)->qPrice(), QStringLiteral("1"));

    QSignalSpy remark(c, &Controller::qml_favorite_remark);
    c->setFavoritesRemark(kAccount, ip, "office line");
    QVERIFY(remark.wait(5000));

    // A remark for an address that is no favourite: refused, reported, nothing changes.
    const QString other = lineAt(c->getTodayProxyServerInfo(), 1)->qIp();
    QSignalSpy notices(c, &Controller::proxyClientMessage);
    c->setFavoritesRemark(kAccount, other, "never stored");
    QCOMPARE(notice(notices, 17), std::optional<bool>(false));
    QCOMPARE(remark.size(), 1);
    // For an address with no stored remark, this string is returned rather than an empty one.
    QCOMPARE(c->getFavoriteRemark(other), QStringLiteral("None Found The IP"));

    // The favourites as the service keeps them.
    notices.clear();
    c->getCollectList();
    QCOMPARE(notice(notices, 18), std::optional<bool>(true));
    // The service already held one favourite for the account before this one was added.
    QCOMPARE(c->getFavoiteProxyInfo().size(), 2); // the account's own and this one
    QCOMPARE(c->getFavoriteRemark(ip), QStringLiteral("office line"));

    QSignalSpy unfavourite(c, &Controller::qml_unfavorite);
    c->setCollectIp(ip, "0");
    QVERIFY(unfavourite.wait(5000));
    QVERIFY(!c->checkIsFavorite(ip));
    QCOMPARE(lineWithIp(c->getTodayProxyServerInfo(), ip)->qPrice(), QStringLiteral("0"));
    notices.clear();
    c->getCollectList();
    QCOMPARE(notice(notices, 18), std::optional<bool>(true));
    QCOMPARE(c->getFavoiteProxyInfo().size(), 1);
    QVERIFY(!lineWithIp(c->getFavoiteProxyInfo(), ip));
}

void TestTodayStaticE2e::batchDeleteRemovesLinesEverywhere()
{
    QCOMPARE(c->getTodayProxyServerInfo().size(), 4);
    // After two calls, all four lines are in the batch list, as the next check shows.
    c->selectAllIp();
    c->selectAllIp();
    QCOMPARE(c->getBatchIPList().size(), 4);
    QVERIFY(!c->checkTodayListEmptyMessage());

    QSignalSpy deleted(c, &Controller::qml_batch_delete_ips);
    c->batchDeleteTodayList(c->getBatchIP(), kAccount);
    QVERIFY(deleted.wait(5000));
    QVERIFY(c->getTodayProxyServerInfo().isEmpty());
    QVERIFY(c->getBatchIP().isEmpty());

    // Gone at the service and in the file too.
    QVERIFY(fetchTodayList());
    QVERIFY(c->getTodayProxyServerInfo().isEmpty());
    c->readPortUsedInfo();
    QVERIFY(c->getTodayProxyServerInfo().isEmpty());
    // The spy is created before the check because the notice of type 33 is emitted during it when
    // the list is empty.
    QSignalSpy notices(c, &Controller::proxyClientMessage);
    QVERIFY(c->checkTodayListEmptyMessage());
    QCOMPARE(notice(notices, 33), std::optional<bool>(true));
}

void TestTodayStaticE2e::lineOfTheDayAcrossTheClockWindows_data()
{
    // Seconds between the bind and the injected clock; negative values put the clock before the
    // bind.
    QTest::addColumn<qint64>("age");
    QTest::addColumn<bool>("kept");
    QTest::addColumn<int>("expired");
    QTest::newRow("just bound") << qint64(0) << true << 1;
    QTest::newRow("12 h less a second") << qint64(43199) << true << 1;
    QTest::newRow("exactly 12 h") << qint64(43200) << true << 0;
    QTest::newRow("24 h less a second") << qint64(86399) << true << 0;
    // The day's limit is exclusive: at exactly 86400 s the line is dropped, at 86399 s it is kept.
    QTest::newRow("exactly 24 h") << qint64(86400) << false << 0;
    // A clock one hour behind the bind time is treated like a fresh bind: kept, with qExpired 1.
    QTest::newRow("clock went back an hour") << qint64(-3600) << true << 1;
}

// The same verdict whichever way the line arrives: from the service, from the file, or at the 30 s check.
void TestTodayStaticE2e::lineOfTheDayAcrossTheClockWindows()
{
    QFETCH(qint64, age);
    QFETCH(bool, kept);
    QFETCH(int, expired);
    const QString ip = QStringLiteral("203.0.113.77");
    const qint64 boundAt = QDateTime::currentSecsSinceEpoch();
    qint64 clock = boundAt;
    c->setClock([&clock] { return clock; });
    c->clearTodayProxylist();
    QFile::remove(todayFile());
    // The put is made while the clock still equals boundAt, so the service records the bind at the
    // real current time.
    QVERIFY(answered(
        [&] { c->putTodaylist(ip, 0, "127.0.0.1:1", "SNCLOCK", "US", "Texas", "Dallas", "US-Dallas"); },
        "/api/put_tl"));
    // A lambda cannot use QVERIFY to end the test function, so failures go through qFail with a
    // location, and the caller checks currentTestFailed().
    const auto check = [&](const char *road) {
        ProxyServerInfo *line = lineWithIp(c->getTodayProxyServerInfo(), ip);
        if (bool(line) != kept)
            QTest::qFail(
                qPrintable(QStringLiteral("%1: kept is %2").arg(road).arg(bool(line))), __FILE__, __LINE__);
        else if (line && line->qExpired() != expired)
            QTest::qFail(qPrintable(QStringLiteral("%1: qExpired is %2").arg(road).arg(line->qExpired())),
                __FILE__, __LINE__);
    };

    clock = boundAt + age;
    QVERIFY(fetchTodayList());
    check("service");
    if (QTest::currentTestFailed())
        return;

    // At bind time the line is fetched and saved to the file while still fresh, so the reread
    // below is what applies the age.
    clock = boundAt;
    c->clearTodayProxylist();
    QVERIFY(fetchTodayList());
    QVERIFY(lineWithIp(c->getTodayProxyServerInfo(), ip));
    clock = boundAt + age;
    QVERIFY(c->readPortUsedInfo());
    check("file");
    if (QTest::currentTestFailed())
        return;

    // Loads the fresh line from the file first; only the timer's periodic check then sees the
    // advanced clock.
    clock = boundAt;
    c->clearTodayProxylist();
    QVERIFY(c->readPortUsedInfo());
    clock = boundAt + age;
    // The interval is shortened to 10 ms so that several checks run within the 100 ms wait,
    // instead of the 30 s period.
    c->setPortExpiryIntervalMs(10);
    c->startTimer();
    QTest::qWait(100);
    c->stopTimer();
    check("expiry check");

    c->setClock(nullptr);
    // Deleting the line at the service keeps it out of the next data row's fetch.
    QVERIFY(answered([&] { c->batchDeleteTodayList(ip, kAccount); }, "/api/del_tl_ip"));
}

void TestTodayStaticE2e::damagedOrForeignFilesAreSetAside_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray lines = R"([{"ip":"203.0.113.5","bindTime":1,"server":"x"}])";
    // Plain bytes that are neither encrypted nor JSON.
    QTest::newRow("lines of the day: not scrambled, not JSON") << "todayList.json" << QByteArray("{[garbage");
    QTest::newRow("lines of the day: another key")
        << "todayList.json" << Encryptor("another deployment key").encrypt(lines);
    // Encrypted correctly under the default key, but the content is a JSON object rather than a
    // list.
    QTest::newRow("lines of the day: not a list") << "todayList.json" << Encryptor().encrypt(R"({"ip":1})");
    QTest::newRow("taken static lines: another key")
        << "LongUsedList.json" << Encryptor("another deployment key").encrypt(lines);
    // Keeps only the first 20 bytes of a valid encryption.
    QTest::newRow("taken static lines: cut short")
        << "LongUsedList.json" << Encryptor().encrypt(lines).left(20);
}

void TestTodayStaticE2e::damagedOrForeignFilesAreSetAside()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, bytes);
    const QString path = c->dataFolder() + "/" + kAccount + "/" + file;
    // An old .damaged file from an earlier row is removed, so the comparison at the end reads this
    // row's bytes.
    QFile::remove(path + ".damaged");
    {
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
    }
    LogCapture log;
    const bool read = file == "todayList.json" ? c->readPortUsedInfo() : c->readLongUsedInfo();
    QVERIFY(!read);
    QVERIFY(log.contains("set aside"));
    // The damaged file is moved aside byte for byte: the original path is gone and the .damaged
    // copy equals what was written.
    QVERIFY(!QFile::exists(path));
    QFile kept(path + ".damaged");
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), bytes);
}

void TestTodayStaticE2e::staticLineTakenBoundRenewedReleased()
{
    // The third port, left free by the lines of the day above.
    const int port = m_startPort + 2;
    QSignalSpy status(c, &Controller::qml_long_staic_status);
    c->getStaticLineList("", "AU");
    QVERIFY(status.wait(5000));
    // The first status emission from the static list request is type 2, true, with "success".
    QCOMPARE(status.takeFirst(), (QList<QVariant> { 2, true, QStringLiteral("success") }));
    QVERIFY(!c->getLongStaticInfo().isEmpty());
    ProxyServerInfo *offered = lineAt(c->getLongStaticInfo(), 0);
    const QString ip = offered->qIp();
    const QString forward = offered->qForward();
    QCOMPARE(offered->qCountryCode(), QStringLiteral("AU"));

    QSignalSpy balances(c, &Controller::qml_static_balance);
    c->getStaticBalance();
    QVERIFY(balances.wait(5000));
    const QString before = c->getAllStaticBalanceInfo().value(0)->property("qBalance").toString();

    c->putStaticLineList("AU", ip, port, "1");
    QVERIFY(status.wait(5000));
    // Taking the line reports type 1, true, and an empty text.
    QCOMPARE(status.takeFirst(), (QList<QVariant> { 1, true, QString() }));
    c->putStaticUsed();
    QVERIFY(QTest::qWaitFor([&] { return !status.isEmpty(); }, 5000));
    QCOMPARE(status.takeFirst().at(0).toInt(), 2);
    ProxyServerInfo *taken = lineWithIp(c->getLongUsedStaticInfo(), ip);
    QVERIFY(taken);
    const int id = taken->qId();
    // For a taken static line, qBindTime holds its end time, which lies in the future.
    const int endsAt = taken->qBindTime();
    QVERIFY(endsAt > QDateTime::currentSecsSinceEpoch());
    QVERIFY(QFile::exists(takenFile()));

    QSignalSpy bound(c, &Controller::setPortSessionStatus);
    c->setStaticPort("AU-Sydney", forward, "1");
    QVERIFY(bound.wait(10000));
    QCOMPARE(bound.first().at(0).toBool(), true);
    QCOMPARE(portEntry(port)->qLineType(), QStringLiteral("long"));
    QCOMPARE(fetchThrough(port), std::optional<QByteArray>(targetData()));

    // After the port table was set up anew, the binding memory brings the static line back to its port.
    c->clearPortList();
    QVERIFY(!portEntry(port)->qUsed());
    QSignalSpy again(c, &Controller::setPortSessionStatus);
    QVERIFY(c->goLoginTiqu(port));
    QVERIFY(again.wait(10000));
    QCOMPARE(again.first().at(0).toBool(), true);
    QCOMPARE(portEntry(port)->qLineType(), QStringLiteral("long"));
    QCOMPARE(fetchThrough(port), std::optional<QByteArray>(targetData()));

    balances.clear();
    c->getStaticBalance();
    QVERIFY(balances.wait(5000));
    // Taking one static line cost exactly one unit of balance.
    QCOMPARE(
        c->getAllStaticBalanceInfo().value(0)->property("qBalance").toString().toInt(), before.toInt() - 1);

    QSignalSpy renewal(c, &Controller::qml_longIpOperationState);
    c->get_LongIp_renew(QString::number(id), QString::number(id));
    QVERIFY(renewal.wait(5000));
    QCOMPARE(renewal.first().at(0).toString(), QStringLiteral("0"));
    QVERIFY(QTest::qWaitFor(
        [&] {
            const ProxyServerInfo *line = lineWithIp(c->getLongUsedStaticInfo(), ip);
            return line && line->qBindTime() > endsAt;
        },
        5000));
    // Renewal moves the end time forward by exactly 30 days (30 × 86400 s).
    QCOMPARE(lineWithIp(c->getLongUsedStaticInfo(), ip)->qBindTime() - endsAt, 30 * 86400);

    // A renewal of a line the account does not hold: no state signal, nothing changes.
    renewal.clear();
    // Waits for the reply to /api/static_renew, so the absence of a signal afterwards is real
    // rather than just early.
    QVERIFY(answered([&] { c->get_LongIp_renew("999999", "999999"); }, "/api/static_renew"));
    QCOMPARE(renewal.size(), 0);

    QSignalSpy notices(c, &Controller::proxyClientMessage);
    c->delStaticLine(QString::number(id));
    QCOMPARE(notice(notices, 21), std::optional<bool>(true));
    QVERIFY(QTest::qWaitFor([&] { return !lineWithIp(c->getLongUsedStaticInfo(), ip); }, 5000));
    QVERIFY(QTest::qWaitFor([&] { return !portEntry(port)->qUsed(); }, 5000));
    // After release, the port rejects a SOCKS connect with reply code 0x02, and a fetch through it
    // returns nothing.
    QVERIFY(QTest::qWaitFor(
        [&] { return transittest::socksReplyCode(port, "127.0.0.1", m_target.port()) == 0x02; }, 5000));
    QCOMPARE(fetchThrough(port), std::nullopt);
}

void TestTodayStaticE2e::cleanupTestCase()
{
    if (c) {
        // The short wait after endProxy gives the shutdown time to run before the application
        // exits.
        c->endProxy();
        QTest::qWait(200);
    }
}

QTEST_MAIN(TestTodayStaticE2e)
#include "tst_today_static_e2e.moc"
