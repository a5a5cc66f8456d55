// The agent's side of the channel, checked against the client's own code: it reads the arguments the
// client's launch builds, and its replies mean to the client's message table what the client relies on.
#include "agent/agent_config.h"
#include "agent/agent_protocol.h"
#include "agent/nft_rules.h"
#include "model/agent_launch.h"
#include "store/deployment.h"
#include "worker/agent_message.h"

#include <QtTest>

// Declares AgentCommand::Kind to Qt's metatype system so it can be held in a QVariant.
Q_DECLARE_METATYPE(AgentCommand::Kind)

class TestAgentProtocol : public QObject
{
    Q_OBJECT

private slots:
    void readsTheClientsLaunch();
    void refusesForeignLaunches_data();
    void refusesForeignLaunches();
    void repliesAsTheClientExpects_data();
    void repliesAsTheClientExpects();
    void refusesUnsafeItems_data();
    void refusesUnsafeItems();
    void blackListReturnsForListedPrograms();
};

// This is a round trip: the arguments built by the client's agent_launch must parse back, with the
// deployment's token, into the same values.
void TestAgentProtocol::readsTheClientsLaunch()
{
    AgentLaunchValues values;
    values.localIp = "10.1.2.3";
    values.programPort = 23456;
    values.driverServerPort = "40001";
    values.runningAgentPid = 4242;
    values.ownPrograms = "KavoliDivert,KavoliProxy";
    values.isProgramBlackWhite = "true";
    values.isDomainBW = "false";
    const QByteArray token = Deployment::instance().agentToken();
    AgentConfig config;
    QString error;
    QVERIFY2(agent_config::parse(agent_launch::arguments(values, token), token, config, &error),
        qPrintable(error));
    QCOMPARE(config.programHost, QString("10.1.2.3"));
    QCOMPARE(config.programPort, quint16(23456));
    QCOMPARE(config.clientPort, quint16(40001));
    QCOMPARE(config.previousAgentPid, qint64(4242));
    // The comma-separated ownPrograms string is expected to arrive split into a list.
    QCOMPARE(config.ownPrograms, (QStringList { "KavoliDivert", "KavoliProxy" }));
    // isProgramBlackWhite "true" must turn on both programsOn and programBlackList, while
    // isDomainBW "false" leaves both domain flags off.
    QVERIFY(config.programsOn);
    QVERIFY(config.programBlackList);
    QVERIFY(!config.domainsOn);
    QVERIFY(!config.domainBlackList);
}

void TestAgentProtocol::refusesForeignLaunches_data()
{
    QTest::addColumn<QStringList>("arguments");
    AgentLaunchValues values;
    values.localIp = "127.0.0.1";
    values.programPort = 2000;
    values.driverServerPort = "40001";
    const QStringList good = agent_launch::arguments(values, Deployment::instance().agentToken());
    // Dropping the first argument shifts every later position, so parsing must fail.
    QTest::newRow("too few") << QStringList(good.mid(1));
    // These arguments are built with a token other than the one parse checks against.
    QTest::newRow("other token") << agent_launch::arguments(values, "abcdefghijklmnopqrstuvwxyzabcdef");
    QStringList plain = good;
    plain[3] = "127.0.0.1:2000"; // an address in plain is not what the client sends
    QTest::newRow("plain address") << plain;
    // An empty driverServerPort yields a launch with no channel port, which parse must also
    // reject.
    values.driverServerPort.clear();
    QTest::newRow("no channel port") << agent_launch::arguments(values, Deployment::instance().agentToken());
}

void TestAgentProtocol::refusesForeignLaunches()
{
    QFETCH(QStringList, arguments);
    AgentConfig config;
    QString error;
    QVERIFY(!agent_config::parse(arguments, Deployment::instance().agentToken(), config, &error));
    // Every refusal must also explain itself through error.
    QVERIFY(!error.isEmpty());
}

