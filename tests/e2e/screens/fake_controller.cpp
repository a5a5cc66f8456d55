/*
 * Serves canned proxy data to the screens under test and logs every call that goes through
 * record(). The constructor builds the country list once. reset() rebuilds everything else: a port
 * table, two ports already bound to made-up lines, and the today, favourite and static lists from
 * fillTodayAndStatic(). Every line comes from makeLine(), which derives all its texts from one
 * index, so the same index always gives the same line. Requests such as getLineList,
 * setPortSession and freeOneProxyPort are only logged; the test later calls the matching answer*
 * method, which changes lines or ports and emits the reply signal. answerBinding() and
 * answerRelease() depend on what those earlier calls left behind: m_binding and the call log.
 */
#include "fake_controller.h"

#include <QDateTime>
#include <QMap>

#include <algorithm>

namespace {

// One row of kPlaces; makeLine() picks a row by its index modulo the table size and copies each
// text into the line.
struct Place
{
    const char *code;
    const char *country;
    const char *state;
    const char *city;
    const char *zip;
    const char *isp;
};

// The lines the fake service hands out, in turn.
const Place kPlaces[] = {
    { "US", "United States", "TX", "Dallas", "75201", "Comcast" },
    { "US", "United States", "CA", "San Diego", "92101", "Spectrum" },
    { "GB", "United Kingdom", "ENG", "London", "EC1A", "BT" },
    { "US", "United States", "NY", "New York", "10001", "Verizon" },
    { "DE", "Germany", "BE", "Berlin", "10115", "Telekom" },
    { "US", "United States", "CA", "San Jose", "", "AT&T" },
    { "AU", "Australia", "NSW", "Sydney", "2000", "Telstra" },
};
// Chosen by the same index as kPlaces but modulo its own 12 entries, so place and first octet vary
// independently; index 20 takes entry 20 % 12 = 8, which is 203.
const int kFirstOctets[] = { 23, 45, 67, 98, 104, 142, 172, 185, 203, 8, 51, 77 };

// Search tables: kStates, kIsps and kZips are keyed by country code, while kCities is keyed by
// state code, which searchCityNameList reaches through kStates first.
const QMap<QString, QStringList> kStates { { "US", { "TX", "CA", "NY" } }, { "GB", { "ENG", "SCT" } },
    { "DE", { "BE", "BY" } }, { "AU", { "NSW" } } };
const QMap<QString, QStringList> kCities { { "TX", { "Dallas", "Houston", "Austin" } },
    { "CA", { "Los Angeles", "San Diego", "San Francisco", "San Jose" } },
    { "NY", { "New York", "Buffalo" } }, { "ENG", { "London", "Leeds" } }, { "SCT", { "Glasgow" } },
    { "BE", { "Berlin" } }, { "BY", { "Munich" } }, { "NSW", { "Sydney" } } };
const QMap<QString, QStringList> kIsps { { "US", { "Comcast", "Spectrum", "AT&T", "Verizon" } },
    { "GB", { "BT", "Virgin Media" } }, { "DE", { "Telekom", "Vodafone" } }, { "AU", { "Telstra" } } };
const QMap<QString, QStringList> kZips {
    { "US", { "75201", "75202", "77001", "90001", "92101", "94102", "10001" } }, { "GB", { "EC1A", "LS1" } },
    { "DE", { "10115", "80331" } }, { "AU", { "2000" } }
};

// Entries of the countries matching `country` (empty: all) that contain `key`, ignoring case.
QStringList matching(const QMap<QString, QStringList> &table, const QStringList &groups, const QString &key)
{
    QStringList out;
    for (const QString &group : groups) {
        for (const QString &entry : table.value(group)) {
            // The key is trimmed before each test. An empty key is contained in every string, so
            // it keeps the whole group. A group the table lacks contributes nothing.
            if (entry.contains(key.trimmed(), Qt::CaseInsensitive))
                out << entry;
        }
    }
    return out;
}

QStringList groupsOf(const QMap<QString, QStringList> &table, const QString &key)
{
    // An empty key stands for every key of the table, in QMap's sorted order; any other key is
    // used alone, even one the table does not have.
    return key.isEmpty() ? table.keys() : QStringList { key };
}

} // namespace

