/*
 * Exercises the port model end to end, with lines given as TestFakeLine objects whose properties
 * carry the names the port code reads, and time fixed at kNow so every age is kNow minus a row's
 * number. PortInfo signals and PortTable building, binding and releasing are checked over small
 * ranges with reserved ports left out. PortSessions is then checked for expiry and rebinding
 * choices, for the all-port batch that walks the range, and for the bind form, which is passed
 * through the catalogue, the Encryptor and transit::handleControl into RecordingActions. Last,
 * BindingMemory's per-account ini file is tested under the temporary home that initTestCase
 * creates before any other test runs.
 */
#include "model/port_info.h"
#include "model/port_sessions.h"
#include "net/endpoints.h"
#include "store/binding_memory.h"
#include "store/encryptor.h"
#include "transit/control.h"

#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// A line as the port logic sees it: the properties ProxyServerInfo has under the same names.
class TestFakeLine : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString qIp MEMBER ip)
    Q_PROPERTY(QString qProxyIp MEMBER server)
    Q_PROPERTY(QString qSn MEMBER sn)
    Q_PROPERTY(QString qCountryCode MEMBER countryCode)
    Q_PROPERTY(QString qCountry MEMBER country)
    Q_PROPERTY(QString qCity MEMBER city)
    Q_PROPERTY(QString qState MEMBER state)
    Q_PROPERTY(QString qIsp MEMBER isp)
    Q_PROPERTY(QString qForward MEMBER forward)
    Q_PROPERTY(QString qOperator MEMBER lineOperator)
    Q_PROPERTY(QString qPoolTag MEMBER poolTag)
    Q_PROPERTY(int qBindPort MEMBER bindPort)
    Q_PROPERTY(int qBindTime MEMBER bindTime)
public:
    // The bind time parameter lets expiry tests place a line's binding age seconds before kNow.
    explicit TestFakeLine(const QString &address, int bindTimeValue = 0, QObject *parent = nullptr)
        : QObject(parent)
        , ip(address)
        , bindTime(bindTimeValue)
    { }
    // The only field set per test; freeEntriesWithAddress and the batch address lists compare
    // against it.
    QString ip;
    // Written as host:port; the transit service is expected to split it into an upstream host and
    // port 7001.
    QString server = QStringLiteral("gw.example.test:7001");
    QString sn = QStringLiteral("sn-1");
    QString countryCode = QStringLiteral("US");
    QString country = QStringLiteral("United States");
    QString city = QStringLiteral("Dallas");
    QString state = QStringLiteral("Texas");
    QString isp = QStringLiteral("Example ISP");
    QString forward = QStringLiteral("fw-1");
    QString lineOperator = QStringLiteral("op");
    QString poolTag = QStringLiteral("pool");
    // Zero means the line has no port bound, which todayRebinding treats as outside the range.
    int bindPort = 0;
    // Compared against kNow in seconds; zero by default.
    int bindTime = 0;
};

using PortList = QList<int>;
// Declaring these as metatypes lets QTest data columns and QFETCH carry them through QVariant.
Q_DECLARE_METATYPE(TodayLineAction)
Q_DECLARE_METATYPE(BindingMode)
Q_DECLARE_METATYPE(PortModeFlags)
Q_DECLARE_METATYPE(ReservedPorts)

namespace {

// A fixed clock, so threshold rows like 43199 versus 43200 seconds give the same result on every
// run.
constexpr qint64 kNow = 1700000000;

// Lists ports in table order, which is how narrowerRangeKeepsBoundEntries sees kept entries placed
// ahead of the rebuilt range.
PortList portsOf(const PortTable &table)
{
    PortList ports;
    for (QObject *entry : table.entries())
        ports.append(qobject_cast<PortInfo *>(entry)->qPort());
    return ports;
}

// Argument order is API, program, driver, agent; omitted roles default to 0, which lies in no
// range these tests build.
ReservedPorts reservedPorts(int api, int program = 0, int driver = 0, int agent = 0)
{
    return { api, program, driver, agent };
}

// The transit service's side of the control interface, recording what it was asked to bind.
class RecordingActions : public transit::ControlActions
{
public:
    transit::ServiceStatus status() const override { return {}; }
    // Records the port and line it was asked to bind and returns an empty string;
    // formIsWhatTheTransitServiceBinds expects that to come back as code 0.
    std::string bind(int port, const transit::Line &line) override
    {
        boundPort = port;
        bound = line;
        return {};
    }
    std::string release(int) override { return {}; }
    void releaseAll() override { }
    void restart(const std::string &, const std::string &, const std::string &) override { }
    void requestStop() override { }
    void setDomain(const std::string &) override { }
    // Fixed answers: only bind's effect is inspected, and the rest keep the interface satisfied.
    std::string domain() const override { return "proxy.example.test"; }
    int apiPort() const override { return 8890; }

    int boundPort = 0;
    transit::Line bound;
};

} // namespace

