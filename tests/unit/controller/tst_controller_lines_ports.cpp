// The Controller's glue for line extraction and port sessions: the answers of the service and of the
// transit service are fed through the reply routing as they arrive, and the test looks at what the screens
// see (signals, lists, the port table) and what is left on disk. Nothing leaves the process: an update
// "under way" keeps every request in.
#include "controller/controller.h"
#include "log_capture.h"
#include "model/port_info.h"
#include "model/proxy_server_info.h"
#include "model/today_file.h"
#include "model/user_info.h"
#include "net/transit_launch.h"
#include "signal_log.h"
#include "store/binding_memory.h"
#include "store/data_files.h"
#include "store/data_paths.h"
#include "store/encryptor.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Every test works as this account: UserInfo holds it, and the today file and the binding memory
// are kept under its folder.
const QString kAccount = QStringLiteral("unit@kavoli.test");
// With these values the port table covers 40000 to 40004, and the range label reads "Forword
// 40000-40005", its end being start plus count.
constexpr int kStartPort = 40000;
constexpr int kPortCount = 5;

// Builds a line the way the line-list service answers. The IP is sent encrypted, so qIp only
// matches once the controller has decrypted it. sn is "SN-" plus the IP, which gives each line its
// own sn; offlineLineIsMarkedExpired uses that to name one line. The server value is what the
// binding memory records.
QJsonObject lineElement(const QString &ip, const QString &city = QStringLiteral("Dallas"))
{
    return { { "server", "127.0.0.1:1080" }, { "forward", "127.0.0.1:1080" }, { "country", "United States" },
        { "code", "US" }, { "state", "Texas" }, { "city", city }, { "postal", "75201" }, { "isp", "Comcast" },
        { "sn", "SN-" + ip }, { "ip", Encryptor().encryptText(ip) }, { "unit", "USD 0.10" },
        { "operator", "comcast" }, { "pool_tag", "residential" } };
}

QJsonArray lines(const QStringList &ips)
{
    // Makes one element per IP, in the order given; an empty list gives an empty array.
    QJsonArray data;
    for (const QString &ip : ips)
        data.append(lineElement(ip));
    return data;
}

QByteArray envelope(int code, const QString &msg, const QJsonValue &data = QJsonValue())
{
    // Builds a compact reply body. A default data value is null and is left out, so envelope(1,
    // "Balance used up") gives {"code":1,"msg":"Balance used up"}. An empty array is not null and
    // goes in as "data":[].
    QJsonObject object { { "code", code }, { "msg", msg } };
    if (!data.isNull())
        object.insert("data", data);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Each emission as "name(arg,arg,...)", signals in declaration order.
QStringList emissions(const SignalLog &log)
{
    // Signals come in the order log.emitted() names them, once each, and all calls of one signal
    // stay together, so two signals emitted in turn are not listed in time order. Arguments pass
    // through QVariant::toString: an empty string shows as nothing and a bool as true or false.
    // For example, setPutLotPortEnd("", 0, 0, 6, false) reads "setPutLotPortEnd(,0,0,6,false)".
    QStringList out;
    QStringList names = log.emitted();
    names.removeDuplicates();
    for (const QString &name : names) {
        for (const QList<QVariant> &call : *log.spy(name)) {
            QStringList args;
            for (const QVariant &arg : call)
                args << arg.toString();
            out << name + '(' + args.join(',') + ')';
        }
    }
    return out;
}

QList<QList<QVariant>> calls(const SignalLog &log, const QString &name)
{
    // Returns a copy of the argument lists recorded for the signal, one per emission.
    return *log.spy(name);
}

QStringList ipsOf(const QList<QObject *> &list)
{
    // qIp is read through the property system, so this works on the proxy list, the lines of the
    // day and the history lists alike.
    QStringList ips;
    for (QObject *line : list)
        ips << line->property("qIp").toString();
    return ips;
}

} // namespace

class TestControllerLinesPorts : public QObject
{
    Q_OBJECT
    QTemporaryDir m_home;
    // The one Controller instance outlives each test, which is why init resets it.
    Controller *c = nullptr;

