// Extraction answers turned into the line list, its sorted copies and the auto-proxy list.
#include "model/line_list.h"
#include "model/proxy_server_info.h"
#include "store/encryptor.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <vector>

// Lets the outcome kind serve as a QTest data column in extraction_data.
Q_DECLARE_METATYPE(LineOutcome::Kind)

namespace {

const QString kAccount = QStringLiteral("demo@kavoli.test");
// Account and salt feed the session id, which lineFromElement recomputes from them.
const QString kSalt = QStringLiteral("abcdefg");

QString scrambled(const QString &plain)
{
    // Encrypts with a default-constructed Encryptor; the list has to read this back for a line to
    // appear.
    return Encryptor().encryptText(plain);
}

// A line element as the service sends it: "ip" scrambled, the rest plain.
QJsonObject element(const QString &ip, const QJsonObject &extra = {})
{
    // Each element gets a fixed server and unit; keys in extra are copied over them, so a test can
    // replace the unit.
    QJsonObject e { { "ip", scrambled(ip) }, { "server", "127.0.0.1:1080" }, { "unit", "USD 0.10 /IP" } };
    for (auto it = extra.begin(); it != extra.end(); ++it)
        e.insert(it.key(), it.value());
    return e;
}

QJsonObject reply(const QStringList &ips)
{
    // A success envelope with code 0 and one element per address, in the given order, duplicates
    // included.
    QJsonArray data;
    for (const QString &ip : ips)
        data.append(element(ip));
    return QJsonObject { { "code", 0 }, { "msg", "success" }, { "data", data } };
}

QStringList addresses(const QList<QObject *> &lines)
{
    QStringList out;
    for (QObject *o : lines)
        out << static_cast<ProxyServerInfo *>(o)->qIp();
    return out;
}

void flushDeletes()
{
    // Delivers pending deleteLater events at once, so QPointers to released lines read null right
    // after.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

struct Fixture
{
    QObject owner;
    // The list's salt function returns the first n characters of kSalt.
    LineList list { &owner, [](int n) { return kSalt.left(n); } };

    LineOutcome apply(const QJsonObject &envelope, const LineModes &modes = {}, const LineContext &extra = {})
    {
        // The account is always set, overriding any value in extra, before the envelope goes to
        // applyReply.
        LineContext context = extra;
        context.account = kAccount;
        return list.applyReply(envelope, modes, context);
    }
};

} // namespace

class TestLineList : public QObject
{
    Q_OBJECT
private slots:
    void propertySignals_data();
    void propertySignals();
    void signalsInDeclaredOrder();

    void lineFromElement();
    void price_data();
    void price();
    void pingStaysInRange();

    void extraction_data();
    void extraction();
    void refusedReplyKeepsEverything();
    void droppedLinesAreReleased();

    void order_data();
    void order();
    void unknownOrderTypeChangesNothing();
    void copiesFollowTheListThroughRefreshAndRemoval();
};

void TestLineList::propertySignals_data()
{
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("signal");
    QTest::addColumn<QVariant>("value");
    // Each pair gives a property and the notify signal it must use; CountryCodeChanged keeps its
    // capital C.
    const QList<QPair<const char *, const char *>> rows = { { "qId", "idChanged" },
        { "qPing", "pingChanged" }, { "qProxyIp", "proxyIpChanged" }, { "qCountry", "countryChanged" },
        { "qCountryCode", "CountryCodeChanged" }, { "qCity", "cityChanged" }, { "qZip", "zipChanged" },
        { "qIsp", "ispChanged" }, { "qForward", "forwardChanged" }, { "qSn", "snChanged" },
        { "qIp", "ipChanged" }, { "qState", "stateChanged" }, { "qHideIp", "hideIpChanged" },
        { "qBindTime", "bindTimeChanged" }, { "qBindPort", "bindPortChanged" },
        { "qExpired", "expiredChanged" }, { "qOnLine", "onLineChanged" },
        { "qSessionId", "sessionIdChanged" }, { "qAreaId", "areaIdChanged" },
        { "qRemarks", "remarksChanged" }, { "qUnit", "unitChanged" }, { "qPrice", "priceChanged" },
        { "qAllocate", "allocateChanged" }, { "qOperator", "operatorChanged" },
        { "qPoolTag", "poolTagChanged" } };
    // These five are set to the number 42; the rest to the text x.
    const QStringList numbers = { "qId", "qPing", "qBindTime", "qBindPort", "qExpired" };
    for (const auto &row : rows) {
        const QVariant value = numbers.contains(row.first) ? QVariant(42) : QVariant(QStringLiteral("x"));
        QTest::newRow(row.first) << row.first << row.second << value;
    }
}

// Every property is writable from the screens and announces a change through its own signal only.
void TestLineList::propertySignals()
{
    QFETCH(QString, property);
    QFETCH(QString, signal);
    QFETCH(QVariant, value);
    ProxyServerInfo line;
    const QMetaObject *meta = line.metaObject();
    const QMetaProperty p = meta->property(meta->indexOfProperty(qPrintable(property)));
    QVERIFY(p.isValid() && p.isWritable() && p.hasNotifySignal());
    QCOMPARE(QString::fromLatin1(p.notifySignal().name()), signal);
    // One spy for every signal ProxyServerInfo declares itself, so a setter emitting another
    // property's signal is caught too.
    std::vector<std::pair<QByteArray, std::unique_ptr<QSignalSpy>>> spies;
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        const QMetaMethod m = meta->method(i);
        if (m.methodType() == QMetaMethod::Signal)
            spies.emplace_back(m.name(), std::make_unique<QSignalSpy>(&line, m));
    }
    QVERIFY(line.setProperty(qPrintable(property), value));
    QCOMPARE(line.property(qPrintable(property)), value);
    QVERIFY(line.setProperty(qPrintable(property), value)); // unchanged: no second signal
    // Two sets of one value must give exactly one emission on the property's own signal and none
    // on any other.
    for (const auto &spy : spies)
        QCOMPARE(spy.second->count(), spy.first == signal.toLatin1() ? 1 : 0);
}

