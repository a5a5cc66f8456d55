// The client's side of the diversion agent channel, driven by a scripted agent over real loopback UDP:
// what each message reaches the screens as, and the command sequences the client sends back.
#include "controller/controller.h"
#include "fake_agent.h"
#include "model/program_info.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// reportsOf sends this last and waits for its "3:true:" report. Once that report appears, the
// datagrams sent before it have been handled, as the arrival-order row shows.
const QByteArray kSentinel = "{\"state\":\"exitOK\"}"; // reaches the screens as type 3

// Example: the head {"state":"runOK" is 16 bytes and ,"pad":" adds 8, so open is 24 bytes. For
// size 511 the result is 24 + 485 'x' + 2 = 511 bytes. size must be at least open.size() + 2.
QByteArray padded(const QByteArray &head, int size)
{
    // {"state":"runOK","pad":"xxx"} grown to exactly size bytes.
    const QByteArray open = head + ",\"pad\":\"";
    return open + QByteArray(size - open.size() - 2, 'x') + "\"}";
}

} // namespace

class TestProgramChannel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void messageReports_data();
    void messageReports();
    void listenPortFollowsTheAgent();
    void addWaitsForEachAnswer();
    void deleteWaitsForEachAnswerWhileStopping();
    void walkNeedsTwoNames();
    void listPushesGoBackToBack();
    void programListPushSetsItsFlag();
    void apiForwardRecordsAPort();

private:
    // Every test shares this one controller, so its state carries from test to test; init resets
    // the parts that matter.
    Controller *c() { return Controller::getInstance(); }
    // What the screens saw from the datagrams, up to the sentinel that follows them.
    QStringList reportsOf(const QByteArrayList &datagrams);
    // The next report the screens see, waiting for it.
    QString nextReport();

    QTemporaryDir m_home;
    // Built only in initTestCase, once the client's channel port is known.
    std::unique_ptr<FakeAgent> m_agent;
    // Filled by the signal connections and used up by reportsOf and nextReport.
    QStringList m_reports;
};

void TestProgramChannel::initTestCase()
{
    qputenv("HOME", m_home.path().toUtf8());
    qputenv("KAVOLI_API_BASE", "http://127.0.0.1:9"); // the operation log of a finished walk goes nowhere
    QStandardPaths::setTestModeEnabled(true);
    connect(
        c(), &Controller::proxyClientMessage, this, [this](int type, bool status, const QString &message) {
            // Each report is "type:status:message". For example, type 6 with status true becomes
            // "6:true:Program Driver start successfully!". The two-argument arg fills %2 and %3
            // together.
            m_reports << QString("%1:%2:%3").arg(type).arg(status ? "true" : "false", message);
        });
    // This signal carries no arguments, so it is logged as the bare word customPort.
    connect(c(), &Controller::qml_set_customPort, this, [this]() { m_reports << "customPort"; });
    // The order matters: the client first opens its channel, its port shows up later (hence QTRY),
    // the agent is built on that port, and the announcement tells the client the agent's command
    // port.
    QVERIFY(c()->listen_port());
    QTRY_VERIFY(!c()->driverServerPort().isEmpty());
    m_agent = std::make_unique<FakeAgent>(c()->driverServerPort().toUShort());
    m_agent->announce();
    QTRY_COMPARE(c()->agentListenPort(), QString::number(m_agent->commandPort()));
}

void TestProgramChannel::init()
{
    m_reports.clear();
    // Program status and the stop flag persist in the shared controller, so each test starts from
    // status 0 with stopping off.
    c()->setProgramStatus(0);
    c()->setIsStopProgramProxy(false);
}

QStringList TestProgramChannel::reportsOf(const QByteArrayList &datagrams)
{
    // Cleared first so the result holds only what these datagrams caused.
    m_reports.clear();
    for (const QByteArray &datagram : datagrams)
        m_agent->send(datagram);
    m_agent->send(kSentinel);
    const QString sentinel = "3:true:";
    // On time-out the result is "no sentinel", which matches no expected list.
    if (!QTest::qWaitFor([&]() { return m_reports.contains(sentinel); }, 5000))
        return { "no sentinel" };
    QStringList seen = m_reports;
    // removeAll drops every "3:true:" entry, including any that a tested datagram caused.
    seen.removeAll(sentinel);
    return seen;
}