    void answerLines(const QJsonArray &data, int code = 0, const QString &msg = "success")
    {
        // Routes a line-list answer as if it came from the API's v2 line list, with code 0 and
        // "success" unless told otherwise.
        c->dispatchReply(c->apiBaseUrl() + "/api/v2/get_line_list", envelope(code, msg, data));
    }
    void answerTransit(const QString &path, int code, const QString &msg = QString())
    {
        // Only set_port_session answers are encrypted before routing; release and traffic answers
        // go in plain, which is how the controller is expected to read them.
        QByteArray body = envelope(code, msg);
        if (path == "/api/set_port_session")
            body = Encryptor().encrypt(body);
        c->dispatchReply(c->localServiceUrl() + path, body);
    }
    ProxyServerInfo *listed(const QString &ip) const
    {
        // Looks a line up in the current proxy list by decrypted IP. A line that has been bound or
        // refused has left the list, and then nullptr comes back.
        for (QObject *line : c->getProxyServerInfo()) {
            if (line->property("qIp").toString() == ip)
                return static_cast<ProxyServerInfo *>(line);
        }
        return nullptr;
    }
    void requestBinding(const ProxyServerInfo &line, int port, int openPort = 0)
    {
        // Asks to bind the line to the port. An open port of 0 is the usual case;
        // todayLineBoundAgainMovesPort passes the line's current port there to move its session.
        // The area string is what the binding memory records.
        c->setPortSession(line.qIp(), port, line.qProxyIp(), line.qSn(), openPort, "US-Dallas-Texas",
            line.qForward(), "1", line.qOperator(), line.qPoolTag());
    }
    PortInfo *entry(int port) const
    {
        // Returns nullptr when the port has no entry, as happens for the program-proxy port.
        for (QObject *info : c->getPortInfoList()) {
            if (info->property("qPort").toInt() == port)
                return static_cast<PortInfo *>(info);
        }
        return nullptr;
    }
    QString boundIp(int port) const
    {
        const PortInfo *info = entry(port);
        // Empty unless the port has an entry that is in use and carries a line.
        return info && info->qUsed() && info->qLineInfo() ? info->qLineInfo()->property("qIp").toString()
                                                          : QString();
    }
    QString todayFilePath() const
    {
        // The per-account folder under the controller's data folder; the lines of the day live in
        // todayList.json.
        return DataPaths(c->dataFolder(), QString()).userFolder(kAccount) + "/todayList.json";
    }

private slots:
    void initTestCase();
    void init();
    void extractionOutcome_data();
    void extractionOutcome();
    void lineListBinding();
    void todayLineBoundAgainMovesPort();
    void refusedBindingDropsTheLine();
    void allPortBatch();
    void autoProxyBinding();
    void noQuotaSendsNothing();
    void releasing();
    void portTrafficRows();
    void portTable();
    void portsHeldByOtherPrograms();
    void expiryTick();
    void offlineLineIsMarkedExpired();
    void linesOfTheDayFromDisk_data();
    void linesOfTheDayFromDisk();
};

// The transit's traffic answer becomes one row per port; byte counts past 4 GiB stay whole.
void TestControllerLinesPorts::portTrafficRows()
{
    // The spy is created before any reply, so size() counts only the emissions each dispatch
    // causes.
    QSignalSpy updated(c, &Controller::portTrafficUpdated);
    // 5 × 1024³ + 7 = 5368709127. That is past what 32 bits hold but still exact as a JSON double,
    // so any cut to int would show.
    const qint64 big = 5LL * 1024 * 1024 * 1024 + 7;
    const QJsonArray data { QJsonObject {
                                { "port", kStartPort }, { "up", 58 }, { "down", big }, { "connections", 2 } },
        QJsonObject { { "port", kStartPort + 3 }, { "up", 0 }, { "down", 0 }, { "connections", 0 } } };
    c->dispatchReply(c->localServiceUrl() + "/api/port_traffic", envelope(0, "ok", data));
    QCOMPARE(updated.size(), 1);
    // takeFirst removes the emission, so the size checks after the next dispatches count from 0
    // again.
    const QVariantList rows = updated.takeFirst().at(0).toList();
    QCOMPARE(rows.size(), 2);
    const QVariantMap first = rows.at(0).toMap();
    QCOMPARE(first.value("port").toInt(), kStartPort);
    QCOMPARE(first.value("up").toLongLong(), 58);
    QCOMPARE(first.value("down").toLongLong(), big);
    QCOMPARE(first.value("connections").toInt(), 2);
    // Rows keep the order of the reply, and a port whose counts are all zero still gets its row.
    QCOMPARE(rows.at(1).toMap().value("port").toInt(), kStartPort + 3);

    // A figure no counter can hold reads as 0, not as whatever the conversion makes of it.
    const QJsonArray absurd { QJsonObject { { "port", kStartPort }, { "up", 1e300 }, { "down", -1e300 } } };
    c->dispatchReply(c->localServiceUrl() + "/api/port_traffic", envelope(0, "ok", absurd));
    // The row is still sent, as one emission, with the out-of-range figures replaced: 1e300 and
    // -1e300 lie far past the ±9.2e18 a qint64 holds.
    QCOMPARE(updated.size(), 1);
    const QVariantMap row = updated.takeFirst().at(0).toList().value(0).toMap();
    QCOMPARE(row.value("up").toLongLong(), 0);
    QCOMPARE(row.value("down").toLongLong(), 0);

    // A refusal leaves the figures on screen as they were.
    c->dispatchReply(c->localServiceUrl() + "/api/port_traffic", envelope(1, "request refused"));
    // The refusal causes no emission at all.
    QCOMPARE(updated.size(), 0);
}

