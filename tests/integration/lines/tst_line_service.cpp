// Line extraction against the local service: the client's request form and headers, the service's
// answer turned into lines by the client, and those lines checked against the catalogue the same service
// hands out for download.
#include "client_fixture.h" // tests/integration/account

#include "controller/controller.h"
#include "model/line_list.h"
#include "model/line_request.h"
#include "model/proxy_server_info.h"
#include "model/user_info.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QtTest>

namespace {

// The served catalogue, as lookups: country code -> name, (code, state) -> cities, code -> ISPs,
// (code, postal code) -> its city.
struct ServedCatalogue
{
    // Keyed by the "code" of each country in area.json. disagreement compares a line's country
    // name against this. A code missing here reads as an empty name.
    QHash<QString, QString> countryNames;
    // The set is created on first use even when a state lists no cities. So a state key can exist
    // with an empty set, and such a state still passes the state check.
    QHash<QString, QSet<QString>> citiesOfState; // "US/Texas" -> {"Dallas", ...}
    // Keyed by the top-level keys of the ISP object. A country absent here skips the ISP check in
    // disagreement.
    QHash<QString, QSet<QString>> isps;
    // insert overwrites, so if one country/postal key appears twice, the last city read wins.
    QHash<QString, QString> postalCity; // "US/75201" -> "Dallas"
    // A list, not a set. A city name listed under two states of one country gets two entries, and
    // postalCodesNameOneCityEach checks for exactly one.
    QHash<QString, QStringList> statesOfCity; // "US/Dallas" -> {"Texas"}

    // Reads countries, their "states" and each state's "citys" array (spelled as in the data),
    // then the ISP and postal objects. Returns true only when countries, ISPs and postal codes
    // each gave at least one entry, so an empty or unparsed download fails initTestCase.
    bool load(const QJsonArray &area, const QJsonObject &isp, const QJsonObject &postal)
    {
        for (const QJsonValue &c : area) {
            const QString code = c["code"].toString();
            countryNames.insert(code, c["name"].toString());
            for (const QJsonValue &s : c["states"].toArray()) {
                // Taken by reference so the set is created in the hash and filled in place.
                QSet<QString> &cities = citiesOfState[code + '/' + s["name"].toString()];
                for (const QJsonValue &city : s["citys"].toArray()) {
                    cities.insert(city["name"].toString());
                    // Builds the reverse lookup at the same time, keyed by country and city name,
                    // e.g. "US/Dallas" gets "Texas" appended.
                    statesOfCity[code + '/' + city["name"].toString()].append(s["name"].toString());
                }
            }
        }
        for (auto it = isp.begin(); it != isp.end(); ++it) {
            for (const QJsonValue &i : it.value().toArray())
                isps[it.key()].insert(i["name"].toString());
        }
        for (auto it = postal.begin(); it != postal.end(); ++it) {
            for (const QJsonValue &p : it.value().toArray())
                postalCity.insert(it.key() + '/' + p["name"].toString(), p["city"].toString());
        }
        return !countryNames.isEmpty() && !isps.isEmpty() && !postalCity.isEmpty();
    }

    // Empty when the line agrees with the catalogue, else what disagrees.
    QString disagreement(const ProxyServerInfo &line) const
    {
        // The checks run in a fixed order (country, state, city, ISP, postal code), and only the
        // first disagreement is returned.
        const QString code = line.qCountryCode();
        // The empty check matters. A code the catalogue lacks yields an empty name, which would
        // otherwise equal an empty country on the line.
        if (countryNames.value(code) != line.qCountry() || line.qCountry().isEmpty())
            return "country " + code + " " + line.qCountry();
        const QString stateKey = code + '/' + line.qState();
        // A line with an empty state is looked up as "US/" and fails unless the catalogue has a
        // state with an empty name.
        if (!citiesOfState.contains(stateKey))
            return "state " + stateKey;
        // An empty city passes. A named one must be listed under the line's own state, not merely
        // somewhere in the country.
        if (!line.qCity().isEmpty() && !citiesOfState.value(stateKey).contains(line.qCity()))
            return "city " + line.qCity() + " not in " + stateKey;
        // Countries the ISP file does not name pass this check whatever their ISP.
        if (isps.contains(code) && !isps.value(code).contains(line.qIsp()))
            return "isp " + line.qIsp();
        // A postal code must map to exactly the line's city. An unknown code maps to an empty
        // string and fails unless the line's city is empty too.
        if (!line.qZip().isEmpty() && postalCity.value(code + '/' + line.qZip()) != line.qCity())
            return "postal " + line.qZip() + " is not in " + line.qCity();
        return {};
    }
};

} // namespace