// Each private slot is a test; slots ending in _data feed rows to their partner.
class TestPortSessions : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void portInfoSignals();
    void portInfoForgetsDeletedLine();
    void buildTable_data();
    void buildTable();
    void narrowerRangeKeepsBoundEntries();
    void clearPortListFreesEverything();
    void bindReleaseOneAndAll();
    void rebindingMovesALine();
    void firstFreePort_data();
    void firstFreePort();
    void longPortExpiry_data();
    void longPortExpiry();
    void todayExpiry_data();
    void todayExpiry();
    void todayRebinding_data();
    void todayRebinding();
    void allPortBatchRunsThroughTheRange();
    void allPortBatchEnds_data();
    void allPortBatchEnds();
    void allPortAddressTexts();
    void allPortAnswersOnlyCountInAllPortMode();
    void bindingModeFromFlags_data();
    void bindingModeFromFlags();
    void areaText_data();
    void areaText();
    void sessionRecordOfRequest();
    void damagedSessionRecord_data();
    void damagedSessionRecord();
    void formFollowsCatalogue();
    void formIsWhatTheTransitServiceBinds();
    void portReport();
    void forwardRows();
    void customPort_data();
    void customPort();
    void bindingMemoryRoundTrip();
    void bindingMemoryForget();
    void bindingMemoryDamagedFile();
    void bindingMemoryWithoutAccount();

private:
    // Owned for the whole run; each BindingMemory test uses its own subfolder, so files from one
    // test never reach another.
    std::unique_ptr<QTemporaryDir> m_home;
};

// Test mode moves standard locations to test folders; this runs before every other slot, so later
// tests find m_home already valid.
void TestPortSessions::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
}

// The spies count emissions across two rounds, so each count of 1 shows a setter emits only when
// the value changes. The final reads go through QObject::property, the names QML binds to.
void TestPortSessions::portInfoSignals()
{
    PortInfo info(10000, nullptr);
    QSignalSpy used(&info, &PortInfo::usedChanged);
    QSignalSpy port(&info, &PortInfo::portChanged);
    QSignalSpy lineType(&info, &PortInfo::lineTypeChanged);
    QSignalSpy allocate(&info, &PortInfo::allocateChanged);
    for (int round = 0; round < 2; ++round) { // the second round sets the same values: no signal
        info.setQUsed(true);
        info.setQPort(10001);
        info.setQLineType(QStringLiteral("normal"));
        info.setQAllocate(QStringLiteral("Allocate"));
    }
    QCOMPARE(used.count(), 1);
    QCOMPARE(port.count(), 1);
    QCOMPARE(lineType.count(), 1);
    QCOMPARE(allocate.count(), 1);
    QCOMPARE(info.getLineType(), QStringLiteral("normal"));
    QCOMPARE(info.property("qPort").toInt(), 10001);
    QCOMPARE(info.property("qUsed").toBool(), true);
}

// After the line is deleted, qLineInfo is expected to read null instead of a dangling pointer.
void TestPortSessions::portInfoForgetsDeletedLine()
{
    PortInfo info(10000, nullptr);
    auto *line = new TestFakeLine(QStringLiteral("203.0.113.7"));
    info.setQLineInfo(line);
    QCOMPARE(info.property("qLineInfo").value<QObject *>(), line);
    delete line;
    QCOMPARE(info.qLineInfo(), nullptr);
}

// A reserved port inside the range is dropped, not replaced. Start 8889 with count 3 covers 8889
// to 8891, and dropping 8890 leaves two entries, not a shift to 8892. Ports past 65535 are never
// created.
void TestPortSessions::buildTable_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("count");
    QTest::addColumn<ReservedPorts>("reserved");
    QTest::addColumn<PortList>("expected");
    QTest::newRow("three from 40000")
        << 40000 << 3 << reservedPorts(8890) << PortList { 40000, 40001, 40002 };
    QTest::newRow("API port inside") << 8889 << 3 << reservedPorts(8890) << PortList { 8889, 8891 };
    QTest::newRow("program and channel ports inside")
        << 20000 << 5 << reservedPorts(8890, 20001, 20002, 20004) << PortList { 20000, 20003 };
    QTest::newRow("empty range") << 10000 << 0 << reservedPorts(8890) << PortList {};
    QTest::newRow("past the last port") << 65534 << 4 << reservedPorts(8890) << PortList { 65534, 65535 };
}

void TestPortSessions::buildTable()
{
    QFETCH(int, start);
    QFETCH(int, count);
    QFETCH(ReservedPorts, reserved);
    QFETCH(PortList, expected);
    PortTable table;
    table.setStartPort(start);
    table.setPortCount(count);
    table.rebuild(reserved);
    QCOMPARE(portsOf(table), expected);
    for (QObject *entry : table.entries()) {
        auto *info = qobject_cast<PortInfo *>(entry);
        QVERIFY(!info->qUsed());
        QVERIFY(!info->qLineInfo());
        QVERIFY(info->qLineType().isEmpty());
        QVERIFY(entry->parent()); // QML must never take an entry for its own
    }
}

// Shrinking from 10 ports to 3 keeps every entry that has a line, even outside the new range.
// rebuild returns 2, the number kept. The entry at 10002, used but without a line, is rebuilt
// free.
void TestPortSessions::narrowerRangeKeepsBoundEntries()
{
    PortTable table;
    table.setStartPort(10000);
    table.setPortCount(10);
    table.rebuild(reservedPorts(8890));
    TestFakeLine outside(QStringLiteral("203.0.113.7"));
    TestFakeLine inside(QStringLiteral("203.0.113.8"));
    table.bind(10007, &outside, port_session::kLineTypeNormal);
    table.bind(10001, &inside, port_session::kLineTypeNormal);
    table.bind(10002, nullptr, port_session::kLineTypeNormal); // used, but without a line: not kept
    PortInfo *keptOutside = table.entry(10007);
    PortInfo *keptInside = table.entry(10001);

    table.setPortCount(3);
    QCOMPARE(table.rebuild(reservedPorts(8890)), 2);

    // Kept entries from outside the range come first, then the new range in port order.
    QCOMPARE(portsOf(table), (PortList { 10007, 10000, 10001, 10002 }));
    // The kept entries are the same PortInfo objects, so anything holding a pointer to them stays
    // valid.
    QCOMPARE(table.entry(10007), keptOutside);
    QCOMPARE(table.entry(10001), keptInside);
    QCOMPARE(keptInside->qLineInfo(), &inside);
    QVERIFY(!table.entry(10002)->qUsed());
}