void TestControllerLinesPorts::initTestCase()
{
    QVERIFY(m_home.isValid());
    // HOME and XDG_DATA_HOME point into the temporary folder before the singleton is first taken,
    // so the files the tests read back are written there.
    qputenv("HOME", m_home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (m_home.path() + "/.local/share").toUtf8());
    QStandardPaths::setTestModeEnabled(true);
    c = Controller::getInstance();
    // An update under way keeps requests from leaving the process, so every answer here is fed in
    // through dispatchReply.
    c->setIsUpdate(true);
    UserInfo::instance()->setUserName(kAccount);
    // A quota of 10 lets bindings be requested; noQuotaSendsNothing empties it for a single
    // request only.
    UserInfo::instance()->setIpNums("10");
}

void TestControllerLinesPorts::init()
{
    // Runs before each test. stopProxy empties the proxy list and the lines of the day, and the
    // mode flags go off so each test chooses its own. The port settings return to five ports from
    // 40000, with the port list cleared.
    c->stopProxy();
    c->setIsAutoProxy(false);
    c->setIsProxyRefresh(false);
    c->setIsAllPortProxy(false);
    c->setIsTodayPort(false);
    c->setIsFavoritePort(false);
    c->setIsTimer_to_getline(false);
    c->setAllPortBindIp("");
    c->setProgramPort(0);
    c->setStartPort(kStartPort);
    c->setPortNum(kPortCount);
    c->clearPortList();
}

void TestControllerLinesPorts::extractionOutcome_data()
{
    // mode picks the one flag set for the row, and earlier is a line list loaded first. seen holds
    // the expected emissions, and listed the proxy list size after the reply.
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QJsonArray>("earlier");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QStringList>("seen");
    QTest::addColumn<int>("listed");

    const QByteArray twoLines = envelope(0, "success", lines({ "203.0.113.1", "203.0.113.2" }));
    const QByteArray noLine = envelope(0, "success", QJsonArray());
    // A refusal emits getLineListStatus twice, first with the service's message and then with
    // "first"; when a timer asked, only the second is emitted.
    QTest::newRow("refused") << "" << QJsonArray() << envelope(1, "Balance used up")
                             << QStringList { "getLineListStatus(false,Balance used up)",
                                    "getLineListStatus(false,first)" }
                             << 0;
    QTest::newRow("refused, a timer asked") << "timer" << QJsonArray() << envelope(1, "Balance used up")
                                            << QStringList { "getLineListStatus(false,first)" } << 0;
    QTest::newRow("no line")
        << "" << QJsonArray() << noLine
        << QStringList { "proxyClientMessage(1,false,Proxy list is empty, please check if "
                         "the search criteria you entered are correct)" }
        << 0;
    QTest::newRow("lines") << "" << QJsonArray() << twoLines
                           << QStringList { "proxyClientMessage(1,true,Proxylist refreshed successfully)" }
                           << 2;
    // Without a mode, a new list replaces the old one: one earlier line plus two new ones leaves
    // two listed.
    QTest::newRow("lines replace the list")
        << "" << lines({ "198.51.100.9" }) << twoLines
        << QStringList { "proxyClientMessage(1,true,Proxylist refreshed successfully)" } << 2;
    // In refresh mode new lines are added to the list: 1 + 2 = 3.
    QTest::newRow("refresh adds")
        << "refresh" << lines({ "198.51.100.9" }) << twoLines
        << QStringList { "proxyClientMessage(1,true,Proxylist refreshed successfully)" } << 3;
    // When a refresh brings only lines already listed, the list stays at 2. Instead of the success
    // notice, the batch end is signalled with 6 as the fourth argument.
    QTest::newRow("refresh, nothing new") << "refresh" << lines({ "203.0.113.1", "203.0.113.2" }) << twoLines
                                          << QStringList { "setPutLotPortEnd(,0,0,6,false)" } << 2;
    QTest::newRow("automatic, no line")
        << "auto" << QJsonArray() << noLine << QStringList { "setPutLotPortEnd(,0,0,4,false)" } << 0;
    // In automatic mode the new lines go elsewhere and the visible list keeps its one earlier
    // line; autoProxyBinding shows them in the history list.
    QTest::newRow("automatic keeps the list")
        << "auto" << lines({ "198.51.100.9" }) << twoLines
        << QStringList { "proxyClientMessage(1,true,Proxylist refreshed "
                         "successfully)" }
        << 1;
    QTest::newRow("all ports, no line")
        << "allport" << QJsonArray() << noLine << QStringList { "setPutLotPortEnd(,0,0,5,false)" } << 0;
}