FakeController::FakeController(QObject *parent)
    : QObject(parent)
{
    // The countries are built here and not in reset(), so the same four objects last for the
    // controller's lifetime.
    const char *names[][2] = { { "US", "United States" }, { "GB", "United Kingdom" }, { "DE", "Germany" },
        { "AU", "Australia" } };
    for (const auto &n : names)
        countries << new FakeCountry(n[0], n[1], this);
    reset();
}

void FakeController::reset()
{
    calls.clear();
    // Extraction lines go first. answerBinding() takes a line out of this list before handing it
    // to a port, so no line is in both places and none is deleted twice.
    qDeleteAll(lines);
    lines.clear();
    // Lines held by ports are in no list. They are deleted through their port before the ports
    // themselves go.
    for (QObject *entry : ports)
        delete static_cast<PortInfo *>(entry)->qLineInfo();
    qDeleteAll(ports);
    ports.clear();
    for (int p = 10000; p < 10012; ++p)
        ports << new PortInfo(p, this);
    // Two ports start bound: 10002 gets makeLine(12) and 10005 gets makeLine(15), both marked used
    // with line type "normal".
    for (int p : { 10002, 10005 }) {
        ProxyServerInfo *line = makeLine(p - 9990);
        line->setQBindPort(p);
        port(p)->setQLineInfo(line);
        port(p)->setQUsed(true);
        port(p)->setQLineType(QStringLiteral("normal"));
    }
    // Dropping the pending target means an answerBinding() after reset finds no line to move.
    m_binding = {};
    remembered.clear();
    programStatus = 0;
    autoclear = false;
    limitCountry.clear();
    portReport.clear();
    autoProxy = autoCloseProgram = autoStartApp = false;
    unboundAutoLines = 0;
    fillTodayAndStatic();
}

void FakeController::fillTodayAndStatic()
{
    // Each canned list is emptied and its objects deleted first, so calling this again rebuilds
    // the lists rather than appending to them.
    for (QList<QObject *> *list : { &todayLines, &favourites, &takenLines, &offeredLines, &balances }) {
        qDeleteAll(*list);
        list->clear();
    }
    // The batch is cleared with the lists, because its entries are IPs of today's lines.
    batch.clear();
    // Bound 5 min, 3 h, 13 h (no longer valid) and 20 h ago; the third is offline, the first a favourite.
    const int agesMinutes[] = { 5, 180, 780, 1200 };
    for (int i = 0; i < 4; ++i) {
        ProxyServerInfo *line = makeLine(20 + i);
        line->setQBindTime(int(QDateTime::currentSecsSinceEpoch() - agesMinutes[i] * 60));
        // qExpired is 1 only below 720 minutes: ages 5 and 180 give 1, ages 780 and 1200 give 0.
        line->setQExpired(agesMinutes[i] < 720 ? 1 : 0);
        line->setQOnLine(i == 2 ? "0" : "1");
        line->setQPrice(i == 0 ? "1" : "0");
        // Only the first today line points at a port, 10002, which reset() has bound.
        line->setQBindPort(i == 0 ? 10002 : 0);
        todayLines << line;
    }
    const char *remarks[] = { "shop checkout", "" };
    for (int i = 0; i < 2; ++i) {
        // Index 20 repeats the first today line's IP and place, so that row also appears among the
        // favourites; index 30 is a favourite that is not in today's list.
        ProxyServerInfo *line = makeLine(i == 0 ? 20 : 30);
        line->setQRemarks(QString::fromLatin1(remarks[i]));
        line->setQOnLine("1");
        favourites << line;
    }
    // Taken: one with 29 days left, one that ended.
    for (int i = 0; i < 2; ++i) {
        ProxyServerInfo *line = makeLine(40 + i);
        // For taken lines qBindTime is the end of the term, which staticSecondsLeft() measures.
        // Twenty-nine days plus two hours ahead gives 2,512,800 seconds; one hour past clamps to
        // 0.
        line->setQBindTime(int(QDateTime::currentSecsSinceEpoch() + (i == 0 ? 29 * 86400 + 7200 : -3600)));
        line->setQExpired(i == 0 ? 0 : 1);
        // In these rows the zip field carries the end text and the serial field the start text.
        line->setQZip(i == 0 ? "2027-01-11 10:00" : "2026-12-13 08:00");
        line->setQSn("2026-12-12 10:00");
        line->setQHideIp(i == 0 ? "1" : "0"); // taken lines keep "is_used" there
        takenLines << line;
    }
    for (int i = 0; i < 3; ++i) {
        ProxyServerInfo *line = makeLine(50 + i);
        line->setQUnit("$ 5 / month");
        line->setQPrice("5");
        offeredLines << line;
    }
    // Order matters: getAllStaticBalanceInfo() returns only the first entry and
    // getUsStaticBalanceInfo() the rest.
    const char *packages[][2] = { { "Static Global 30 days", "4" }, { "Static US 30 days", "2" } };
    for (const auto &p : packages) {
        auto *balance = new StaticBalance(this);
        balance->setQPakName(QString::fromLatin1(p[0]));
        balance->setQBalance(QString::fromLatin1(p[1]));
        balances << balance;
    }
}