// Unlike rebuild, reset drops every binding. With the new start 10001 and count 3, the range is
// 10001 to 10003, minus 10002 now reserved as the API port, giving {10001, 10003}.
void TestPortSessions::clearPortListFreesEverything()
{
    PortTable table;
    table.setStartPort(10000);
    table.setPortCount(3);
    table.rebuild(reservedPorts(8890));
    TestFakeLine line(QStringLiteral("203.0.113.7"));
    table.bind(10001, &line, port_session::kLineTypeNormal);
    table.setStartPort(10001);
    table.reset(reservedPorts(10002));
    QCOMPARE(portsOf(table), (PortList { 10001, 10003 }));
    QVERIFY(!table.anyInUse());
    QVERIFY(!table.entry(10001)->qLineInfo());
}

// bind returns the line it displaced: null for a fresh bind, for rebinding the same line, or for a
// port with no entry, and the previous line when a different one replaces it.
void TestPortSessions::bindReleaseOneAndAll()
{
    PortTable table;
    table.setStartPort(10000);
    table.setPortCount(3);
    table.rebuild(reservedPorts(8890));
    TestFakeLine first(QStringLiteral("203.0.113.7"));
    TestFakeLine second(QStringLiteral("203.0.113.8"));
    QVERIFY(!table.anyInUse());

    QCOMPARE(table.bind(10000, &first, port_session::kLineTypeNormal), nullptr);
    QCOMPARE(table.bind(10000, &first, port_session::kLineTypeNormal), nullptr); // same line again
    QCOMPARE(table.bind(10000, &second, port_session::kLineTypeNormal), &first); // replaced
    QCOMPARE(table.bind(10001, &first, port_session::kLineTypeLong), nullptr);
    // An unknown port creates no entry and binds nothing.
    QCOMPARE(table.bind(12345, &first, port_session::kLineTypeNormal), nullptr); // no such entry
    PortInfo *bound = table.entry(10000);
    QVERIFY(bound->qUsed());
    QCOMPARE(bound->qLineType(), QStringLiteral("normal"));
    // Binding also sets the allocation text shown per entry.
    QCOMPARE(bound->qAllocate(), QStringLiteral("Allocate"));
    QVERIFY(table.anyInUse());

    // release reports whether an entry existed; it clears used and the line type, and releaseAll
    // does the same for every remaining entry.
    QVERIFY(table.release(10000));
    QVERIFY(!table.release(12345));
    QVERIFY(!bound->qUsed());
    QVERIFY(bound->qLineType().isEmpty());
    QVERIFY(table.entry(10001)->qUsed());

    table.releaseAll();
    QVERIFY(!table.anyInUse());
    QVERIFY(table.entry(10001)->qLineType().isEmpty());
}

// Frees every entry bound to the given address and returns their ports. The other line's address
// begins with the same text yet stays bound, so matching is on the whole address.
void TestPortSessions::rebindingMovesALine()
{
    PortTable table;
    table.setStartPort(10000);
    table.setPortCount(3);
    table.rebuild(reservedPorts(8890));
    TestFakeLine line(QStringLiteral("203.0.113.7"));
    TestFakeLine other(QStringLiteral("203.0.113.70"));
    table.bind(10000, &line, port_session::kLineTypeNormal);
    table.bind(10001, &other, port_session::kLineTypeNormal);
    QCOMPARE(table.freeEntriesWithAddress(QStringLiteral("203.0.113.7")), PortList { 10000 });
    QVERIFY(!table.entry(10000)->qUsed());
    QVERIFY(!table.entry(10000)->qLineInfo());
    QVERIFY(table.entry(10001)->qUsed());
}

// The range is 10000 to 10004 with 10002 reserved. In the last row, 10000 and 10001 are bound and
// 10003 and 10004 are held elsewhere, so nothing is left and 0 is returned.
void TestPortSessions::firstFreePort_data()
{
    QTest::addColumn<PortList>("bound");
    QTest::addColumn<PortList>("heldElsewhere");
    QTest::addColumn<int>("expected");
    QTest::newRow("all free") << PortList {} << PortList {} << 10000;
    QTest::newRow("skips bound") << PortList { 10000, 10001 } << PortList {} << 10003;
    QTest::newRow("skips held by other programs") << PortList { 10000 } << PortList { 10001, 10003 } << 10004;
    QTest::newRow("none left") << PortList { 10000, 10001 } << PortList { 10003, 10004 } << 0;
}

// 10002 is the program-proxy port: it has no entry and is never offered.
void TestPortSessions::firstFreePort()
{
    QFETCH(PortList, bound);
    QFETCH(PortList, heldElsewhere);
    QFETCH(int, expected);
    PortTable table;
    table.setStartPort(10000);
    table.setPortCount(5);
    table.rebuild(reservedPorts(8890, 10002));
    TestFakeLine line(QStringLiteral("203.0.113.7"));
    for (int port : bound)
        table.bind(port, &line, port_session::kLineTypeNormal);
    // Ports in use by other programs are passed as a set and skipped on top of the table's own
    // bindings.
    const QSet<int> held(heldElsewhere.begin(), heldElsewhere.end());
    QCOMPARE(table.firstFreePort(held), expected);
}