void TestControllerLinesPorts::extractionOutcome()
{
    QFETCH(QString, mode);
    QFETCH(QJsonArray, earlier);
    QFETCH(QByteArray, reply);
    QFETCH(QStringList, seen);
    QFETCH(int, listed);
    // The earlier list is dispatched while the flags reset by init are still off, so it always
    // loads as a plain replacement.
    if (!earlier.isEmpty())
        answerLines(earlier);
    // Each mode turns on exactly one flag; the empty mode turns on none.
    c->setIsTimer_to_getline(mode == "timer");
    c->setIsProxyRefresh(mode == "refresh");
    c->setIsAutoProxy(mode == "auto");
    c->setIsAllPortProxy(mode == "allport");

    // The log starts after the earlier list, so only what the reply under test causes is compared.
    SignalLog log(c);
    c->dispatchReply(c->apiBaseUrl() + "/api/v2/get_line_list", reply);
    QCOMPARE(emissions(log), seen);
    QCOMPARE(c->getProxyServerSize(), listed);
    // The timer flag is expected to be cleared by the answer, whatever the mode.
    QVERIFY(!c->getIsTimer_to_getline());
}

void TestControllerLinesPorts::lineListBinding()
{
    answerLines(lines({ "203.0.113.1", "203.0.113.2" }));
    ProxyServerInfo *line = listed("203.0.113.1");
    QVERIFY(line);
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    requestBinding(*line, kStartPort + 1);
    // Until the transit answers, the connect IP and port show the pending request.
    QCOMPARE(c->getConnectIp(), QStringLiteral("203.0.113.1"));
    QCOMPARE(c->getConnectPort(), kStartPort + 1);

    SignalLog log(c);
    answerTransit("/api/set_port_session", 0, "ok");
    QCOMPARE(log.spy("setPortSessionStatus")->count(), 1);
    QCOMPARE(log.spy("setPortSessionStatus")->first(), (QList<QVariant> { true, "Extract IP Success!" }));
    // A single binding is not a batch, so no batch-end signal follows.
    QVERIFY(log.spy("setPutLotPortEnd")->isEmpty());

    // On success the port is used by that very line object. The line leaves the proxy list and
    // goes to the front of the lines of the day, with its bound port, qExpired 1 and a bind time
    // between the two clock readings.
    const PortInfo *info = entry(kStartPort + 1);
    QVERIFY(info->qUsed());
    QCOMPARE(info->qLineInfo(), line);
    QCOMPARE(info->qLineType(), QStringLiteral("normal"));
    QCOMPARE(info->qAllocate(), QStringLiteral("Allocate"));
    QCOMPARE(ipsOf(c->getProxyServerInfo()), QStringList { "203.0.113.2" });
    QCOMPARE(c->getTodayProxyServerInfo().first(), line);
    QCOMPARE(line->qBindPort(), kStartPort + 1);
    QCOMPARE(line->qExpired(), 1);
    QVERIFY(line->qBindTime() >= before && line->qBindTime() <= QDateTime::currentSecsSinceEpoch());

    // The binding memory names the line and the port; the lines of the day are on disk.
    const BindingMemory memory(c->paths(), kAccount);
    // The record is kept under the residential key for the port; nothing is kept under the static
    // key for it.
    const auto record = SessionRecord::parse(memory.residentialRecord(kStartPort + 1));
    QVERIFY(record);
    QCOMPARE(record->ip, QStringLiteral("203.0.113.1"));
    QCOMPARE(record->port, kStartPort + 1);
    QCOMPARE(record->server, QStringLiteral("127.0.0.1:1080"));
    QCOMPARE(record->area, QStringLiteral("US-Dallas-Texas"));
    QCOMPARE(memory.staticRecord(kStartPort + 1), QString());
    // The file is read back whether it is plain or scrambled, and parsed against the current time.
    const auto stored = todayFile::fromJson(store::readPlainOrScrambled(todayFilePath(), "sessionId"),
        QDateTime::currentSecsSinceEpoch(), {}, this);
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.first()->qIp(), QStringLiteral("203.0.113.1"));
    QCOMPARE(stored.first()->qBindPort(), kStartPort + 1);

    // Another line bound to the same port takes it over.
    ProxyServerInfo *second = listed("203.0.113.2");
    // The first line keeps its place among the lines of the day, behind the newer one, but its
    // bound port drops to 0.
    requestBinding(*second, kStartPort + 1);
    answerTransit("/api/set_port_session", 0);
    QCOMPARE(boundIp(kStartPort + 1), QStringLiteral("203.0.113.2"));
    QCOMPARE(line->qBindPort(), 0);
    QCOMPARE(ipsOf(c->getTodayProxyServerInfo()), (QStringList { "203.0.113.2", "203.0.113.1" }));
}