void TestLineList::signalsInDeclaredOrder()
{
    // Signals must appear in exactly this order among those the class declares; properties are
    // checked only for count, first and last.
    const QStringList expected = { "idChanged", "proxyIpChanged", "countryChanged", "CountryCodeChanged",
        "pingChanged", "cityChanged", "zipChanged", "ispChanged", "forwardChanged", "snChanged", "ipChanged",
        "stateChanged", "hideIpChanged", "bindTimeChanged", "bindPortChanged", "onLineChanged",
        "sessionIdChanged", "areaIdChanged", "expiredChanged", "remarksChanged", "unitChanged",
        "priceChanged", "allocateChanged", "operatorChanged", "poolTagChanged" };
    const QMetaObject &meta = ProxyServerInfo::staticMetaObject;
    QStringList declared;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        if (meta.method(i).methodType() == QMetaMethod::Signal)
            declared << QString::fromLatin1(meta.method(i).name());
    }
    QCOMPARE(declared, expected);
    QStringList properties;
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i)
        properties << QString::fromLatin1(meta.property(i).name());
    QCOMPARE(properties.size(), 25);
    QCOMPARE(properties.first(), QStringLiteral("qId"));
    QCOMPARE(properties.last(), QStringLiteral("qPoolTag"));
}

void TestLineList::lineFromElement()
{
    Fixture f;
    const QJsonObject full = element("203.0.113.7",
        { { "country", "United States" }, { "code", "US" }, { "city", "Dallas" }, { "postal", 75201 },
            { "isp", "Comcast Cable" }, { "forward", "10.1.1.1:2000" }, { "sn", "SN12345678" },
            { "state", "Texas" }, { "operator", "comcastcable" }, { "pool_tag", "residential" } });
    const QJsonObject envelope { { "data",
        QJsonArray { element("198.51.100.1"), element("198.51.100.1"), full } } };
    const LineOutcome outcome = f.apply(envelope); // no "code": success
    QCOMPARE(outcome.kind, LineOutcome::Kind::Refreshed);
    QCOMPARE(outcome.message, QStringLiteral("Proxylist refreshed successfully"));
    // added counts the lines kept: two of the three elements.
    QCOMPARE(outcome.added, 2);
    QCOMPARE(f.list.size(), 2);
    auto *line = f.list.findByIp("203.0.113.7");
    QVERIFY(line);
    QCOMPARE(line->parent(), &f.owner);
    QCOMPARE(line->qId(), 2); // position in the reply, skipped elements included
    QCOMPARE(line->qProxyIp(), QStringLiteral("127.0.0.1:1080"));
    QCOMPARE(line->qCountry(), QStringLiteral("United States"));
    QCOMPARE(line->qCountryCode(), QStringLiteral("US"));
    QCOMPARE(line->qCity(), QStringLiteral("Dallas"));
    // The postal code arrives as a JSON number and is stored as text.
    QCOMPARE(line->qZip(), QStringLiteral("75201"));
    QCOMPARE(line->qIsp(), QStringLiteral("Comcast Cable"));
    QCOMPARE(line->qForward(), QStringLiteral("10.1.1.1:2000"));
    QCOMPARE(line->qSn(), QStringLiteral("SN12345678"));
    QCOMPARE(line->qState(), QStringLiteral("Texas"));
    // The hidden address keeps the first two parts and replaces the last two with stars.
    QCOMPARE(line->qHideIp(), QStringLiteral("203.0.***.***"));
    // An element without bind time or port gets 0 for both, and expired is 1.
    QCOMPARE(line->qBindTime(), 0);
    QCOMPARE(line->qBindPort(), 0);
    QCOMPARE(line->qExpired(), 1);
    // The session id is the hex MD5 of account, address and the whole kSalt joined with nothing
    // between them.
    const QByteArray session = (kAccount + "203.0.113.7" + kSalt).toUtf8();
    QCOMPARE(line->qSessionId(),
        QString::fromLatin1(QCryptographicHash::hash(session, QCryptographicHash::Md5).toHex()));
    QCOMPARE(line->qUnit(), QStringLiteral("USD 0.10 /IP"));
    // The price is the second space-separated word of the unit.
    QCOMPARE(line->qPrice(), QStringLiteral("0.10"));
    QCOMPARE(line->qOperator(), QStringLiteral("comcastcable"));
    QCOMPARE(line->qPoolTag(), QStringLiteral("residential"));
    QVERIFY(line->qOnLine().isEmpty() && line->qAreaId().isEmpty() && line->qRemarks().isEmpty()
        && line->qAllocate().isEmpty());
}