// expired reads 1 below 43200 seconds of age and 0 from there on; release turns true at 86400. A
// bind time after kNow gives a negative age, which reads like a fresh one.
void TestPortSessions::longPortExpiry_data()
{
    QTest::addColumn<qint64>("age");
    QTest::addColumn<int>("expired");
    QTest::addColumn<bool>("release");
    QTest::newRow("fresh") << qint64(0) << 1 << false;
    QTest::newRow("12 h less a second") << qint64(43199) << 1 << false;
    QTest::newRow("12 h") << qint64(43200) << 0 << false;
    QTest::newRow("24 h less a second") << qint64(86399) << 0 << false;
    QTest::newRow("24 h") << qint64(86400) << 0 << true;
    QTest::newRow("bound in the future") << qint64(-60) << 1 << false;
}

void TestPortSessions::longPortExpiry()
{
    QFETCH(qint64, age);
    QFETCH(int, expired);
    QFETCH(bool, release);
    PortTable table;
    table.setStartPort(10000);
    table.setPortCount(4);
    table.rebuild(reservedPorts(8890));
    // Only the long-type entry still in use should be checked; the normal line and the released
    // one are both two days old, so a verdict for either would show up in the size check.
    TestFakeLine staticLine(QStringLiteral("198.51.100.1"), int(kNow - age));
    TestFakeLine residential(QStringLiteral("198.51.100.2"), int(kNow - 2 * 86400));
    TestFakeLine released(QStringLiteral("198.51.100.3"), int(kNow - 2 * 86400));
    table.bind(10001, &staticLine, port_session::kLineTypeLong);
    table.bind(10002, &residential, port_session::kLineTypeNormal); // not a static line: not looked at
    table.bind(10003, &released, port_session::kLineTypeLong);
    table.release(10003); // no longer in use: not looked at

    // Default SessionAgeLimits are the ones whose 43200 and 86400 second boundaries the rows pin
    // down.
    const QVector<LongPortVerdict> verdicts = table.checkLongPorts(kNow, SessionAgeLimits());
    QCOMPARE(verdicts.size(), 1);
    QCOMPARE(verdicts.first().entry, table.entry(10001));
    QCOMPARE(verdicts.first().line, &staticLine);
    QCOMPARE(verdicts.first().expired, expired);
    QCOMPARE(verdicts.first().release, release);
    QVERIFY(table.entry(10001)->qUsed()); // the check itself changes nothing
}

// Keep below 43200 seconds, MarkExpired from 43200 through 86399, and Remove from 86400.
void TestPortSessions::todayExpiry_data()
{
    QTest::addColumn<qint64>("age");
    QTest::addColumn<TodayLineAction>("action");
    QTest::newRow("fresh") << qint64(10) << TodayLineAction::Keep;
    QTest::newRow("12 h less a second") << qint64(43199) << TodayLineAction::Keep;
    QTest::newRow("12 h") << qint64(43200) << TodayLineAction::MarkExpired;
    QTest::newRow("24 h less a second") << qint64(86399) << TodayLineAction::MarkExpired;
    QTest::newRow("24 h") << qint64(86400) << TodayLineAction::Remove;
}

void TestPortSessions::todayExpiry()
{
    QFETCH(qint64, age);
    QFETCH(TodayLineAction, action);
    PortSessions sessions;
    LineFacts line;
    line.bindTime = kNow - age;
    QCOMPARE(sessions.checkTodayExpiry({ line }, kNow), QVector<TodayLineAction> { action });
}

// Rebind needs both a bind port inside 10000 to 10029 and an age below 43200. An out-of-range or
// zero port gives MarkValid, unless the age already expires the line.
void TestPortSessions::todayRebinding_data()
{
    QTest::addColumn<int>("bindPort");
    QTest::addColumn<qint64>("age");
    QTest::addColumn<TodayLineAction>("action");
    QTest::newRow("valid, in range") << 10005 << qint64(43199) << TodayLineAction::Rebind;
    QTest::newRow("first port") << 10000 << qint64(0) << TodayLineAction::Rebind;
    QTest::newRow("12 h old") << 10005 << qint64(43200) << TodayLineAction::MarkExpired;
    QTest::newRow("not bound") << 0 << qint64(100) << TodayLineAction::MarkValid;
    QTest::newRow("one past the range") << 10030 << qint64(100) << TodayLineAction::MarkValid;
    QTest::newRow("below the range") << 9999 << qint64(100) << TodayLineAction::MarkValid;
    QTest::newRow("not bound and old") << 0 << qint64(50000) << TodayLineAction::MarkExpired;
}

void TestPortSessions::todayRebinding()
{
    QFETCH(int, bindPort);
    QFETCH(qint64, age);
    QFETCH(TodayLineAction, action);
    PortSessions sessions; // range 10000 .. 10029
    const TestFakeLine line(QStringLiteral("203.0.113.7"));
    LineFacts facts = LineFacts::of(&line);
    facts.bindPort = bindPort;
    facts.bindTime = kNow - age;
    QCOMPARE(sessions.planTodayRebinding({ facts }, kNow), QVector<TodayLineAction> { action });
    // Planning turns on today mode only when it decides to rebind.
    QCOMPARE(sessions.modes.today, action == TodayLineAction::Rebind);

    // A rebinding request reuses the line's own port as both port and open port, sends sync "0",
    // and builds the area from country code, city and state.
    const BindRequest request = BindRequest::rebinding(facts);
    QCOMPARE(request.port, bindPort);
    QCOMPARE(request.openPort, bindPort); // the transit service keeps the session it had
    QCOMPARE(request.sync, QStringLiteral("0"));
    QCOMPARE(request.area, QStringLiteral("US-Dallas-Texas"));
}