// Holds one signed-in client and the catalogue loaded once in initTestCase. Line requests are
// built with the client's own form and header helpers, so the checks cover the request as the
// client makes it.
class TestLineService : public QObject
{
    Q_OBJECT
    ClientFixture m_client;
    // Filled once by initTestCase and only read afterwards.
    ServedCatalogue m_catalogue;
    // A manager of the test's own, used for the catalogue downloads and the line requests alike.
    QNetworkAccessManager m_nam;

    QByteArray get(const QString &path);
    QJsonObject extract(const LineCriteria &criteria);

private slots:
    void initTestCase();
    void postalCodesNameOneCityEach();
    void linesAgreeWithTheCatalogue_data();
    void linesAgreeWithTheCatalogue();
    void scrambledAccountReachesTheService();
    void refreshModeGrowsTheList();
};

QByteArray TestLineService::get(const QString &path)
{
    // Blocks on a local event loop until the reply finishes or 20 seconds pass. On a timeout it
    // returns whatever had been read, and a short body then fails the catalogue load.
    QNetworkReply *reply = m_nam.get(QNetworkRequest(QUrl(m_client.service.baseUrl() + path)));
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    const QByteArray body = reply->readAll();
    // deleteLater, because after a timeout the reply may still be running. It is freed once
    // control returns to an event loop.
    reply->deleteLater();
    return body;
}

// The request as the client sends it: its headers and its form, scrambled parts included.
QJsonObject TestLineService::extract(const LineCriteria &criteria)
{
    // Sends the signed-in account's name and password, so initTestCase must have signed in first.
    const UserInfo *user = UserInfo::instance();
    auto *body = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    // lineRequest::form decides which fields are scrambled. Each field goes through the same
    // Controller helper the client uses for it.
    for (const FormValue &part : lineRequest::form(criteria, user->getUserName(), user->getPwd())) {
        if (part.scrambled)
            Controller::addScrambledFormField(body, part.name, part.value);
        else
            Controller::addFormField(body, part.name, part.value);
    }
    QNetworkRequest request(QUrl(m_client.controller->apiBaseUrl() + lineRequest::kPath));
    // The controller's own header set is applied, so the session and other headers match a real
    // client request.
    m_client.controller->setRequestHeaders(request);
    QNetworkReply *reply = m_nam.post(request, body);
    // Parenting the multipart body to the reply frees both together when the reply is deleted.
    body->setParent(reply);
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    // A failed or timed-out reply parses to an empty object. Its "code" then reads as the -1
    // default in the callers, failing their comparison with 0.
    const QJsonObject envelope = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    return envelope;
}

void TestLineService::initTestCase()
{
    // Order matters: the service must run before sign-in, and sign-in must leave a password
    // because extract sends it.
    QVERIFY2(m_client.setUp(), qPrintable(m_client.service.errorString()));
    QVERIFY(m_client.signIn());
    QVERIFY(!UserInfo::instance()->getPwd().isEmpty());
    // All three catalogue files come from the same service that hands out the lines.
    QVERIFY(m_catalogue.load(QJsonDocument::fromJson(get("/files/json/area.json")).array(),
        QJsonDocument::fromJson(get("/files/json/isp.json")).object(),
        QJsonDocument::fromJson(get("/files/json/postal.json")).object()));
}

// A postal code is matched to its line by city name, so that name must be one city of the catalogue.
void TestLineService::postalCodesNameOneCityEach()
{
    // For a key such as "US/75201" mapping to "Dallas", "US/Dallas" is looked up in statesOfCity.
    // Exactly one state must list the city: zero means the city is missing, two means the name is
    // ambiguous.
    for (auto it = m_catalogue.postalCity.cbegin(); it != m_catalogue.postalCity.cend(); ++it) {
        const QString country = it.key().section('/', 0, 0);
        const QStringList states = m_catalogue.statesOfCity.value(country + '/' + it.value());
        QVERIFY2(states.size() == 1, qPrintable(it.key() + " " + it.value() + ": " + states.join(',')));
    }
}