void TestControllerLinesPorts::todayLineBoundAgainMovesPort()
{
    answerLines(lines({ "203.0.113.1", "203.0.113.2" }));
    requestBinding(*listed("203.0.113.1"), kStartPort + 1);
    answerTransit("/api/set_port_session", 0);
    requestBinding(*listed("203.0.113.2"), kStartPort + 2);
    answerTransit("/api/set_port_session", 0);
    // Index 1 is the line bound first, because the newest binding sits at the front.
    auto *first = static_cast<ProxyServerInfo *>(c->getTodayProxyServerInfo().at(1));
    QCOMPARE(first->qIp(), QStringLiteral("203.0.113.1"));
    // The bind time is pushed 600 s into the past so the checks below can tell a kept time from a
    // fresh one.
    first->setQBindTime(first->qBindTime() - 600);
    const int bindTime = first->qBindTime();

    // Re-bound from the lines of the day with its own port as open port: the session goes on.
    c->setIsTodayPort(true);
    // The line moves from port 40001 to 40003, and 40001 comes free. The line returns to the front
    // of the day's list with its bind time unchanged, so the session's age carries over.
    requestBinding(*first, kStartPort + 3, kStartPort + 1);
    answerTransit("/api/set_port_session", 0);
    QCOMPARE(boundIp(kStartPort + 1), QString());
    QVERIFY(!entry(kStartPort + 1)->qUsed());
    QCOMPARE(boundIp(kStartPort + 3), QStringLiteral("203.0.113.1"));
    QCOMPARE(boundIp(kStartPort + 2), QStringLiteral("203.0.113.2"));
    QCOMPARE(ipsOf(c->getTodayProxyServerInfo()), (QStringList { "203.0.113.1", "203.0.113.2" }));
    QCOMPARE(first->qBindPort(), kStartPort + 3);
    QCOMPARE(first->qBindTime(), bindTime);
}

void TestControllerLinesPorts::refusedBindingDropsTheLine()
{
    answerLines(lines({ "203.0.113.1", "203.0.113.2" }));
    requestBinding(*listed("203.0.113.1"), kStartPort);
    SignalLog log(c);
    LogCapture logLines;
    answerTransit("/api/set_port_session", 1, "Line busy");
    // A refusal gives only the failure status, carrying the transit's message.
    QCOMPARE(emissions(log), QStringList { "setPortSessionStatus(false,Line busy)" });
    // The refused line leaves the proxy list, and the port stays free. Nothing joins the lines of
    // the day, and the log records extract_ip_failed.
    QCOMPARE(ipsOf(c->getProxyServerInfo()), QStringList { "203.0.113.2" });
    QVERIFY(!entry(kStartPort)->qUsed());
    QVERIFY(c->getTodayProxyServerInfo().isEmpty());
    QVERIFY(logLines.contains("extract_ip_failed"));
}

void TestControllerLinesPorts::allPortBatch()
{
    // In all-port mode each setPortNSession call takes the next listed line and the next port of
    // the table, one request at a time.
    c->setIsAllPortProxy(true);
    c->setAllPortUserIPNum(3);
    answerLines(lines({ "203.0.113.1", "203.0.113.2", "203.0.113.3" }));

    SignalLog log(c);
    c->setPortNSession();
    QCOMPARE(c->getConnectIp(), QStringLiteral("203.0.113.1"));
    QCOMPARE(c->getConnectPort(), kStartPort);
    answerTransit("/api/set_port_session", 0);
    c->setPortNSession();
    QCOMPARE(c->getConnectIp(), QStringLiteral("203.0.113.2"));
    QCOMPARE(c->getConnectPort(), kStartPort + 1);
    answerTransit("/api/set_port_session", 1, "Line busy");
    // One batch-end signal comes per answer. Its arguments are the IP, the port, a count that goes
    // 1 then 2, 0, and whether the binding held.
    QCOMPARE(calls(log, "setPutLotPortEnd"),
        (QList<QList<QVariant>> {
            { "203.0.113.1", kStartPort, 1, 0, true }, { "203.0.113.2", kStartPort + 1, 2, 0, false } }));
    // The all-port bind IP keeps the first IP that bound, not the one that was refused.
    QCOMPARE(c->getAllPortBindIp(), QStringLiteral("203.0.113.1"));
    QCOMPARE(boundIp(kStartPort), QStringLiteral("203.0.113.1"));

    // The next extraction of the batch leaves out what was bound and what was refused.
    answerLines(lines({ "203.0.113.1", "203.0.113.2", "203.0.113.4" }));
    // Of the three lines, .1 is bound and .2 was refused, so only .4 is listed. Its port, 40002,
    // follows the refused 40001 instead of reusing it.
    QCOMPARE(ipsOf(c->getProxyServerInfo()), QStringList { "203.0.113.4" });
    c->setPortNSession();
    QCOMPARE(c->getConnectPort(), kStartPort + 2);
    answerTransit("/api/set_port_session", 0);
    QCOMPARE(boundIp(kStartPort + 2), QStringLiteral("203.0.113.4"));

    // Three bindings were wanted: the batch ends, and the next one starts at the first port again.
    log.clear();
    c->setPortNSession();
    // After three attempts, two bound and one refused, the next call sends nothing and ends the
    // batch with 2 as the fourth argument.
    QCOMPARE(emissions(log), QStringList { "setPutLotPortEnd(,0,0,2,false)" });
    answerLines(lines({ "203.0.113.5" }));
    c->setAllPortUserIPNum(1);
    c->setPortNSession();
    // A new batch starts over at the first port of the table.
    QCOMPARE(c->getConnectPort(), kStartPort);
}