void TestLineList::price_data()
{
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("price");
    // The unit must be a currency, one space, then the amount, optionally followed by more: USD
    // 0.10 /IP gives 0.10 and USD 2 gives 2.
    QTest::newRow("currency amount per") << "USD 0.10 /IP"
                                         << "0.10";
    QTest::newRow("two words") << "USD 2"
                               << "2";
    // With no space, or two spaces leaving the second word empty, no price is found.
    QTest::newRow("no space") << "USD0.10"
                              << "";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("double space") << "USD  0.10"
                                  << "";
}

void TestLineList::price()
{
    QFETCH(QString, unit);
    QFETCH(QString, price);
    Fixture f;
    f.apply(QJsonObject { { "data", QJsonArray { element("192.0.2.1", { { "unit", unit } }) } } });
    QCOMPARE(f.list.first()->qPrice(), price);
}

void TestLineList::pingStaysInRange()
{
    Fixture f;
    QStringList ips;
    // 400 distinct addresses from i/250 and i%250; i = 399 gives 10.0.1.149.
    for (int i = 0; i < 400; ++i)
        ips << QStringLiteral("10.0.%1.%2").arg(i / 250).arg(i % 250);
    f.apply(reply(ips));
    QCOMPARE(f.list.size(), 400);
    QSet<int> seen;
    for (QObject *o : f.list.lines()) {
        const int ping = static_cast<ProxyServerInfo *>(o)->qPing();
        QVERIFY2(ping >= 30 && ping <= 99, qPrintable(QString::number(ping)));
        seen.insert(ping);
    }
    // Every ping lies in 30 to 99, and more than 20 distinct values show it isn't one fixed
    // number.
    QVERIFY(seen.size() > 20);
}