// Two ports from 20000. Each step binds the first line to the next port; the first step switches
// to all-port mode and clears today mode. Open port 0 and sync "1" mark a new session, unlike
// rebinding. Once 20001 is used, the next step returns nothing and the counter goes back to 0.
void TestPortSessions::allPortBatchRunsThroughTheRange()
{
    PortSessions sessions;
    sessions.table.setStartPort(20000);
    sessions.table.setPortCount(2);
    sessions.modes.today = true;
    sessions.allPort.setRemaining(5);
    const TestFakeLine line(QStringLiteral("203.0.113.7"));
    const LineFacts first = LineFacts::of(&line);

    const std::optional<BindRequest> step1 = sessions.nextAllPortStep(&first);
    QVERIFY(step1);
    QCOMPARE(step1->port, 20000);
    QCOMPARE(step1->openPort, 0);
    QCOMPARE(step1->sync, QStringLiteral("1"));
    QCOMPARE(step1->ip, QStringLiteral("203.0.113.7"));
    QVERIFY(sessions.modes.allPort && !sessions.modes.today);
    QCOMPARE(sessions.allPort.counter(), 1);
    QCOMPARE(sessions.nextAllPortStep(&first)->port, 20001);
    QCOMPARE(sessions.allPort.pending(), 2);

    QVERIFY(!sessions.nextAllPortStep(&first)); // the range is full
    QCOMPARE(sessions.allPort.counter(), 0);
    QCOMPARE(sessions.allPort.remaining(), 2);
}

// A remaining count of zero or below ends the batch, resets the counter and leaves remaining as it
// was. A null first line, meaning an empty line list, ends it too, but keeps the counter at 1 and
// lowers remaining from 3 to 2.
void TestPortSessions::allPortBatchEnds_data()
{
    QTest::addColumn<int>("remaining");
    QTest::addColumn<bool>("lineListEmpty");
    QTest::addColumn<int>("counterAfter");
    QTest::addColumn<int>("remainingAfter");
    QTest::newRow("nothing wanted") << 0 << false << 0 << 0;
    QTest::newRow("negative remaining") << -2 << false << 0 << -2;
    QTest::newRow("line list empty") << 3 << true << 1 << 2;
}

void TestPortSessions::allPortBatchEnds()
{
    QFETCH(int, remaining);
    QFETCH(bool, lineListEmpty);
    QFETCH(int, counterAfter);
    QFETCH(int, remainingAfter);
    PortSessions sessions;
    const TestFakeLine line(QStringLiteral("203.0.113.7"));
    const LineFacts first = LineFacts::of(&line);
    sessions.allPort.setRemaining(1);
    QVERIFY(sessions.nextAllPortStep(&first)); // counter 1
    sessions.allPort.setRemaining(remaining);
    QVERIFY(!sessions.nextAllPortStep(lineListEmpty ? nullptr : &first));
    QCOMPARE(sessions.allPort.counter(), counterAfter);
    QCOMPARE(sessions.allPort.remaining(), remainingAfter);
}

// Bound and refused addresses are kept as comma-joined text, and skips matches whole entries from
// either list. restart clears both lists and, when given an address, starts each with it.
void TestPortSessions::allPortAddressTexts()
{
    AllPortBatch batch;
    batch.noteBound(QStringLiteral("10.0.0.12"));
    batch.noteBound(QStringLiteral("10.0.0.13"));
    batch.noteRefused(QStringLiteral("10.0.0.2"));
    QCOMPARE(batch.boundAddresses(), QStringLiteral("10.0.0.12,10.0.0.13"));
    QCOMPARE(batch.refusedAddresses(), QStringLiteral("10.0.0.2"));
    QVERIFY(batch.skips(QStringLiteral("10.0.0.13")));
    QVERIFY(batch.skips(QStringLiteral("10.0.0.2")));
    QVERIFY(!batch.skips(QStringLiteral("10.0.0.1"))); // inside "10.0.0.12" as text, yet another address
    QVERIFY(!batch.skips(QString()));
    batch.restart(QString());
    QVERIFY(!batch.skips(QStringLiteral("10.0.0.13")));
    QVERIFY(batch.boundAddresses().isEmpty() && batch.refusedAddresses().isEmpty());
    batch.restart(QStringLiteral("10.0.0.5"));
    QCOMPARE(batch.boundAddresses(), QStringLiteral("10.0.0.5"));
    QCOMPARE(batch.refusedAddresses(), QStringLiteral("10.0.0.5"));
}