void FakeController::addBatchIP(QString ip)
{
    record("addBatchIP", { ip });
    // Duplicates are skipped. The comparison uses the split list, which drops empty parts, so
    // stray commas in batch do not block a match.
    if (!getBatchIPList().contains(ip))
        batch = batch.isEmpty() ? ip : batch + ',' + ip;
}

void FakeController::removeBatchIP(QString ip)
{
    record("removeBatchIP", { ip });
    QStringList kept = getBatchIPList();
    // removeAll drops every copy; removing the last IP leaves batch as an empty string.
    kept.removeAll(ip);
    batch = kept.join(',');
}

void FakeController::selectAllIp()
{
    // Goes through addBatchIP(), so each line is logged as its own call and IPs already selected
    // are skipped.
    for (QObject *line : qAsConst(todayLines))
        addBatchIP(line->property("qIp").toString());
}

qint64 FakeController::staticSecondsLeft(QObject *line)
{
    // A term that has already ended gives 0, never a negative count.
    return std::max<qint64>(0, line->property("qBindTime").toLongLong() - QDateTime::currentSecsSinceEpoch());
}

ProxyServerInfo *FakeController::makeLine(int index)
{
    const Place &place = kPlaces[index % std::size(kPlaces)];
    auto *line = new ProxyServerInfo(this);
    const int first = kFirstOctets[index % std::size(kFirstOctets)];
    line->setQId(index);
    line->setQIp(
        QStringLiteral("%1.%2.%3.%4").arg(first).arg(10 + index).arg(20 + index * 3).arg(100 + index));
    line->setQHideIp(QStringLiteral("%1.%2.***.***").arg(first).arg(10 + index));
    // (index * 37) % 70 keeps the ping between 30 and 99.
    line->setQPing(30 + (index * 37) % 70);
    line->setQCountryCode(place.code);
    line->setQCountry(place.country);
    line->setQState(place.state);
    line->setQCity(place.city);
    line->setQZip(place.zip);
    line->setQIsp(place.isp);
    line->setQProxyIp(QStringLiteral("127.0.0.1:1080"));
    line->setQSn(QStringLiteral("sn-%1").arg(index));
    line->setQForward(QStringLiteral("fw-%1").arg(index));
    line->setQOperator(QStringLiteral("op"));
    line->setQPoolTag(QStringLiteral("pool-a"));
    // Every new line starts with qExpired 1; fillTodayAndStatic() overrides it where a row needs
    // another state.
    line->setQExpired(1);
    return line;
}