void TestLineService::linesAgreeWithTheCatalogue_data()
{
    // criteria: country state city zip isp startIp endIp; then what every line must show ("" = anything)
    QTest::addColumn<QStringList>("criteria");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("city");
    QTest::addColumn<QString>("isp");
    QTest::addColumn<QString>("postal");

    // Several values are "all " with a trailing space and are sent as written. The closing
    // postal-code check in the test simplifies them, so they still count as no city chosen.
    QTest::newRow("any country") << QStringList { "all", "all", "all ", "all ", "all ", "", "" } << ""
                                 << ""
                                 << ""
                                 << ""
                                 << "";
    QTest::newRow("a country") << QStringList { "US", "all", "all ", "all ", "all ", "", "" } << "US"
                               << ""
                               << ""
                               << ""
                               << "";
    // The state is sent lower-case and without its space ("newyork"), while every line must show
    // the catalogue's spelling "New York".
    QTest::newRow("a state, the rest sent as all")
        << QStringList { "US", "newyork", "all", "all", "all", "", "" } << "US"
        << "New York"
        << ""
        << ""
        << "";
    QTest::newRow("a city") << QStringList { "US", "texas", "dallas", "all ", "all ", "", "" } << "US"
                            << "Texas"
                            << "Dallas"
                            << ""
                            << "";
    // Two states have a Manhattan; either is the catalogue's.
    QTest::newRow("a city by code without its state")
        << QStringList { "US", "", "manhattan", "", "", "", "" } << "US"
        << ""
        << "Manhattan"
        << ""
        << "";
    // State and city are left as "all", yet every line must report Berlin as both state and city,
    // together with the requested zip.
    QTest::newRow("a postal code") << QStringList { "DE", "all", "all ", "10115", "all ", "", "" } << "DE"
                                   << "Berlin"
                                   << "Berlin"
                                   << ""
                                   << "10115";
    QTest::newRow("an ISP") << QStringList { "GB", "", "", "", "Virgin Media", "", "" } << "GB"
                            << ""
                            << ""
                            << "Virgin Media"
                            << "";
    // No country is sent, so only the ISP can lead to German lines.
    QTest::newRow("an ISP without country") << QStringList { "", "", "", "", "NetCologne", "", "" } << "DE"
                                            << ""
                                            << ""
                                            << "NetCologne"
                                            << "";
    // Both ends of the range are inclusive in the test's check, and the addresses are compared as
    // IPv4 numbers.
    QTest::newRow("an address range")
        << QStringList { "FR", "", "", "", "", "203.0.113.10", "203.0.113.30" } << "FR"
        << ""
        << ""
        << ""
        << "";
}

