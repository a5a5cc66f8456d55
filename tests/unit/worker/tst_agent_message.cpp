// What the client makes of the datagrams on its agent channel, including the transit service's own
// "ApiForward" reports built by its code.
#include "transit/extraction.h"
#include "worker/agent_message.h"

#include <QtTest>

using Kind = AgentReport::Kind;

namespace {
// Flattens the reports into space-separated tokens in the order readAgentMessage returns them, so
// one string compares the whole list; success prints as 1 or 0, and no reports give an empty
// string.
QString describe(const QVector<AgentReport> &reports)
{
    QStringList parts;
    for (const AgentReport &r : reports) {
        switch (r.kind) {
        case Kind::SpeedResult:
            parts << QStringLiteral("speed:%1").arg(r.success);
            break;
        case Kind::ListenPort:
            parts << "port:" + r.text;
            break;
        case Kind::ProgramAdded:
            parts << "added";
            break;
        case Kind::ProgramDeleted:
            parts << "deleted:" + r.text;
            break;
        case Kind::AgentExited:
            parts << "exited";
            break;
        case Kind::ListAcknowledged:
            parts << QStringLiteral("ack:%1:%2").arg(r.code).arg(r.success);
            break;
        case Kind::ApiForward:
            parts << "forward:" + r.forward.value("bind_ip").toString() + ":"
                    + r.forward.value("port").toString();
            break;
        }
    }
    return parts.join(' ');
}
} // namespace

class TestAgentMessage : public QObject
{
    Q_OBJECT

private slots:
    void messages_data();
    void messages();
    void textIsCutAtTheClientsBuffer();
    void transitReportsParseWhole_data();
    void transitReportsParseWhole();
};

// A Port must be a JSON string, so a number reads as empty text; one datagram can yield several
// reports, here exit before ack; a keeplive key drops the whole datagram even beside a state; text
// that isn't JSON still goes through the plain text checks; an ApiForward report needs complete
// JSON and a bind_ip.
void TestAgentMessage::messages_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("reports");
    QTest::newRow("start ok") << QByteArray(R"({"state":"runOK"})") << "speed:1";
    QTest::newRow("start failed") << QByteArray(R"({"state":"runerror"})") << "speed:0";
    QTest::newRow("other state") << QByteArray(R"({"state":"running"})") << "";
    QTest::newRow("port as text") << QByteArray(R"({"state":"listenPort","Port":"51000"})") << "port:51000";
    QTest::newRow("port as number reads empty")
        << QByteArray(R"({"state":"listenPort","Port":51000})") << "port:";
    QTest::newRow("deleted") << QByteArray(R"({"state":"delProcess","OK":"OK"})") << "deleted:OK";
    QTest::newRow("app flag on") << QByteArray(R"({"startappflag":"true"})") << "ack:2023:1";
    QTest::newRow("app flag off") << QByteArray(R"({"startappflag":"false"})") << "ack:2023:0";
    QTest::newRow("custom port") << QByteArray(R"({"ChangePort":"ok"})") << "ack:2030:1";
    QTest::newRow("several fire") << QByteArray(R"({"state":"exitOK","addDomainOK":1})")
                                  << "exited ack:2024:1";
    QTest::newRow("keep-alive is ignored whole") << QByteArray(R"({"keeplive":1,"state":"runOK"})") << "";
    QTest::newRow("not json still passes the text tests")
        << QByteArray("delDomainOK garbage") << "ack:2025:1";
    QTest::newRow("forwarding") << QByteArray(
        R"({"ApiForward":{"bind_ip":"198.51.100.7","port":"40000","city":"Dallas","country":"US","Isp":"X"}})")
                                << "forward:198.51.100.7:40000";
    QTest::newRow("cut forwarding is dropped")
        << QByteArray(R"({"ApiForward":{"bind_ip":"198.51.100.7","port":"40000","city":"Dal)") << "";
    QTest::newRow("forwarding without address is dropped")
        << QByteArray(R"({"ApiForward":{"port":"40000","city":"Dallas"}})") << "";
}

void TestAgentMessage::messages()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, reports);
    QCOMPARE(describe(readAgentMessage(text)), reports);
}

void TestAgentMessage::textIsCutAtTheClientsBuffer()
{
    // agentDatagramText keeps at most kAgentDatagramLimit bytes and stops at the first NUL:
    // exactly the limit is kept, two bytes past it are cut off, and the ten bytes of runOK, NUL,
    // tail give runOK.
    const QByteArray exact(kAgentDatagramLimit, 'a');
    QCOMPARE(agentDatagramText(exact), exact);
    QCOMPARE(agentDatagramText(exact + "bc"), exact);
    QCOMPARE(agentDatagramText(QByteArray("runOK\0tail", 10)), QByteArray("runOK"));
}

void TestAgentMessage::transitReportsParseWhole_data()
{
    QTest::addColumn<QString>("city");
    QTest::addColumn<QString>("isp");
    // The rows push the transit builder through hard cases: 180 three-byte characters, 80
    // characters outside the basic plane at four UTF-8 bytes each, and 200 quote-backslash pairs
    // that each need escaping.
    QTest::newRow("short values") << "Dallas"
                                  << "Example ISP";
    QTest::newRow("long multi-byte values")
        << QString("東京都").repeated(60) << QString("\U0001F4E1").repeated(80);
    QTest::newRow("quotes and backslashes") << QString("\"\\").repeated(200) << QString("x").repeated(300);
}

void TestAgentMessage::transitReportsParseWhole()
{
    QFETCH(QString, city);
    QFETCH(QString, isp);
    transit::BoundLine bound;
    bound.port = 40000;
    // A 135-character host name, two 63-character labels, a dot and .example, makes the bind
    // address itself long.
    bound.line.ip = std::string(63, 'a') + "." + std::string(63, 'b') + ".example";
    bound.line.city = city.toStdString();
    bound.line.country = "United States";
    bound.line.isp = isp.toStdString();
    const QByteArray datagram = QByteArray::fromStdString(transit::apiForwardDatagram(bound));
    // The builder's datagram goes through the same cut as a received one; the report must survive
    // whole, with bind_ip intact and the numeric port read back as the string 40000.
    const QVector<AgentReport> reports = readAgentMessage(agentDatagramText(datagram));
    QCOMPARE(reports.size(), 1);
    QCOMPARE(reports.first().kind, Kind::ApiForward);
    QCOMPARE(reports.first().forward.value("bind_ip").toString().toStdString(), bound.line.ip);
    QCOMPARE(reports.first().forward.value("port").toString(), QString("40000"));
}

QTEST_MAIN(TestAgentMessage)
#include "tst_agent_message.moc"