PortInfo *FakeController::port(int number) const
{
    // Linear search over the port table. It returns nullptr for a number outside the table, so
    // every caller checks the result before using it.
    for (QObject *entry : ports) {
        auto *info = static_cast<PortInfo *>(entry);
        if (info->qPort() == number)
            return info;
    }
    return nullptr;
}

void FakeController::record(const char *name, const QVariantList &args)
{
    QStringList texts;
    for (const QVariant &arg : args)
        texts << arg.toString();
    // Bools print as true or false and ints in decimal, joined with '|'; a release of port 10000
    // is logged as "freeOneProxyPort(10000)".
    calls << QStringLiteral("%1(%2)").arg(QLatin1String(name), texts.join('|'));
}

int FakeController::countCalls(const QString &prefix) const
{
    // Plain prefix match: passing the name with its opening bracket stops a shorter name from also
    // counting longer names that start with it.
    return int(
        std::count_if(calls.begin(), calls.end(), [&](const QString &c) { return c.startsWith(prefix); }));
}

QList<QObject *> FakeController::getCountryInfo(QString value)
{
    record("getCountryInfo", { value });
    QList<QObject *> out;
    for (QObject *c : countries) {
        // Case-insensitive substring of the code: an empty value returns all four countries, and
        // "u" returns both US and AU.
        if (c->property("qCode").toString().contains(value, Qt::CaseInsensitive))
            out << c;
    }
    return out;
}

QStringList FakeController::searchStateNameList(QString countryCode, QString sName)
{
    record("searchStateNameList", { countryCode, sName });
    return matching(kStates, groupsOf(kStates, countryCode), sName);
}

QStringList FakeController::searchCityNameList(QString countrycode, QString stateCode, QString cName)
{
    record("searchCityNameList", { countrycode, stateCode, cName });
    // Without a state, every state of the country is used. Example: "GB" with no state gives ENG
    // and SCT, so the cities searched are London, Leeds and Glasgow, then filtered by cName.
    const QStringList states = stateCode.isEmpty()
        ? matching(kStates, groupsOf(kStates, countrycode), QString())
        : QStringList { stateCode };
    return matching(kCities, states, cName);
}

QStringList FakeController::searchIspList(QString mCountry, QString cName)
{
    record("searchIspList", { mCountry, cName });
    return matching(kIsps, groupsOf(kIsps, mCountry), cName);
}

QStringList FakeController::searchZipList(QString mCountry, QString cName)
{
    record("searchZipList", { mCountry, cName });
    return matching(kZips, groupsOf(kZips, mCountry), cName);
}

void FakeController::getLineList(QString countryName, QString stateName, QString cityName, QString zipNum,
    QString isp, QString startIp, QString endIp, int num)
{
    // Only logged: no lines appear until the test calls answerLines().
    record("getLineList", { countryName, stateName, cityName, zipNum, isp, startIp, endIp, num });
}

void FakeController::answerLines(int count)
{
    // The whole list is replaced and the old objects deleted, so the screen has to fetch
    // getProxyServerInfo() again after the reply.
    qDeleteAll(lines);
    lines.clear();
    for (int i = 0; i < count; ++i)
        lines << makeLine(i);
    // Message type 1; the status is true only when at least one line came back.
    emit proxyClientMessage(1, count > 0,
        count > 0 ? QStringLiteral("Proxylist refreshed successfully")
                  : QStringLiteral(
                      "Proxy list is empty, please check if the search criteria you entered are correct"));
}