void TestLineService::linesAgreeWithTheCatalogue()
{
    QFETCH(QStringList, criteria);
    QFETCH(QString, code);
    QFETCH(QString, state);
    QFETCH(QString, city);
    QFETCH(QString, isp);
    QFETCH(QString, postal);
    // Criteria are copied from the row by position, so the order of the QStringList in the data
    // table must match these assignments.
    LineCriteria c;
    c.countryName = criteria.at(0);
    c.stateName = criteria.at(1);
    c.cityName = criteria.at(2);
    c.zipNum = criteria.at(3);
    c.isp = criteria.at(4);
    c.startIp = criteria.at(5);
    c.endIp = criteria.at(6);
    // Eight lines are asked for, and the list must end up holding exactly eight.
    c.num = 8;
    const QJsonObject envelope = extract(c);
    QCOMPARE(envelope.value("code").toInt(-1), 0);

    QObject owner;
    // A fresh list per row, parented to a stack QObject, so nothing carries over between rows. It
    // gets the same Controller::getRandomString function the client uses.
    LineList list(&owner, Controller::getRandomString);
    LineContext context;
    context.account = UserInfo::instance()->getUserName();
    // Default modes: the reply must replace the list (Refreshed) rather than add to it.
    const LineOutcome outcome = list.applyReply(envelope, LineModes(), context);
    QCOMPARE(outcome.kind, LineOutcome::Kind::Refreshed);
    QCOMPARE(list.size(), c.num);
    int withPostal = 0;
    for (QObject *o : list.lines()) {
        const auto &line = *static_cast<ProxyServerInfo *>(o);
        const QString problem = m_catalogue.disagreement(line);
        QVERIFY2(problem.isEmpty(), qPrintable(line.qIp() + ": " + problem));
        // QHostAddress parses both IPv4 and IPv6 text. A null address means the line's IP text did
        // not parse.
        QVERIFY2(!QHostAddress(line.qIp()).isNull(), qPrintable(line.qIp()));
        QVERIFY(!line.qIsp().isEmpty());
        withPostal += line.qZip().isEmpty() ? 0 : 1;
        if (!code.isEmpty())
            QCOMPARE(line.qCountryCode(), code);
        if (!state.isEmpty())
            QCOMPARE(line.qState(), state);
        if (!city.isEmpty())
            QCOMPARE(line.qCity(), city);
        if (!isp.isEmpty())
            QCOMPARE(line.qIsp(), isp);
        if (!postal.isEmpty())
            QCOMPARE(line.qZip(), postal);
        if (!c.startIp.isEmpty()) {
            const quint32 ip = QHostAddress(line.qIp()).toIPv4Address();
            QVERIFY(
                ip >= QHostAddress(c.startIp).toIPv4Address() && ip <= QHostAddress(c.endIp).toIPv4Address());
        }
    }
    // Without a city of its own choosing, the service picks cities it has postal codes for.
    if (c.cityName.simplified().isEmpty() || c.cityName.simplified() == "all")
        QCOMPARE(withPostal, c.num);
}

void TestLineService::scrambledAccountReachesTheService()
{
    // Only country and city are set. num and the rest keep LineCriteria's defaults.
    LineCriteria c;
    c.countryName = "JP";
    c.cityName = "all ";
    QCOMPARE(extract(c).value("code").toInt(-1), 0);
    // The service's record of the last request on this path: "fields" as received on the wire, and
    // "fields_plain", which must hold the account in clear.
    const QJsonObject seen = m_client.service.last(lineRequest::kPath);
    const QJsonObject fields = seen.value("fields").toObject();
    // num was left at its default, which the form sends as "60". The city "all " is sent as an
    // empty value.
    QCOMPARE(fields.value("num").toString(), QStringLiteral("60"));
    QCOMPARE(fields.value("city").toString(), QString());
    // The account name on the wire differs from the clear one, so the user field was scrambled
    // before sending.
    QVERIFY(fields.value("user").toString() != UserInfo::instance()->getUserName());
    const QJsonObject plain = seen.value("fields_plain").toObject();
    QCOMPARE(plain.value("user").toString(), UserInfo::instance()->getUserName());
    QCOMPARE(plain.value("pwd").toString(), UserInfo::instance()->getPwd());
}

void TestLineService::refreshModeGrowsTheList()
{
    // The first reply must refresh the list to 5 lines. A second reply in refresh mode then adds
    // second.added lines on top of the first five instead of replacing them.
    LineCriteria c;
    c.countryName = "NL";
    c.num = 5;
    QObject owner;
    LineList list(&owner, Controller::getRandomString);
    LineContext context;
    context.account = UserInfo::instance()->getUserName();
    QCOMPARE(list.applyReply(extract(c), LineModes(), context).kind, LineOutcome::Kind::Refreshed);
    LineModes refresh;
    refresh.proxyRefresh = true;
    const LineOutcome second = list.applyReply(extract(c), refresh, context);
    QCOMPARE(list.size(), 5 + second.added);
    // Every address must be distinct, so lines added by the refresh never duplicate one already
    // held.
    QSet<QString> addresses;
    for (QObject *o : list.lines())
        addresses.insert(static_cast<ProxyServerInfo *>(o)->qIp());
    QCOMPARE(addresses.size(), list.size());
    // A copy sorted by city must keep every line, with none dropped or merged.
    QCOMPARE(list.sortedCopy(LineKey::City).size(), list.size());
}

QTEST_MAIN(TestLineService)
#include "tst_line_service.moc"