// Outside all-port mode, answers leave the batch untouched. Inside it, each answer lowers pending
// by one, a refusal and a timeout count as the two failures, and only the refusal adds to the
// refused list.
void TestPortSessions::allPortAnswersOnlyCountInAllPortMode()
{
    PortSessions sessions;
    BindRequest request;
    request.ip = QStringLiteral("203.0.113.7");
    request.port = 10000;
    sessions.beginBinding(request, kNow, QStringLiteral("user"), QStringLiteral("machine"));
    sessions.noteBound();
    sessions.noteTimeout();
    QVERIFY(sessions.allPort.boundAddresses().isEmpty());
    QCOMPARE(sessions.allPort.failures(), 0);

    sessions.allPort.setRemaining(3);
    const TestFakeLine line(QStringLiteral("203.0.113.9"));
    const LineFacts first = LineFacts::of(&line);
    for (int i = 0; i < 3; ++i)
        sessions.beginBinding(
            *sessions.nextAllPortStep(&first), kNow, QStringLiteral("u"), QStringLiteral("m"));
    QCOMPARE(sessions.allPort.pending(), 3);
    sessions.noteBound();
    sessions.noteRefused();
    sessions.noteTimeout();
    QCOMPARE(sessions.allPort.pending(), 0);
    QCOMPARE(sessions.allPort.failures(), 2);
    QCOMPARE(sessions.allPort.boundAddresses(), QStringLiteral("203.0.113.9"));
    QCOMPARE(sessions.allPort.refusedAddresses(), QStringLiteral("203.0.113.9"));
}

// Flag order is today, favourite, auto, all-port. Today or favourite wins over auto, and all-port
// alone still selects the line list.
void TestPortSessions::bindingModeFromFlags_data()
{
    QTest::addColumn<PortModeFlags>("flags");
    QTest::addColumn<BindingMode>("mode");
    QTest::newRow("none") << PortModeFlags {} << BindingMode::LineList;
    QTest::newRow("all-port") << PortModeFlags { false, false, false, true } << BindingMode::LineList;
    QTest::newRow("today") << PortModeFlags { true, false, false, false } << BindingMode::TodayOrFavourite;
    QTest::newRow("favourite over auto")
        << PortModeFlags { false, true, true, false } << BindingMode::TodayOrFavourite;
    QTest::newRow("auto") << PortModeFlags { false, false, true, false } << BindingMode::AutoProxy;
}

void TestPortSessions::bindingModeFromFlags()
{
    QFETCH(PortModeFlags, flags);
    QFETCH(BindingMode, mode);
    QCOMPARE(flags.mode(), mode);
}

// A missing city or state is written as random in its place.
void TestPortSessions::areaText_data()
{
    QTest::addColumn<QString>("city");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("area");
    QTest::newRow("city and state") << "Dallas"
                                    << "Texas"
                                    << "US-Dallas-Texas";
    QTest::newRow("neither") << ""
                             << ""
                             << "US-random-random";
    QTest::newRow("state only") << ""
                                << "Texas"
                                << "US-random-Texas";
}

void TestPortSessions::areaText()
{
    QFETCH(QString, city);
    QFETCH(QString, state);
    QFETCH(QString, area);
    QCOMPARE(port_session::areaText(QStringLiteral("US"), city, state), area);
}

// The record holds nine comma-separated fields: bind time, address, port, server, sn, open port,
// area, forward and a final 0. Operator and pool tag are not stored, and parse followed by text
// must reproduce it exactly.
void TestPortSessions::sessionRecordOfRequest()
{
    PortSessions sessions;
    const BindRequest request { QStringLiteral("203.0.113.7"), 10003, QStringLiteral("gw:7001"),
        QStringLiteral("sn-9"), 0, QStringLiteral("US-random-random"), QStringLiteral("fw"),
        QStringLiteral("1"), QStringLiteral("op"), QStringLiteral("pool") };
    sessions.beginBinding(request, kNow, QStringLiteral("user"), QStringLiteral("machine"));
    QCOMPARE(sessions.connectIp(), QStringLiteral("203.0.113.7"));
    QCOMPARE(sessions.connectPort(), 10003);
    QCOMPARE(sessions.sessionRecord(),
        QStringLiteral("1700000000,203.0.113.7,10003,gw:7001,sn-9,0,US-random-random,fw,0"));
    const std::optional<SessionRecord> parsed = SessionRecord::parse(sessions.sessionRecord());
    QVERIFY(parsed);
    QCOMPARE(parsed->text(), sessions.sessionRecord());
    QCOMPARE(parsed->bindTime, kNow);
    QCOMPARE(parsed->port, 10003);
}

// Each row must fail to parse: too few fields, a comma inside the area that makes ten, a
// non-numeric port or time, or an empty address.
void TestPortSessions::damagedSessionRecord_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("eight fields") << "1700000000,203.0.113.7,10003,gw,sn,0,US-random-random,fw";
    QTest::newRow("comma in the area")
        << "1700000000,203.0.113.7,10003,gw,sn,0,US-Washington, D.C.-random,fw,0";
    QTest::newRow("port not a number") << "1700000000,203.0.113.7,port,gw,sn,0,US-random-random,fw,0";
    QTest::newRow("time not a number") << "yesterday,203.0.113.7,10003,gw,sn,0,US-random-random,fw,0";
    QTest::newRow("no address") << "1700000000,,10003,gw,sn,0,US-random-random,fw,0";
}

void TestPortSessions::damagedSessionRecord()
{
    QFETCH(QString, text);
    QVERIFY(!SessionRecord::parse(text));
}