void TestControllerLinesPorts::autoProxyBinding()
{
    constexpr int kProgramPort = 40100;
    // 40100 lies outside the table, so automatic bindings use a port that has no entry.
    c->setProgramPort(kProgramPort);
    answerLines(lines({ "198.51.100.9" }));
    c->setIsAutoProxy(true);
    answerLines(lines({ "203.0.113.1", "203.0.113.2" }));
    // The list taken before automatic mode stays on screen, while the two new lines wait in the
    // history list.
    QCOMPARE(ipsOf(c->getProxyServerInfo()), QStringList { "198.51.100.9" });
    QCOMPARE(c->getHistoryLineSize(), 2);

    SignalLog log(c);
    // Takes the first history line and binds it to the program port.
    c->setAutoProxyPortSession();
    QCOMPARE(c->getConnectIp(), QStringLiteral("203.0.113.1"));
    QCOMPARE(c->getConnectPort(), kProgramPort);
    answerTransit("/api/set_port_session", 0);
    QCOMPARE(
        calls(log, "setAutoProxysession"), (QList<QList<QVariant>> { { true, "Autoproxy start Success" } }));
    // The local proxy is the intranet address of the local IP plus the program port, and the info
    // shows the IP with its country.
    const QString localProxy = transit_launch::intranetIp(c->getLocalIp()) + ":40100";
    QCOMPARE(calls(log, "setlocalProxyAndProxyInfo"),
        (QList<QList<QVariant>> { { localProxy, "203.0.113.1(United States)" } }));
    QCOMPARE(ipsOf(c->getHistoryUsedInfo()).first(), QStringLiteral("203.0.113.1"));
    // The used line moves to the history-used list, leaving one history line.
    QCOMPARE(c->getHistoryLineSize(), 1);

    // A refused line leaves the automatic list too; once it is empty there is nothing to bind.
    c->setAutoProxyPortSession();
    QCOMPARE(c->getConnectIp(), QStringLiteral("203.0.113.2"));
    // Once refused, .2 leaves the history list, so the next call has nothing to bind and ends with
    // 4 as the fourth argument.
    answerTransit("/api/set_port_session", 1, "Line busy");
    log.clear();
    c->setAutoProxyPortSession();
    QCOMPARE(emissions(log), QStringList { "setPutLotPortEnd(,0,0,4,false)" });
}

void TestControllerLinesPorts::noQuotaSendsNothing()
{
    answerLines(lines({ "203.0.113.1" }));
    // An empty quota means no IP may be bound.
    UserInfo::instance()->setIpNums("");
    SignalLog log(c);
    LogCapture logLines;
    requestBinding(*listed("203.0.113.1"), kStartPort);
    // The quota is put back before the checks, so a failing check does not leave later tests
    // without one.
    UserInfo::instance()->setIpNums("10");
    QCOMPARE(emissions(log), QStringList { "userNoIpNums()" });
    // Nothing in the log names the transit path, which shows no request was made.
    QVERIFY(!logLines.contains("/api/set_port_session"));
}

