// The lines of the day as "todayList.json" keeps them: what is written comes back, and a line is kept for a
// day and its binding counts as valid for half a day.
#include "model/proxy_server_info.h"
#include "model/today_file.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {
// A fixed "now" in seconds, passed to fromJson so that ages are measured against it and not the
// clock; every stored bindTime below is kNow minus an age.
constexpr qint64 kNow = 1700000000;

// Builds the plain, compact JSON array form of the file that fromJson reads back.
QByteArray fileWith(const QJsonArray &lines)
{
    return QJsonDocument(lines).toJson(QJsonDocument::Compact);
}

// One stored line with only ip, bindTime, bindPort and server; age is seconds before kNow, so age
// 43200 gives bindTime 1699956800.
QJsonObject stored(const QString &ip, qint64 age)
{
    return { { "ip", ip }, { "bindTime", kNow - age }, { "bindPort", 10001 },
        { "server", "127.0.0.1:1080" } };
}
} // namespace

class TestTodayFile : public QObject
{
    Q_OBJECT

private slots:
    void writtenLinesComeBack();
    void ageDecides_data();
    void ageDecides();
    void anAddressIsKeptOnce();
};

void TestTodayFile::writtenLinesComeBack()
{
    ProxyServerInfo line;
    line.setQProxyIp("127.0.0.1:1080");
    line.setQCountry("United States");
    line.setQCountryCode("US");
    line.setQCity("Dallas");
    line.setQZip("75201");
    line.setQIsp("Comcast");
    line.setQForward("127.0.0.1:1081");
    line.setQSn("SN1");
    line.setQIp("203.0.113.7");
    line.setQState("Texas");
    line.setQBindPort(10002);
    line.setQBindTime(int(kNow - 10));
    line.setQOnLine("1");
    line.setQSessionId("0123abcd");
    line.setQOperator("comcast");
    line.setQPoolTag("residential");
    // toJson takes a list of pointers, and the written text must read back into an equal line.
    const QByteArray json = todayFile::toJson({ &line });
    QVERIFY(json.contains("\"sessionId\"")); // the mark by which a plain file is told from a scrambled one

    // The returned lines are created with this test object as their parent, which is checked at
    // the end.
    const auto lines = todayFile::fromJson(json, kNow, {}, this);
    QCOMPARE(lines.size(), 1);
    const ProxyServerInfo *back = lines.first();
    // Each of the sixteen properties set above must come back equal, so a field dropped on either
    // side fails here by name.
    for (const char *name :
        { "qProxyIp", "qCountry", "qCountryCode", "qCity", "qZip", "qIsp", "qForward", "qSn", "qIp", "qState",
            "qBindPort", "qBindTime", "qOnLine", "qSessionId", "qOperator", "qPoolTag" })
        QCOMPARE(back->property(name), line.property(name));
    // Bound 10 seconds before kNow, well under half a day, so the line still counts as valid.
    QCOMPARE(back->qExpired(), 1);
    // qPing is not in the file; fromJson gives each line a value in 30..99, so only the range can
    // be checked.
    QVERIFY(back->qPing() >= 30 && back->qPing() <= 99);
    QCOMPARE(back->parent(), this);
}

// Boundaries traced: 43199 s is kept with expired 1, 43200 s is kept with expired 0, 86399 s is
// still kept, and 86400 s is dropped.
void TestTodayFile::ageDecides_data()
{
    QTest::addColumn<qint64>("age");
    QTest::addColumn<bool>("kept");
    QTest::addColumn<int>("expired");
    QTest::newRow("just bound") << qint64(0) << true << 1;
    QTest::newRow("43199 s") << qint64(43199) << true << 1;
    QTest::newRow("43200 s") << qint64(43200) << true << 0;
    QTest::newRow("86399 s") << qint64(86399) << true << 0;
    QTest::newRow("86400 s") << qint64(86400) << false << 0;
}

void TestTodayFile::ageDecides()
{
    QFETCH(qint64, age);
    QFETCH(bool, kept);
    QFETCH(int, expired);
    const auto lines = todayFile::fromJson(fileWith({ stored("203.0.113.7", age) }), kNow, {}, this);
    QCOMPARE(lines.size(), kept ? 1 : 0);
    // expired is only checked for a line that survives the one-day cut.
    if (kept)
        QCOMPARE(lines.first()->qExpired(), expired);
}

// The duplicate address aged 30 s is dropped, while the first one aged 10 s stays.
void TestTodayFile::anAddressIsKeptOnce()
{
    const auto lines = todayFile::fromJson(
        fileWith({ stored("203.0.113.7", 10), stored("203.0.113.8", 20), stored("203.0.113.7", 30) }), kNow,
        {}, this);
    QCOMPARE(lines.size(), 2);
    // Shows that the line kept is the first in the file, and that ids are numbered 0, 1 in kept
    // order.
    QCOMPARE(lines.at(0)->qBindTime(), int(kNow - 10));
    QCOMPARE(lines.at(0)->qId(), 0);
    QCOMPARE(lines.at(1)->qId(), 1);
}

QTEST_GUILESS_MAIN(TestTodayFile)
#include "tst_today_file.moc"