// formValues returns plain values in catalogue order and in the same number. Scrambling is left to
// the catalogue's flags, which mark only user_session and open_port.
void TestPortSessions::formFollowsCatalogue()
{
    const Endpoint *endpoint = endpoints::find(QStringLiteral("/api/set_port_session"));
    QVERIFY(endpoint);
    const QVector<EndpointField> fields = endpoints::fields(*endpoint);
    const BindRequest request { QStringLiteral("203.0.113.7"), 10003, QStringLiteral("gw:7001"),
        QStringLiteral("sn-9"), 10003, QStringLiteral("US-random-random"), QStringLiteral("fw"),
        QStringLiteral("0"), QStringLiteral("op"), QStringLiteral("pool") };
    const QStringList values
        = request.formValues(QStringLiteral("user@example.test"), QStringLiteral("machine"));
    QCOMPARE(values.size(), fields.size());
    QMap<QString, QString> byName;
    QStringList scrambled;
    for (int i = 0; i < fields.size(); ++i) {
        byName.insert(fields.at(i).name, values.at(i));
        if (fields.at(i).scrambled)
            scrambled << fields.at(i).name;
    }
    QCOMPARE(scrambled, (QStringList { "user_session", "open_port" }));
    const QMap<QString, QString> expected { { "user_session", "user@example.test" },
        { "area", "US-random-random" }, { "session_id", "machine" }, { "port", "10003" },
        { "open_port", "10003" }, { "sn", "sn-9" }, { "server", "gw:7001" }, { "ip", "203.0.113.7" },
        { "forward", "fw" }, { "sync", "0" }, { "operator", "op" }, { "pool_tag", "pool" } };
    QCOMPARE(byName, expected);
}

// The form as the client sends it (values in catalogue order, scrambled where the catalogue says) is what
// our transit service reads back.
void TestPortSessions::formIsWhatTheTransitServiceBinds()
{
    const TestFakeLine line(QStringLiteral("203.0.113.7"));
    const LineFacts facts = LineFacts::of(&line);
    PortSessions sessions;
    // beginBinding returns the form values it will send, in catalogue order.
    const QStringList values = sessions.beginBinding(BindRequest::batchBinding(facts, 10004), kNow,
        QStringLiteral("user@example.test"), QStringLiteral("m1"));
    const QVector<EndpointField> fields
        = endpoints::fields(*endpoints::find(QStringLiteral("/api/set_port_session")));
    transit::ControlRequest request;
    request.path = "/api/set_port_session";
    request.fromLoopback = true;
    for (int i = 0; i < fields.size(); ++i) {
        const QByteArray value = values.at(i).toUtf8();
        request.fields[fields.at(i).name.toStdString()]
            = (fields.at(i).scrambled ? Encryptor().encrypt(value) : value).toStdString();
    }
    RecordingActions actions;
    const transit::ControlAnswer answer = transit::handleControl(request, actions);
    const QByteArray body = Encryptor().decrypt(QByteArray::fromStdString(answer.body));
    QVERIFY2(body.contains("\"code\":0"), body.constData());
    QCOMPARE(actions.boundPort, 10004);
    QCOMPARE(actions.bound.ip, std::string("203.0.113.7"));
    QCOMPARE(actions.bound.upstreamHost, std::string("gw.example.test"));
    QCOMPARE(int(actions.bound.upstreamPort), 7001);
    QCOMPARE(actions.bound.sn, std::string("sn-1"));
    QCOMPARE(actions.bound.area, std::string("US-Dallas-Texas"));
    QCOMPARE(actions.bound.sync, std::string("1"));
    QCOMPARE(actions.bound.lineOperator, std::string("op"));
    QCOMPARE(actions.bound.poolTag, std::string("pool"));
    QCOMPARE(actions.bound.openPort, 0);
}

// Every port in the range gets a line, then the totals. Occupied ports outside the range (29999
// and 30003) are ignored, so three ports give 2 usable and 1 occupied.
void TestPortSessions::portReport()
{
    QCOMPARE(PortTable::portReport(30000, 2, {}),
        QStringLiteral(
            "port 30000 can be used \nport 30001 can be used \n\n2 port can be used \n0 port occupied"));
    QCOMPARE(PortTable::portReport(30000, 3, { 30001, 29999, 30003 }),
        QStringLiteral("port 30000 can be used \nport 30001 can not be used \nport 30002 can be used \n\n"
                       "2 port can be used \n1 port occupied"));
}

// One row per entry. Free rows have type "0" and no bound address; bound rows have type "1", the
// given local address as nowIP, and the line's city, country, ISP, line type and allocation.
void TestPortSessions::forwardRows()
{
    PortTable table;
    table.setStartPort(10000);
    table.setPortCount(2);
    table.rebuild(reservedPorts(8890));
    TestFakeLine line(QStringLiteral("203.0.113.7"));
    table.bind(10001, &line, port_session::kLineTypeNormal);
    const QVector<PortForwardRow> rows = table.forwardRows(QStringLiteral("127.0.0.1"));
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0).nowPort, QStringLiteral("10000"));
    QCOMPARE(rows.at(0).type, QStringLiteral("0"));
    QVERIFY(rows.at(0).bindip.isEmpty());
    const PortForwardRow &bound = rows.at(1);
    QCOMPARE(bound.nowIP, QStringLiteral("127.0.0.1"));
    QCOMPARE(bound.nowPort, QStringLiteral("10001"));
    QCOMPARE(bound.type, QStringLiteral("1"));
    QCOMPARE(bound.bindip, QStringLiteral("203.0.113.7"));
    QCOMPARE(bound.bindcity, QStringLiteral("Dallas"));
    QCOMPARE(bound.country, QStringLiteral("United States"));
    QCOMPARE(bound.isp, QStringLiteral("Example ISP"));
    QCOMPARE(bound.lineType, QStringLiteral("normal"));
    QCOMPARE(bound.allocate, QStringLiteral("Allocate"));
}

// The API, driver and agent ports are refused as custom ports; the program port is accepted.
void TestPortSessions::customPort_data()
{
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("API port") << 8890 << false;
    QTest::newRow("driver port") << 50001 << false;
    QTest::newRow("agent port") << 50002 << false;
    QTest::newRow("program port") << 30000 << true; // the user's own port may replace it
    QTest::newRow("other") << 12345 << true;
}