void TestControllerLinesPorts::releasing()
{
    answerLines(lines({ "203.0.113.1", "203.0.113.2" }));
    requestBinding(*listed("203.0.113.1"), kStartPort);
    answerTransit("/api/set_port_session", 0);
    requestBinding(*listed("203.0.113.2"), kStartPort + 1);
    answerTransit("/api/set_port_session", 0);
    // The line bound to 40000 is last in the day's list, being the older binding.
    auto *line = static_cast<ProxyServerInfo *>(c->getTodayProxyServerInfo().last());

    SignalLog log(c);
    c->freeOneProxyPort(kStartPort);
    // The port awaiting release is held until the answer comes, and a refused release leaves it in
    // use.
    QCOMPARE(c->get_free_PortNum(), kStartPort);
    answerTransit("/api/del_port_session", 1, "No such port");
    QVERIFY(entry(kStartPort)->qUsed());
    answerTransit("/api/del_port_session", 0);
    QCOMPARE(calls(log, "freeOnePortStatus"),
        (QList<QList<QVariant>> { { false, "No such port" }, { true, QString() } }));
    // After success the entry is free and its line type blank. The line's bound port is 0, both in
    // memory and in the today file, and the other port is untouched.
    QVERIFY(!entry(kStartPort)->qUsed());
    QCOMPARE(entry(kStartPort)->qLineType(), QString());
    QCOMPARE(line->qBindPort(), 0);
    QVERIFY(entry(kStartPort + 1)->qUsed());
    const auto stored = todayFile::fromJson(store::readPlainOrScrambled(todayFilePath(), "sessionId"),
        QDateTime::currentSecsSinceEpoch(), {}, this);
    QCOMPARE(stored.last()->qBindPort(), 0);

    // Releasing all ports leaves none in use.
    c->freeProxyPort();
    answerTransit("/api/freed_proxy_port", 0);
    QCOMPARE(calls(log, "freePortStatus"), (QList<QList<QVariant>> { { true, QString() } }));
    QVERIFY(!c->check_Port_isUsed());
}

void TestControllerLinesPorts::portTable()
{
    // The program-proxy port never gets an entry; the user may still pick it, but not the control port.
    c->setProgramPort(kStartPort + 2);
    // 40002 is the program-proxy port, so the table gets four entries out of five.
    c->createPortInfoList();
    QStringList ports;
    for (QObject *info : c->getPortInfoList())
        ports << info->property("qPort").toString();
    QCOMPARE(ports, (QStringList { "40000", "40001", "40003", "40004" }));
    // The controller's own local port is refused as a custom port, while the program port is
    // accepted.
    QVERIFY(!c->checkCustomPort(QString::number(c->getLocalPort())));
    QVERIFY(c->checkCustomPort(QString::number(kStartPort + 2)));
    QCOMPARE(c->getPortRange(), QStringLiteral("Forword 40000-40005"));

    // A bound port outside a narrower range stays, ahead of the range.
    answerLines(lines({ "203.0.113.1" }));
    requestBinding(*listed("203.0.113.1"), kStartPort + 4);
    answerTransit("/api/set_port_session", 0);
    QVERIFY(c->check_Port_isUsed());
    // Narrowed to two ports, 40000-40001, the table still keeps the bound 40004 and puts it first.
    c->setPortNum(2);
    c->createPortInfoList();
    ports.clear();
    for (QObject *info : c->getPortInfoList())
        ports << info->property("qPort").toString();
    QCOMPARE(ports, (QStringList { "40004", "40000", "40001" }));

    SignalLog log(c);
    // Expected is a clear, then one row per table entry in table order. A used row carries the
    // intranet address, the port, 1, the line's IP, city, country, ISP, line type and allocation;
    // a free row carries only its port and 0.
    c->getPortForwordList();
    const QString local = transit_launch::intranetIp(c->getLocalIp());
    QCOMPARE(emissions(log),
        (QStringList { "qml_clearList()",
            "qml_get_use_ip_info(" + local
                + ",40004,1,203.0.113.1,Dallas,United States,Comcast,normal,Allocate)",
            "qml_get_use_ip_info(,40000,0,,,,,,)", "qml_get_use_ip_info(,40001,0,,,,,,)" }));
}

void TestControllerLinesPorts::portsHeldByOtherPrograms()
{
    QTcpServer other;
    // Listening on port 0 lets the system pick a free port, which this test then holds.
    QVERIFY(other.listen(QHostAddress::Any));
    const int held = other.serverPort();
    QVERIFY(c->GetSocketPortState(held));
    c->setStartPort(held);
    // With the start at the held port, one port is requested. The count is still set to 1, and the
    // report says the port is occupied.
    const QString report = c->setPortNumStr("1");
    QCOMPARE(c->getPortNum(), 1);
    QCOMPARE(
        report, QStringLiteral("port %1 can not be used \n\n0 port can be used \n1 port occupied").arg(held));
    other.close();
    QVERIFY(!c->GetSocketPortState(held));
    // Once the port is closed, the same request reports it as usable.
    QCOMPARE(c->setPortNumStr("1"),
        QStringLiteral("port %1 can be used \n\n1 port can be used \n0 port occupied").arg(held));
}