QString TestProgramChannel::nextReport()
{
    // Returns the oldest report; returns an empty string if none comes within 5 s.
    if (m_reports.isEmpty() && !QTest::qWaitFor([&]() { return !m_reports.isEmpty(); }, 5000))
        return QString();
    return m_reports.takeFirst();
}

void TestProgramChannel::messageReports_data()
{
    QTest::addColumn<QByteArrayList>("datagrams");
    QTest::addColumn<QStringList>("reports");
    const QString started = "Program Driver start successfully!";
    QTest::newRow("runOK") << QByteArrayList { "{\"state\":\"runOK\"}" }
                           << QStringList { "6:true:" + started };
    QTest::newRow("runerror") << QByteArrayList { "{\"state\":\"runerror\"}" }
                              << QStringList { "6:false:" + started };
    QTest::newRow("other state") << QByteArrayList { "{\"state\":\"running\"}" } << QStringList {};
    QTest::newRow("state is case-sensitive") << QByteArrayList { "{\"state\":\"RUNOK\"}" } << QStringList {};
    QTest::newRow("delete confirmed")
        << QByteArrayList { "{\"state\":\"delProcess\",\"OK\":\"OK\"}" } << QStringList { "9:true:" };
    QTest::newRow("delete refused") << QByteArrayList { "{\"state\":\"delProcess\",\"OK\":\"no such\"}" }
                                    << QStringList { "9:false:Failed to delete program app!" };
    QTest::newRow("custom port") << QByteArrayList { "{\"state\":\"ChangePort\"}" }
                                 << QStringList { "customPort" };
    QTest::newRow("custom port in plain text")
        << QByteArrayList { "ChangePort" } << QStringList { "customPort" };
    QTest::newRow("domain ack only logged")
        << QByteArrayList { "{\"state\":\"addDomainOK\"}" } << QStringList {};
    QTest::newRow("keep-alive hides all")
        << QByteArrayList { "{\"state\":\"runOK\",\"t\":\"keeplive\"}" } << QStringList {};
    QTest::newRow("garbage") << QByteArrayList { QByteArray("\xff\xfe{]]\x01", 6) } << QStringList {};
    QTest::newRow("empty datagram") << QByteArrayList { QByteArray() } << QStringList {};
    // 38 bytes: a 17-byte runOK object, one zero byte, then a 20-byte runerror object. Only the
    // text before the zero byte is reported.
    QTest::newRow("text ends at zero byte")
        << QByteArrayList { QByteArray("{\"state\":\"runOK\"}\0{\"state\":\"runerror\"}", 38) }
        << QStringList { "6:true:" + started };
    // 511 bytes is reported in full, 512 bytes and larger give no report, so 511 is the largest
    // message the client takes whole.
    QTest::newRow("511 bytes whole") << QByteArrayList { padded("{\"state\":\"runOK\"", 511) }
                                     << QStringList { "6:true:" + started };
    QTest::newRow("512 bytes cut") << QByteArrayList { padded("{\"state\":\"runOK\"", 512) }
                                   << QStringList {};
    QTest::newRow("oversized") << QByteArrayList { padded("{\"state\":\"runOK\"", 4000) } << QStringList {};
    // "ChangePort" inside a value is enough for the custom-port report, and it comes after the
    // runOK report.
    QTest::newRow("two reports of one message")
        << QByteArrayList { "{\"state\":\"runOK\",\"n\":\"ChangePort\"}" }
        << QStringList { "6:true:" + started, "customPort" };
    QTest::newRow("arrival order") << QByteArrayList { "{\"state\":\"runerror\"}", "{\"state\":\"runOK\"}" }
                                   << QStringList { "6:false:" + started, "6:true:" + started };
}

void TestProgramChannel::messageReports()
{
    QFETCH(QByteArrayList, datagrams);
    QFETCH(QStringList, reports);
    QCOMPARE(reportsOf(datagrams), reports);
}

