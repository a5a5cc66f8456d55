// The sorted copies of the lines of the day and favourites, the selection texts, and the service's lines
// of the day as the worker makes them.
#include "model/line_copies.h"
#include "model/proxy_server_info.h"
#include "model/today_reply.h"
#include "store/deployment.h"
#include "store/encryptor.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

namespace {

// Builds a ProxyServerInfo owned by parent, so the test's owner object deletes it, with only the
// address, city and bind time set.
ProxyServerInfo *line(QObject *parent, const QString &ip, const QString &city, int bindTime)
{
    auto *l = new ProxyServerInfo(parent);
    l->setQIp(ip);
    l->setQCity(city);
    l->setQBindTime(bindTime);
    return l;
}

// Reads qIp through the property system, so the helper works on plain QObject pointers.
QStringList ips(const QList<QObject *> &lines)
{
    QStringList out;
    for (QObject *l : lines)
        out << l->property("qIp").toString();
    return out;
}

} // namespace

class TestLineCopies : public QObject
{
    Q_OBJECT

private slots:
    void copiesFollowTheListAfterAChange();
    void ordersComputedForAnOlderListAreDropped();
    void keysSortAsTheScreensExpect_data();
    void keysSortAsTheScreensExpect();
    void selectionComparesWholeAddresses();
    void serviceLinesKeepOnlyNewLivingAddresses();
};

// A copy sorted before a line came or went would show a line twice, miss one, or hold a released one.
void TestLineCopies::copiesFollowTheListAfterAChange()
{
    QObject owner;
    QList<QObject *> lines { line(&owner, "9.0.0.1", "Dallas", 3), line(&owner, "10.0.0.1", "Austin", 1) };
    // Copies are kept only for City and BindTime; a key not listed, like Isp, gives an empty copy.
    LineCopies copies({ LineKey::City, LineKey::BindTime });
    copies.rebuild(lines);
    QVERIFY(copies.isCurrent());
    lines.prepend(line(&owner, "11.0.0.1", "Boston", 2));
    // After the list changes, invalidate() marks the copies stale, and copy() sorts again from the
    // list it is given: by city Austin, Boston, Dallas and by bind time 1, 2, 3, both giving 10,
    // 11, 9.
    copies.invalidate();
    QVERIFY(!copies.isCurrent());
    QCOMPARE(ips(copies.copy(LineKey::City, lines)), (QStringList { "10.0.0.1", "11.0.0.1", "9.0.0.1" }));
    QCOMPARE(ips(copies.copy(LineKey::BindTime, lines)), (QStringList { "10.0.0.1", "11.0.0.1", "9.0.0.1" }));
    QVERIFY(copies.copy(LineKey::Isp, lines).isEmpty());
}

void TestLineCopies::ordersComputedForAnOlderListAreDropped()
{
    QObject owner;
    QList<QObject *> lines { line(&owner, "9.0.0.1", "Dallas", 3), line(&owner, "10.0.0.1", "Austin", 1) };
    LineCopies copies({ LineKey::City });
    // The generation taken before the change marks the list the orders were computed for.
    const quint64 generation = copies.generation();
    const auto orders = LineCopies::computeOrders(sortKeysOf(lines), copies.keys());
    delete lines.takeFirst();
    copies.invalidate();
    // invalidate() moves the generation on, so orders built from the two-line list are refused and
    // the copy is sorted from the current single line.
    QVERIFY(!copies.adopt(generation, lines, orders));
    QCOMPARE(ips(copies.copy(LineKey::City, lines)), QStringList { "10.0.0.1" });
    // Orders built from the current list under the current generation are accepted.
    QVERIFY(copies.adopt(
        copies.generation(), lines, LineCopies::computeOrders(sortKeysOf(lines), copies.keys())));
}

void TestLineCopies::keysSortAsTheScreensExpect_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QStringList>("expected");
    // 9.x before 10.x: the address sorts by its first number only, then keeps the list's order.
    QTest::newRow("address") << int(LineKey::Address)
                             << QStringList { "9.9.9.9", "10.1.1.1", "10.0.0.2", "100.0.0.1" };
    // The single 0 comes first and the three 1 rows keep the list's order.
    QTest::newRow("online, as text") << int(LineKey::OnLine)
                                     << QStringList { "10.0.0.2", "10.1.1.1", "100.0.0.1", "9.9.9.9" };
    // Unexpired lines come first, each group in list order.
    QTest::newRow("expiry") << int(LineKey::Expiry)
                            << QStringList { "10.1.1.1", "100.0.0.1", "9.9.9.9", "10.0.0.2" };
}

void TestLineCopies::keysSortAsTheScreensExpect()
{
    QFETCH(int, key);
    QFETCH(QStringList, expected);
    QObject owner;
    const struct
    {
        const char *ip;
        const char *online;
        int expired;
    } rows[]
        = { { "10.1.1.1", "1", 0 }, { "100.0.0.1", "1", 0 }, { "9.9.9.9", "1", 1 }, { "10.0.0.2", "0", 1 } };
    QList<QObject *> lines;
    for (const auto &r : rows) {
        ProxyServerInfo *l = line(&owner, r.ip, "", 0);
        l->setQOnLine(r.online);
        l->setQExpired(r.expired);
        lines << l;
    }
    QCOMPARE(ips(sortedLines(lines, LineKey(key))), expected);
}

void TestLineCopies::selectionComparesWholeAddresses()
{
    QString text = addressText::added({}, "11.2.3.45");
    QVERIFY(!addressText::contains(text, "1.2.3.4"));
    text = addressText::added(text, "1.2.3.4");
    text = addressText::added(text, "1.2.3.4");
    // Adding an address already present changes nothing; entries are joined by commas with no
    // spaces.
    QCOMPARE(text, QStringLiteral("11.2.3.45,1.2.3.4"));
    // Every copy of a removed address goes, including the duplicate appended here by hand.
    QCOMPARE(addressText::removed(text + ",1.2.3.4", { "1.2.3.4" }), QStringLiteral("11.2.3.45"));
}

void TestLineCopies::serviceLinesKeepOnlyNewLivingAddresses()
{
    // Addresses are encrypted with the deployment's file key, and the same key is passed in for
    // reading them back.
    const QByteArray key = Deployment::instance().fileKey();
    const Encryptor encryptor(key);
    const qint64 now = 1'800'000'000;
    const auto element = [&](const char *ip, qint64 age) {
        return QJsonObject { { "ip", encryptor.encryptText(ip) }, { "bind_time", QString::number(now - age) },
            { "online", "1" } };
    };
    const QJsonArray data { element("1.1.1.1", 10), element("2.2.2.2", 86400), element("3.3.3.3", 43200),
        element("1.1.1.1", 5), element("4.4.4.4", 0) };
    const QList<ProxyServerInfo *> lines
        = todayReply::newLinesOfTheDay(data, now, SessionAgeLimits(), { "4.4.4.4" }, { "3.3.3.3" }, key);
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.at(0)->qIp(), QStringLiteral("1.1.1.1"));
    QCOMPARE(lines.at(0)->qExpired(), 1);
    QCOMPARE(lines.at(0)->qPrice(), QStringLiteral("0"));
    QCOMPARE(lines.at(1)->qIp(), QStringLiteral("3.3.3.3"));
    QCOMPARE(lines.at(1)->qExpired(), 0);
    QCOMPARE(lines.at(1)->qPrice(), QStringLiteral("1"));
    // The returned lines are the caller's to delete.
    qDeleteAll(lines);
}

QTEST_GUILESS_MAIN(TestLineCopies)
#include "tst_line_copies.moc"