void TestControllerLinesPorts::expiryTick()
{
    answerLines(lines({ "203.0.113.1" }));
    requestBinding(*listed("203.0.113.1"), kStartPort);
    answerTransit("/api/set_port_session", 0);
    auto *line = static_cast<ProxyServerInfo *>(c->getTodayProxyServerInfo().first());
    QCOMPARE(line->qExpired(), 1);

    const int interval = c->portExpiryIntervalMs();
    // A 20 ms tick lets QTRY see results well within its default wait; the old interval is
    // restored at the end.
    c->setPortExpiryIntervalMs(20);
    // Bound 100 s ago: with a 60 s session the binding is over, the line of the day still lives.
    line->setQBindTime(line->qBindTime() - 100);
    c->setSessionValidSeconds(60);
    c->startTimer();
    // 100 s since binding exceeds the 60 s session, so the tick sets qExpired to 0 while the line
    // stays among the lines of the day.
    QTRY_COMPARE(line->qExpired(), 0);
    QCOMPARE(c->getTodayProxyServerInfo().size(), 1);

    QSignalSpy notices(c, &Controller::proxyClientMessage);
    // A 90 s life is also below the line's 100 s age. The next tick therefore removes the line,
    // sends the notice (0, true, "") and rewrites the today file empty.
    c->setTodayLineLifeSeconds(90);
    QTRY_VERIFY(c->getTodayProxyServerInfo().isEmpty());
    c->stopTimer();
    QVERIFY(notices.contains({ 0, true, QString() }));
    // The limits are set back so later tests are not cut short; linesOfTheDayFromDisk relies on
    // the 86400 s life.
    c->setSessionValidSeconds(43200);
    c->setTodayLineLifeSeconds(86400);
    c->setPortExpiryIntervalMs(interval);
    const auto stored = todayFile::fromJson(store::readPlainOrScrambled(todayFilePath(), "sessionId"),
        QDateTime::currentSecsSinceEpoch(), {}, this);
    QVERIFY(stored.isEmpty());
}

void TestControllerLinesPorts::offlineLineIsMarkedExpired()
{
    answerLines(lines({ "203.0.113.1", "203.0.113.2" }));
    requestBinding(*listed("203.0.113.1"), kStartPort);
    answerTransit("/api/set_port_session", 0);
    requestBinding(*listed("203.0.113.2"), kStartPort + 1);
    answerTransit("/api/set_port_session", 0);
    // The copied list holds the same objects, so property changes on them show through it.
    const QList<QObject *> today = c->getTodayProxyServerInfo();

    c->checkSnIsExist("SN-203.0.113.2", "127.0.0.1:1080", kAccount, "session");
    // An online answer leaves the line's qExpired at 1.
    c->dispatchReply(c->apiBaseUrl() + "/api/sn_is_exist", envelope(0, "online"));
    QCOMPARE(today.at(0)->property("qExpired").toInt(), 1);
    c->checkSnIsExist("SN-203.0.113.1", "127.0.0.1:1080", kAccount, "session");
    c->dispatchReply(c->apiBaseUrl() + "/api/sn_is_exist", envelope(1, "offline"));
    // An offline answer marks the .1 line with qExpired 0 but keeps it in the list, in its place.
    QCOMPARE(ipsOf(today), (QStringList { "203.0.113.2", "203.0.113.1" }));
    QCOMPARE(today.at(0)->property("qExpired").toInt(), 1);
    QCOMPARE(today.at(1)->property("qExpired").toInt(), 0);
}

void TestControllerLinesPorts::linesOfTheDayFromDisk_data()
{
    QTest::addColumn<bool>("scrambled");
    QTest::newRow("scrambled, as written") << true;
    QTest::newRow("plain, as older builds kept it") << false;
}

void TestControllerLinesPorts::linesOfTheDayFromDisk()
{
    QFETCH(bool, scrambled);
    // One line is 100 s old and one exactly 86400 s old. With the 86400 s life restored by
    // expiryTick, only the first is loaded, together with its port.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QJsonArray stored { QJsonObject { { "ip", "203.0.113.1" }, { "bindTime", now - 100 },
                                  { "bindPort", kStartPort }, { "sessionId", "abc" } },
        QJsonObject { { "ip", "203.0.113.2" }, { "bindTime", now - 86400 }, { "bindPort", kStartPort + 1 },
            { "sessionId", "def" } } };
    const QByteArray json = QJsonDocument(stored).toJson(QJsonDocument::Compact);
    // The JSON is written either scrambled or plain, and the controller must read both forms.
    QVERIFY(store::saveFileAtomically(todayFilePath(), scrambled ? Encryptor().encrypt(json) : json));
    QVERIFY(c->readPortUsedInfo());
    QCOMPARE(ipsOf(c->getTodayProxyServerInfo()), QStringList { "203.0.113.1" });
    QCOMPARE(c->getTodayProxyServerInfo().first()->property("qBindPort").toInt(), kStartPort);
}

// Runs the slots in declaration order under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestControllerLinesPorts)
#include "tst_controller_lines_ports.moc"