void FakeController::get_order_ProxyServerInfo(bool ordertype, int typeinfo)
{
    record("get_order_ProxyServerInfo", { ordertype, typeinfo });
    const char *property = nullptr;
    // Only these seven codes sort. Any other code returns after being logged and leaves the order
    // unchanged.
    switch (typeinfo) {
    case 0:
        property = "qIp";
        break;
    case 1:
        property = "qPing";
        break;
    case 2:
        property = "qCountry";
        break;
    case 3:
        property = "qCity";
        break;
    case 4:
        property = "qZip";
        break;
    case 13:
        property = "qState";
        break;
    case 16:
        property = "qIsp";
        break;
    default:
        return;
    }
    auto key = [&](QObject *line) {
        const QVariant v = line->property(property);
        // For the IP the key is the first octet as an int, so "8.…" sorts before "23.…", where
        // text order would put it after.
        return typeinfo == 0 ? QVariant(v.toString().section('.', 0, 0).toInt()) : v;
    };
    std::stable_sort(lines.begin(), lines.end(), [&](QObject *a, QObject *b) {
        const QVariant ka = key(a), kb = key(b);
        // The key type of the left element decides between comparing as ints and comparing as
        // text.
        return ka.type() == QVariant::Int ? ka.toInt() < kb.toInt() : ka.toString() < kb.toString();
    });
    // Descending order reverses the ascending result, so lines with equal keys come out in reverse
    // of their earlier order.
    if (ordertype)
        std::reverse(lines.begin(), lines.end());
}

void FakeController::setPortSession(QString ip, int port, QString server, QString sn, int openPort,
    QString area, QString forward, QString sync, QString strOperator, QString strPooltag)
{
    record(
        "setPortSession", { ip, port, server, sn, openPort, area, forward, sync, strOperator, strPooltag });
    // Kept until answerBinding(), which needs both the IP and the port of this request.
    m_binding = { ip, port };
}

void FakeController::answerBinding(bool success, const QString &message)
{
    // The line is found by IP, the only link between the request and the extracted list.
    auto it = std::find_if(lines.begin(), lines.end(),
        [&](QObject *line) { return line->property("qIp").toString() == m_binding.ip; });
    if (it != lines.end()) {
        auto *line = static_cast<ProxyServerInfo *>(*it);
        lines.erase(it);
        // On failure, or when the port is not in the table, the line is deleted; either way it
        // leaves the list.
        if (success && port(m_binding.port)) {
            line->setQBindPort(m_binding.port);
            port(m_binding.port)->setQLineInfo(line);
            port(m_binding.port)->setQUsed(true);
        } else {
            delete line;
        }
    }
    m_binding = {};
    // The reply is emitted even when no listed line had the pending IP.
    emit setPortSessionStatus(success, message);
}

void FakeController::answerRelease(bool success)
{
    // Takes the latest freeOneProxyPort call in the log. With none, value(-1) gives an empty
    // string, number 0 and port(0) null, so no port changes.
    const QString last
        = calls.filter("freeOneProxyPort(").value(calls.filter("freeOneProxyPort(").size() - 1);
    // "freeOneProxyPort(10000)" becomes "10000)" after the bracket, then "10000" after chopping,
    // then 10000.
    const int number = last.section('(', 1).chopped(1).toInt();
    if (success && port(number)) {
        port(number)->setQUsed(false);
        port(number)->setQLineType(QString());
    }
    emit freeOnePortStatus(success, success ? QString() : QStringLiteral("port not found"));
}

void FakeController::answerReleaseAll(bool success)
{
    // Only the used flag is cleared; line type and line info stay as they were.
    if (success) {
        for (QObject *entry : ports)
            static_cast<PortInfo *>(entry)->setQUsed(false);
    }
    emit freePortStatus(success, QString());
}

QString FakeController::installFolder() const
{
    // With the variable unset this yields "/bin".
    return qEnvironmentVariable("KAVOLI_BUILD_DIR") + QStringLiteral("/bin");
}