void TestProgramChannel::listenPortFollowsTheAgent()
{
    // A numeric Port does not keep the earlier value; the stored port becomes empty.
    m_agent->send("{\"state\":\"listenPort\",\"Port\":4321}");
    // An empty list only sends the sentinel, which waits until the preceding message has been
    // handled.
    reportsOf({});
    QCOMPARE(c()->agentListenPort(), QString()); // a number is not the announced text
    m_agent->send("{\"state\":\"listenPort\",\"Port\":\"4321\"}");
    reportsOf({});
    QCOMPARE(c()->agentListenPort(), QString("4321"));
    m_agent->announce();
    reportsOf({});
    QCOMPARE(c()->agentListenPort(), QString::number(m_agent->commandPort()));
    // The text reaches the announced command port byte for byte.
    c()->send_listen_port("AppStart true");
    QCOMPARE(m_agent->nextCommand(), QByteArray("AppStart true"));
}

void TestProgramChannel::addWaitsForEachAnswer()
{
    // The list is comma-separated. The leading placeholder and the empty entry are skipped, so
    // only two ADD commands go out.
    c()->setStart_Exe_name("Click to add program,a.exe,,b.exe");
    c()->addProgramExe();
    QCOMPARE(m_agent->nextCommand(), QByteArray("ADD a.exe"));
    // Each ADD waits for addProcessOK; nothing else is sent in the 300 ms before that answer.
    QCOMPARE(m_agent->commandsWithin(300), QList<QByteArray> {}); // nothing more before the answer
    m_agent->send("{\"state\":\"addProcessOK\"}");
    QCOMPARE(m_agent->nextCommand(), QByteArray("ADD b.exe"));
    QCOMPARE(m_agent->commandsWithin(300), QList<QByteArray> {});
    m_agent->send("{\"state\":\"addProcessOK\"}");
    QCOMPARE(nextReport(), QString("4:true:"));
    // Status 2 follows the last confirmation of the walk.
    QCOMPARE(c()->getProgramStatus(), 2);
    // Once running, a further confirmation is a program added on the fly.
    m_agent->send("{\"state\":\"addProcessOK\"}");
    QCOMPARE(nextReport(), QString("8:true:Add program app successfull!"));
    QCOMPARE(m_agent->commandsWithin(200), QList<QByteArray> {});
}

void TestProgramChannel::deleteWaitsForEachAnswerWhileStopping()
{
    c()->setStart_Exe_name("Click to add program,a.exe,b.exe");
    // Running with the stop flag set makes the delete walk the stopping path, which ends with a
    // type 10 report.
    c()->setProgramStatus(2);
    c()->setIsStopProgramProxy(true);
    c()->delProgramExe();
    QCOMPARE(m_agent->nextCommand(), QByteArray("DELETE a.exe"));
    QCOMPARE(m_agent->commandsWithin(300), QList<QByteArray> {});
    m_agent->send("{\"state\":\"delProcess\",\"OK\":\"OK\"}");
    QCOMPARE(m_agent->nextCommand(), QByteArray("DELETE b.exe"));
    m_agent->send("{\"state\":\"delProcess\",\"OK\":\"OK\"}");
    QCOMPARE(nextReport(), QString("10:true:Stop program proxy successfull!"));
    QCOMPARE(c()->getProgramStatus(), 0);
    QVERIFY(!c()->getIsStopProgramProxy());
    QVERIFY(m_reports.isEmpty()); // no type 9 while stopping
}

void TestProgramChannel::walkNeedsTwoNames()
{
    // A list with a single entry and no placeholder.
    c()->setStart_Exe_name("a.exe");
    c()->addProgramExe();
    c()->setIsStopProgramProxy(true);
    c()->delProgramExe();
    // Neither the add walk nor the delete walk sends any command for it.
    QCOMPARE(m_agent->commandsWithin(300), QList<QByteArray> {});
    QVERIFY(reportsOf({}).isEmpty());
}