void TestAgentProtocol::repliesAsTheClientExpects_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("kind"); // AgentReport::Kind, -1 for no reply
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("success");
    using K = AgentReport::Kind;
    QTest::newRow("ADD") << QByteArray("ADD curl") << true << int(K::ProgramAdded) << 0 << false;
    QTest::newRow("DELETE") << QByteArray("DELETE curl") << true << int(K::ProgramDeleted) << 0 << false;
    // The list and switch commands are expected to come back as ListAcknowledged, each with its
    // own code and with the ok flag as success.
    QTest::newRow("AppAD") << QByteArray("AppAD curl") << true << int(K::ListAcknowledged) << 2026 << true;
    QTest::newRow("AppDE") << QByteArray("AppDE curl") << true << int(K::ListAcknowledged) << 2027 << true;
    QTest::newRow("DomainAD") << QByteArray("DomainAD a.example") << true << int(K::ListAcknowledged) << 2024
                              << true;
    QTest::newRow("DomainDE") << QByteArray("DomainDE a.example") << true << int(K::ListAcknowledged) << 2025
                              << true;
    QTest::newRow("ChangeProWB false ok")
        << QByteArray("ChangeProWB false") << true << int(K::ListAcknowledged) << 2029 << true;
    // This row uses the same code as a success, but ok false must read back as success false.
    QTest::newRow("ChangeProWB failed")
        << QByteArray("ChangeProWB true") << false << int(K::ListAcknowledged) << 2029 << false;
    QTest::newRow("ChangeDomainWB") << QByteArray("ChangeDomainWB true") << true << int(K::ListAcknowledged)
                                    << 2028 << true;
    QTest::newRow("AppStart") << QByteArray("AppStart false") << true << int(K::ListAcknowledged) << 2023
                              << true;
    QTest::newRow("DomainFlag") << QByteArray("DomainFlag true") << true << int(K::ListAcknowledged) << 2022
                                << true;
    QTest::newRow("EXIT") << QByteArray("EXIT") << true << int(K::AgentExited) << 0 << false;
    // From here on the rows expect readAgentMessage to find no report at all in the reply.
    QTest::newRow("ChangeNoDnsState") << QByteArray("ChangeNoDnsState true") << true << -1 << 0 << false;
    QTest::newRow("InitProcessProxyflag1") << QByteArray("InitProcessProxyflag1") << true << -1 << 0 << false;
    QTest::newRow("unknown") << QByteArray("FORMAT c:") << true << -1 << 0 << false;
    // ADD needs a name; without one, nothing reaches the client.
    QTest::newRow("ADD without a name") << QByteArray("ADD") << true << -1 << 0 << false;
}

void TestAgentProtocol::repliesAsTheClientExpects()
{
    QFETCH(QByteArray, command);
    QFETCH(bool, ok);
    QFETCH(int, kind);
    QFETCH(int, code);
    QFETCH(bool, success);
    // The reply is decoded by the client's own readAgentMessage, so the test checks what it means
    // to the client rather than the agent's bytes.
    const QByteArray reply = agent_protocol::reply(agent_protocol::parseCommand(command), ok);
    const QVector<AgentReport> reports = readAgentMessage(reply);
    if (kind < 0) {
        QVERIFY(reports.isEmpty());
        return;
    }
    QCOMPARE(reports.size(), 1);
    QCOMPARE(int(reports.first().kind), kind);
    // code and success are compared only for ListAcknowledged reports; the other kinds leave those
    // columns at 0 and false.
    if (reports.first().kind == AgentReport::Kind::ListAcknowledged) {
        QCOMPARE(reports.first().code, code);
        QCOMPARE(reports.first().success, success);
    }
    // A deletion report carries OK or failed as its text, following ok.
    if (reports.first().kind == AgentReport::Kind::ProgramDeleted)
        QCOMPARE(reports.first().text, ok ? QString("OK") : QString("failed"));
}

void TestAgentProtocol::refusesUnsafeItems_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::newRow("path") << QByteArray("ADD ../../bin/sh");
    QTest::newRow("quote breaks a rule text") << QByteArray("DomainAD a.example\" accept");
    // The explicit length 7 keeps the embedded zero byte and the b after it inside the command.
    QTest::newRow("zero byte") << QByteArray("ADD a\0b", 7);
}

void TestAgentProtocol::refusesUnsafeItems()
{
    QFETCH(QByteArray, command);
    // Each unsafe item must turn the whole command into Unknown.
    QCOMPARE(agent_protocol::parseCommand(command).kind, AgentCommand::Unknown);
}

// Processes in the tree's root have no group at level 1: a negated group test would never match them.
void TestAgentProtocol::blackListReturnsForListedPrograms()
{
    DivertRules rules;
    rules.divertGroup = "unified/kavoli_divert";
    rules.exemptGroup = "unified/kavoli_divert_exempt";
    rules.listenerPort = 4000;
    rules.programBlackList = true;
    const QByteArray script = nft_rules::script(rules);
    // With a blacklist, listed programs must leave the chain through return while all others fall
    // through to goto to_listener. Matching the exact text also fixes the order of these two
    // lines.
    QVERIFY(!script.contains("!= \"unified"));
    QVERIFY(
        script.contains("socket cgroupv2 level 1 \"unified/kavoli_divert\" return\n    goto to_listener"));
}

// The tests run without a GUI application, since none of them uses windows.
QTEST_GUILESS_MAIN(TestAgentProtocol)
#include "tst_agent_protocol.moc"