void TestPortSessions::customPort()
{
    QFETCH(int, port);
    QFETCH(bool, accepted);
    const ReservedPorts reserved = reservedPorts(8890, 30000, 50001, 50002);
    QCOMPARE(reserved.acceptsCustomPort(port), accepted);
    // Every reserved role, the program port included, counts as contained; only the unrelated port
    // 12345 does not.
    QVERIFY(reserved.contains(port) != (port == 12345));
}

// Records live in config.ini inside the account's folder. A port is kept in one group at a time:
// storing a residential record empties the static key without removing it, and storing a static
// one later empties the residential key. Another account sees none of this.
void TestPortSessions::bindingMemoryRoundTrip()
{
    const DataPaths paths(m_home->filePath(QStringLiteral("roundtrip")), QString());
    BindingMemory memory(paths, QStringLiteral("user@example.test"));
    QCOMPARE(
        memory.path(), paths.userFolder(QStringLiteral("user@example.test")) + QStringLiteral("/config.ini"));
    const QString record = QStringLiteral("1700000000,203.0.113.7,10003,gw:7001,sn-9,0,US-Dallas-Texas,fw,0");
    QVERIFY(memory.rememberStatic(10003, QStringLiteral("static")));
    QVERIFY(memory.rememberResidential(10003, record));
    QCOMPARE(memory.residentialRecord(10003), record);
    QCOMPARE(memory.staticRecord(10003), QString());
    QCOMPARE(memory.residentialRecord(10004), QString());

    // The file as any other reader of it sees it: groups and keys by port.
    QSettings file(memory.path(), QSettings::IniFormat);
    // UTF-8 so the comparison reads the text the same way BindingMemory is expected to write it.
    file.setIniCodec("UTF-8");
    QCOMPARE(file.value(QStringLiteral("/ISPUsed/10003")).toString(), record);
    QVERIFY(file.contains(QStringLiteral("/LongUsed/10003")));
    QCOMPARE(file.value(QStringLiteral("/LongUsed/10003")).toString(), QString());

    BindingMemory again(paths, QStringLiteral("user@example.test"));
    QCOMPARE(again.residentialRecord(10003), record);
    QVERIFY(again.rememberStatic(10003, record));
    QCOMPARE(again.residentialRecord(10003), QString());
    QCOMPARE(again.staticRecord(10003), record);
    QCOMPARE(BindingMemory(paths, QStringLiteral("other")).staticRecord(10003), QString());
}

// Forgetting one port clears only that port; kAllPorts clears every record in both groups.
void TestPortSessions::bindingMemoryForget()
{
    const DataPaths paths(m_home->filePath(QStringLiteral("forget")), QString());
    BindingMemory memory(paths, QStringLiteral("user"));
    QVERIFY(memory.rememberResidential(10001, QStringLiteral("a")));
    QVERIFY(memory.rememberStatic(10002, QStringLiteral("b")));
    QVERIFY(memory.rememberResidential(10003, QStringLiteral("c")));
    QVERIFY(memory.forget(10001));
    QCOMPARE(memory.residentialRecord(10001), QString());
    QCOMPARE(memory.staticRecord(10002), QStringLiteral("b"));
    QVERIFY(memory.forget(BindingMemory::kAllPorts));
    QCOMPARE(memory.staticRecord(10002), QString());
    QCOMPARE(memory.residentialRecord(10003), QString());
}

// A hand-written file with one valid ISPUsed entry followed by malformed lines. Reading must still
// find 10001, yield nothing parseable for 10002, and storing 10002 must leave 10001 intact.
void TestPortSessions::bindingMemoryDamagedFile()
{
    const DataPaths paths(m_home->filePath(QStringLiteral("damaged")), QString());
    BindingMemory memory(paths, QStringLiteral("user"));
    QVERIFY(QDir().mkpath(QFileInfo(memory.path()).absolutePath()));
    QFile file(memory.path());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[ISPUsed]\n10001=1700000000,203.0.113.7,10001,gw,sn,0,US-random-random,fw,0\n"
               "\x01\xff[[[garbage\n10002\n");
    file.close();
    QCOMPARE(SessionRecord::parse(memory.residentialRecord(10001))->port, 10001);
    QVERIFY(!SessionRecord::parse(memory.residentialRecord(10002)));

    const QString record = QStringLiteral("1700000001,203.0.113.8,10002,gw,sn,0,US-random-random,fw,0");
    QVERIFY(memory.rememberResidential(10002, record));
    QCOMPARE(memory.residentialRecord(10002), record);
    QCOMPARE(SessionRecord::parse(memory.residentialRecord(10001))->ip, QStringLiteral("203.0.113.7"));
}

// Without an account, memory reports itself unavailable, writes and forgets return false, and no
// data folder is created on disk.
void TestPortSessions::bindingMemoryWithoutAccount()
{
    const DataPaths paths(m_home->filePath(QStringLiteral("nobody")), QString());
    BindingMemory memory(paths, QString());
    QVERIFY(!memory.isAvailable());
    QVERIFY(!memory.rememberResidential(10001, QStringLiteral("a")));
    QVERIFY(!memory.forget(BindingMemory::kAllPorts));
    QVERIFY(!QFile::exists(paths.dataFolder()));
}

QTEST_GUILESS_MAIN(TestPortSessions)
#include "tst_port_sessions.moc"