void TestLineList::extraction_data()
{
    QTest::addColumn<QStringList>("before"); // an earlier plain extraction
    QTest::addColumn<bool>("autoProxy");
    QTest::addColumn<bool>("refresh");
    QTest::addColumn<bool>("allPort");
    // bound and failed are comma-joined address texts handed to the context.
    QTest::addColumn<QString>("bound");
    QTest::addColumn<QString>("failed");
    QTest::addColumn<QStringList>("reply");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("autoLines");
    QTest::addColumn<LineOutcome::Kind>("kind");
    using K = LineOutcome::Kind;
    const QStringList none;
    const QString a = "203.0.113.1", b = "203.0.113.2", c = "203.0.113.3";

    // A plain extraction replaces the earlier lines: a and b give way to c.
    QTest::newRow("replaces the list")
        << QStringList { a, b } << false << false << false << ""
        << "" << QStringList { c } << QStringList { c } << none << K::Refreshed;
    // An address repeated within one reply is kept once.
    QTest::newRow("same address twice in one reply")
        << none << false << false << false << ""
        << "" << QStringList { a, a, b } << QStringList { a, b } << none << K::Refreshed;
    // With refresh on, a and b stay and only the new c is appended.
    QTest::newRow("refresh adds only new addresses")
        << QStringList { a, b } << false << true << false << ""
        << "" << QStringList { b, c } << QStringList { a, b, c } << none << K::Refreshed;
    // A refresh that adds nothing reports NothingNew, while the same case in all-port mode still
    // reports Refreshed.
    QTest::newRow("refresh with nothing new ends the batch")
        << QStringList { a } << false << true << false << ""
        << "" << QStringList { a } << QStringList { a } << none << K::NothingNew;
    QTest::newRow("refresh with nothing new in all-port mode")
        << QStringList { a } << false << true << true << ""
        << "" << QStringList { a } << QStringList { a } << none << K::Refreshed;
    // In all-port mode a, in the bound text, and b, in the failed text, are skipped, leaving c.
    QTest::newRow("all-port skips bound and refused")
        << none << false << false << true << "10.9.9.9," + a << b << QStringList { a, b, c }
        << QStringList { c } << none << K::Refreshed;
    QTest::newRow("all-port matches whole addresses")
        << none << false << false << true << "11.2.3.45,1.2.3.40"
        << "" << QStringList { "1.2.3.4" } << QStringList { "1.2.3.4" } << none << K::Refreshed;
    // Outside all-port mode the bound and failed texts are ignored, so both lines stay.
    QTest::newRow("batch texts only count in all-port mode")
        << none << false << false << false << a << b << QStringList { a, b } << QStringList { a, b } << none
        << K::Refreshed;
    // Skipping everything in all-port mode, or an empty reply there, reports AllPortEmpty; an
    // empty plain reply reports Empty and clears the list.
    QTest::newRow("all-port with every line skipped")
        << none << false << false << true << a << "" << QStringList { a } << none << none << K::AllPortEmpty;
    QTest::newRow("empty reply") << QStringList { a } << false << false << false << ""
                                 << "" << none << none << none << K::Empty;
    QTest::newRow("empty reply in all-port mode") << none << false << false << true << ""
                                                  << "" << none << none << none << K::AllPortEmpty;
    // In auto-proxy mode the reply fills the auto-proxy list, dropping repeats and addresses
    // already in the line list, while the line list keeps a.
    QTest::newRow("auto-proxy leaves the line list alone")
        << QStringList { a } << true << false << false << ""
        << "" << QStringList { a, b, b, c } << QStringList { a } << QStringList { b, c } << K::Refreshed;
    QTest::newRow("auto-proxy with an empty line list")
        << none << true << false << false << ""
        << "" << QStringList { b } << none << QStringList { b } << K::Refreshed;
    // When every address is already in the line list, the auto-proxy list stays empty and the kind
    // is AutoProxyEmpty.
    QTest::newRow("auto-proxy with nothing new")
        << QStringList { a } << true << false << false << ""
        << "" << QStringList { a } << QStringList { a } << none << K::AutoProxyEmpty;
    // An ip that can't be decrypted yields no line, so the reply counts as empty.
    QTest::newRow("unreadable address") << none << false << false << false << ""
                                        << "" << QStringList { "" } << none << none << K::Empty;
}

void TestLineList::extraction()
{
    QFETCH(QStringList, before);
    QFETCH(bool, autoProxy);
    QFETCH(bool, refresh);
    QFETCH(bool, allPort);
    QFETCH(QString, bound);
    QFETCH(QString, failed);
    QFETCH(QStringList, reply);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, autoLines);
    QFETCH(LineOutcome::Kind, kind);
    Fixture f;
    // The before addresses go through a plain extraction first, giving the line list content to
    // replace or keep.
    if (!before.isEmpty())
        f.apply(::reply(before));
    LineModes modes;
    modes.autoProxy = autoProxy;
    modes.proxyRefresh = refresh;
    modes.allPortProxy = allPort;
    LineContext context;
    context.boundAddresses = bound;
    context.failedAddresses = failed;
    QJsonObject envelope = ::reply(reply);
    if (reply == QStringList { "" }) // not a scrambled text at all
        envelope["data"] = QJsonArray { QJsonObject { { "ip", "not-scrambled" } } };
    const LineOutcome outcome = f.apply(envelope, modes, context);
    QCOMPARE(addresses(f.list.lines()), lines);
    QCOMPARE(addresses(f.list.autoProxyLines()), autoLines);
    QCOMPARE(outcome.kind, kind);
    // Only the Empty kind has its message checked.
    if (kind == LineOutcome::Kind::Empty)
        QCOMPARE(outcome.message,
            QStringLiteral(
                "Proxy list is empty, please check if the search criteria you entered are correct"));
}