void TestProgramChannel::listPushesGoBackToBack()
{
    QVERIFY(c()->addDomain(1, "a.example"));
    QVERIFY(c()->addDomain(1, "b.example"));
    // Unlike program adds, every domain is sent without waiting for an answer, and each entry is
    // then marked used.
    c()->add_or_del_Domain(1, "white");
    QCOMPARE(
        m_agent->commandsWithin(300), (QList<QByteArray> { "DomainAD a.example", "DomainAD b.example" }));
    for (QObject *entry : c()->getWhiteDomainInfo())
        QVERIFY(qobject_cast<ProgramInfo *>(entry)->used());
    c()->add_or_del_Domain(2, "white"); // not marked as pushed: nothing to withdraw
    QCOMPARE(m_agent->commandsWithin(200), QList<QByteArray> {});
    // With the flag set, the withdrawal sends DomainDE for each entry and clears used.
    c()->setIsAddWhiteDomain(true);
    c()->add_or_del_Domain(2, "white");
    QCOMPARE(
        m_agent->commandsWithin(300), (QList<QByteArray> { "DomainDE a.example", "DomainDE b.example" }));
    for (QObject *entry : c()->getWhiteDomainInfo())
        QVERIFY(!qobject_cast<ProgramInfo *>(entry)->used());
    // Restores the flag for later tests.
    c()->setIsAddWhiteDomain(false);
}

void TestProgramChannel::programListPushSetsItsFlag()
{
    const QString tool = m_home.filePath("mytool");
    // An existing file is copied so that it can be picked as a program.
    QVERIFY(QFile::copy("/bin/true", tool));
    c()->setStart_Exe_name("Click to add program");
    // Picking the file appends its bare name to the comma-separated list.
    c()->getUser_Exe_Ico(QUrl::fromLocalFile(tool).toString(), 1);
    QCOMPARE(c()->getStart_Exe_name(), QString("Click to add program,mytool"));
    c()->setIsAddWhiteProgram(false);
    // With the flag off, the push sends AppAD for each name and then sets the flag. A second push
    // while the flag is set sends nothing, and 0 sends AppDE and clears the flag.
    c()->add_or_del_ProgramProcess(1);
    QCOMPARE(
        m_agent->commandsWithin(300), QList<QByteArray> { "AppAD mytool" }); // the placeholder is skipped
    QVERIFY(c()->getIsAddWhiteProgram());
    c()->add_or_del_ProgramProcess(1);
    QCOMPARE(m_agent->commandsWithin(200), QList<QByteArray> {});
    c()->add_or_del_ProgramProcess(0);
    QCOMPARE(m_agent->commandsWithin(300), QList<QByteArray> { "AppDE mytool" });
    QVERIFY(!c()->getIsAddWhiteProgram());
}

void TestProgramChannel::apiForwardRecordsAPort()
{
    // Lists "port ip city" for each port entry whose qLineType is "api" and that has a line
    // object.
    auto apiRows = [this]() {
        QStringList rows;
        for (QObject *entry : c()->getPortInfoList()) {
            const QObject *line = entry->property("qLineInfo").value<QObject *>();
            if (entry->property("qLineType").toString() == "api" && line)
                rows << QString("%1 %2 %3")
                            .arg(entry->property("qPort").toInt())
                            .arg(line->property("qIp").toString(), line->property("qCity").toString());
        }
        return rows;
    };
    QSignalSpy shown(c(), &Controller::qml_setApiPort);
    const QByteArray forward
        = "{\"state\":\"x\",\"ApiForward\":{\"bind_ip\":\"198.51.100.4\",\"port\":\"41000\","
          "\"city\":\"Dallas\",\"country\":\"US\",\"Isp\":\"isp\"}}";
    // A forward carrying both bind_ip and port adds one api row.
    reportsOf({ forward });
    QCOMPARE(shown.count(), 1);
    QCOMPARE(apiRows(), QStringList { "41000 198.51.100.4 Dallas" });
    // The same port again names the line anew instead of adding a row.
    reportsOf({ QByteArray(forward).replace("198.51.100.4", "198.51.100.5").replace("Dallas", "Austin") });
    QCOMPARE(apiRows(), QStringList { "41000 198.51.100.5 Austin" });
    // This is the third forward and the first without an address; the spy has counted two signals
    // across all three.
    reportsOf({ "{\"ApiForward\":{\"port\":\"41001\"}}" }); // no address: not a binding
    QCOMPARE(shown.count(), 2);
}

QTEST_MAIN(TestProgramChannel)
#include "tst_program_channel.moc"