void TestLineList::refusedReplyKeepsEverything()
{
    Fixture f;
    f.apply(reply({ "203.0.113.1" }));
    LineModes autoMode;
    autoMode.autoProxy = true;
    f.apply(reply({ "203.0.113.2" }), autoMode);
    // A reply with code 3 is refused: its message is passed through and neither list nor the
    // sorted copies change.
    const QJsonObject refused { { "code", 3 }, { "msg", "Your IP balance is used up" },
        { "data", QJsonArray { element("203.0.113.9") } } };
    const LineOutcome outcome = f.apply(refused, autoMode);
    QCOMPARE(outcome.kind, LineOutcome::Kind::Refused);
    QCOMPARE(outcome.message, QStringLiteral("Your IP balance is used up"));
    QCOMPARE(addresses(f.list.lines()), QStringList { "203.0.113.1" });
    QCOMPARE(addresses(f.list.autoProxyLines()), QStringList { "203.0.113.2" });
    QCOMPARE(f.list.sortedCopy(LineKey::City).size(), 1);
}

// Lines a new extraction drops are deleted once the event loop turns; a taken line stays with its taker.
void TestLineList::droppedLinesAreReleased()
{
    QPointer<ProxyServerInfo> dropped, taken, autoDropped, survivor;
    {
        Fixture f;
        f.apply(reply({ "203.0.113.1", "203.0.113.2" }));
        dropped = f.list.findByIp("203.0.113.1");
        // takeByIp removes the line from the list and hands it to the caller, so the later
        // deletions don't reach it.
        taken = f.list.takeByIp("203.0.113.2");
        QVERIFY(taken && !f.list.findByIp("203.0.113.2"));
        LineModes autoMode;
        autoMode.autoProxy = true;
        f.apply(reply({ "203.0.113.5" }), autoMode);
        // The first auto-proxy line, which the next auto-proxy extraction replaces.
        autoDropped = f.list.firstAutoProxy();
        f.apply(reply({ "203.0.113.6" }), autoMode);
        // This plain extraction replaces dropped with 203.0.113.3.
        f.apply(reply({ "203.0.113.3" }));
        survivor = f.list.first();
        // Deletion is deferred, so the null checks only hold after flushing.
        flushDeletes();
        QVERIFY(!dropped);
        QVERIFY(!autoDropped);
        QVERIFY(taken);
        QVERIFY(survivor);
        // Releasing an address works once; a second call finds nothing and returns false.
        QVERIFY(f.list.releaseByIp("203.0.113.3"));
        QVERIFY(!f.list.releaseByIp("203.0.113.3"));
        flushDeletes();
        QVERIFY(!survivor);
        // The sorted copies no longer hold the released line.
        QCOMPARE(f.list.sortedCopy(LineKey::Address).size(), 0);
        f.apply(reply({ "203.0.113.4" }));
        survivor = f.list.first();
    }
    QVERIFY(!survivor); // the destructor deleted what was left
}

void TestLineList::order_data()
{
    QTest::addColumn<int>("typeinfo");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QStringList>("ascending"); // key values in the expected order

    // Address order compares the first dotted part as a number; texts compare case-sensitively.
    QTest::newRow("0 address") << 0 << "qIp" << QStringList { "9", "9", "10", "100", "203" };
    // Empty text sorts first and capitals before lower case, so Zurich precedes france.
    QTest::newRow("2 country") << 2 << "qCountry"
                               << QStringList { "", "France", "Germany", "Zurich", "france" };
    // Ötztal sorts after all the ASCII texts, and Berlin before berlin.
    QTest::newRow("3 city") << 3 << "qCity"
                            << QStringList { "Berlin", "Dallas", "Dallas", "berlin", "Ötztal" };
    // Digits sort before letters, and SW1A before sw1a.
    QTest::newRow("4 postal") << 4 << "qZip" << QStringList { "01067", "10115", "75201", "SW1A 1AA", "sw1a" };
    QTest::newRow("13 state") << 13 << "qState"
                              << QStringList { "Bayern", "Texas", "Texas", "bayern", "texas" };
    QTest::newRow("16 isp") << 16 << "qIsp" << QStringList { "AT&T", "Comcast", "Orange", "at&t", "comcast" };
}

void TestLineList::order()
{
    QFETCH(int, typeinfo);
    QFETCH(QString, property);
    QFETCH(QStringList, ascending);
    // Five lines whose keys, read in reply order, are the expected ones shuffled.
    const QList<int> shuffle = { 3, 0, 4, 2, 1 };
    const QStringList ips = { "10.0.0.1", "9.200.0.1", "203.0.113.1", "100.1.1.1", "9.1.1.1" };
    QJsonArray data;
    for (int i = 0; i < 5; ++i) {
        QJsonObject extra;
        // For the address order the ips themselves are the keys, so no extra field is set.
        if (property != "qIp") {
            const char *key = property == "qCountry" ? "country"
                : property == "qCity"                ? "city"
                : property == "qZip"                 ? "postal"
                : property == "qState"               ? "state"
                                                     : "isp";
            // Line i gets the expected value at shuffle[i], so the reply holds every expected
            // value once, out of order.
            extra.insert(key, ascending.at(shuffle.at(i)));
        }
        data.append(element(ips.at(i), extra));
    }
    Fixture f;
    f.apply(QJsonObject { { "code", 0 }, { "data", data } });
    auto keys = [&]() {
        QStringList out;
        for (QObject *o : f.list.lines()) {
            const QString value = o->property(qPrintable(property)).toString();
            // Address keys are cut to the first dotted part, so the two 9.x lines read the same
            // and their tie doesn't matter.
            out << (property == "qIp" ? value.section('.', 0, 0) : value);
        }
        return out;
    };
    // order(false, …) sorts ascending and order(true, …) descending, each returning true for a
    // known type.
    QVERIFY(f.list.order(false, typeinfo));
    QCOMPARE(keys(), ascending);
    QStringList descending = ascending;
    std::reverse(descending.begin(), descending.end());
    QVERIFY(f.list.order(true, typeinfo));
    QCOMPARE(keys(), descending);
    // ordersLineList must accept every type that order accepts here.
    QVERIFY(LineList::ordersLineList(typeinfo));
}

void TestLineList::unknownOrderTypeChangesNothing()
{
    Fixture f;
    f.apply(reply({ "203.0.113.1", "9.0.0.1", "100.0.0.1" }));
    const QList<QObject *> before = f.list.lines();
    // None of these numbers is an ordering type: order returns false and the line list keeps the
    // same objects in the same order.
    for (int typeinfo : { 5, 12, 14, 15, 17, 25, 26, -1 }) {
        QVERIFY(!LineList::ordersLineList(typeinfo));
        QVERIFY(!f.list.order(false, typeinfo));
        QCOMPARE(f.list.lines(), before);
    }
}

// Latency order, and the copies holding exactly the line list's objects after a refresh and a removal.
void TestLineList::copiesFollowTheListThroughRefreshAndRemoval()
{
    Fixture f;
    f.apply(reply({ "203.0.113.1", "9.0.0.1", "100.0.0.1" }));
    LineModes refresh;
    refresh.proxyRefresh = true;
    f.apply(reply({ "9.0.0.1", "50.0.0.1", "7.0.0.1" }), refresh);
    QVERIFY(f.list.releaseByIp("100.0.0.1"));
    // Type 0 sorts by the first address part: 7, 9, 50, 203.
    QVERIFY(f.list.order(false, 0));
    QCOMPARE(addresses(f.list.lines()), (QStringList { "7.0.0.1", "9.0.0.1", "50.0.0.1", "203.0.113.1" }));
    // Sorts the pointers so the copies are compared as sets, since each copy keeps its own order.
    auto sortedSet = [](QList<QObject *> l) {
        std::sort(l.begin(), l.end());
        return l;
    };
    // Every key's copy must hold exactly the list's objects, with none missing and none released.
    for (int k = 0; k < kLineKeyCount; ++k)
        QCOMPARE(sortedSet(f.list.sortedCopy(LineKey(k))), sortedSet(f.list.lines()));
    // Type 1 orders by ping, checked as non-decreasing because pings can tie.
    QVERIFY(f.list.order(false, 1));
    int previous = 0;
    for (QObject *o : f.list.lines()) {
        const int ping = static_cast<ProxyServerInfo *>(o)->qPing();
        QVERIFY(ping >= previous);
        previous = ping;
    }
}

QTEST_GUILESS_MAIN(TestLineList)
#include "tst_line_list.moc"
