/*
 * Builds the service's in-memory world from a JSON seed file and catalogue files under the data
 * directory: accounts, sessions, verification codes, a static line pool and generated residential
 * lines. load() reads the seed and catalogue, then calls reset(), which rebuilds accounts and the
 * static pool from the seed. Both rebuild steps place lines through makeLines(), so the catalogue
 * and postal index must be ready before reset runs. Line generation has three stages:
 * lineCountries() picks countries, linePlaces() picks places inside each one, and makeLine() fills
 * a line for a drawn address. Every line handed out is remembered by address and serial.
 */
#include "devservice/state.h"

#include "devservice/util.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRandomGenerator>

#include <algorithm>

namespace devservice {

namespace {

// Countries used when a query names none; any code missing from the catalogue is skipped in
// lineCountries().
const char *const kDefaultCountries[] = { "US", "GB", "DE", "FR", "CA", "JP", "AU", "NL", "BR", "IN" };
// Catalogue files whose content hash goes into the served file name, e.g. "area" becomes
// "area_<md5 hex>.json".
const char *const kJsonKinds[] = { "area", "isp", "postal", "time_zone" };
// Upper bound on lines per makeLines() call; query.num is clamped into 1..200.
constexpr int kMaxLines = 200;
// When this many lines are remembered, remember() drops every remembered line and serial at once
// rather than evicting single entries.
constexpr int kMaxRemembered = 20000;

// Yields a null document when the file cannot be opened or does not parse, so isObject() is false
// and object() is empty for callers.
QJsonDocument readDocument(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll());
}

// Uniform random element; callers check that the list is not empty before calling.
template<typename T> const T &pick(const QList<T> &list)
{
    return list.at(QRandomGenerator::global()->bounded(list.size()));
}

// Addresses from the documentation ranges unless the caller asked for a range of its own.
QString randomIp(const LineQuery &q)
{
    auto *rng = QRandomGenerator::global();
    quint32 start = 0, end = 0;
    // The caller's range is used only when both ends parse as dotted IPv4 and start <= end;
    // otherwise the fixed blocks below are used.
    if (parseIpv4(q.startIp, &start) && parseIpv4(q.endIp, &end) && start <= end) {
        const quint64 span = quint64(end) - start + 1;
        return ipv4Text(quint32(start + rng->generate64() % span));
    }
    static const char *const blocks[] = { "203.0.113.", "192.0.2." };
    // The last octet is 1..254, so no address ends in .0 or .255.
    return QString::fromLatin1(blocks[rng->bounded(2)]) + QString::number(1 + rng->bounded(254));
}

} // namespace

// Requires the seed to be a JSON object and the catalogue to list at least one country. On either
// failure it writes *error and returns false before reset(), so error must not be null.
bool State::load(const QString &seedPath, const QString &dataDir, QString *error)
{
    m_seedPath = seedPath;
    m_dataDir = dataDir;
    const QJsonDocument seed = readDocument(seedPath);
    if (!seed.isObject()) {
        *error = QStringLiteral("cannot read seed file %1").arg(seedPath);
        return false;
    }
    m_seed = seed.object();
    // Must precede reset(): the static pool and the seeded account lines are placed against the
    // catalogue and the postal index.
    loadCatalogue();
    if (m_catalogue.countries().isEmpty()) {
        *error = QStringLiteral("cannot read %1").arg(jsonFile("area.json"));
        return false;
    }
    reset();
    return true;
}

void State::reset()
{
    m_accounts.clear();
    m_sessions.clear();
    m_codes.clear();
    m_lines.clear();
    m_sns.clear();
    // Counters restart so account uids and static ids are numbered afresh after each reset.
    m_lastUid = 0;
    m_lastStaticId = 0;
    loadStaticPool();
    loadAccounts();
}

void State::loadCatalogue()
{
    // A missing isp or postal file yields an empty object; lines then carry empty ISP and postal
    // fields instead of failing the load.
    m_catalogue.load(jsonFile("area.json"));
    m_isp = readDocument(jsonFile("isp.json")).object();
    m_postal = readDocument(jsonFile("postal.json")).object();
    // Runs after both m_postal and m_catalogue are filled, because it matches postal entries to
    // catalogue cities.
    indexPostalCodes();
    for (const char *kind : kJsonKinds) {
        QFile f(jsonFile(QString::fromLatin1(kind) + ".json"));
        // A file that cannot be opened gets no entry, so fileNameWithMd5() returns an empty string
        // for that kind.
        if (f.open(QIODevice::ReadOnly)) {
            const QByteArray md5 = QCryptographicHash::hash(f.readAll(), QCryptographicHash::Md5).toHex();
            m_md5Names.insert(kind, QStringLiteral("%1_%2.json").arg(kind, QString::fromLatin1(md5)));
        }
    }
}

void State::loadStaticPool()
{
    m_staticPool.clear();
    // Each seed static line takes its state from a freshly placed line in its country and city.
    // Server and forward are copied from the current upstream, so a later setUpstream() reaches
    // the pool only after the next reset().
    for (const QJsonValue &v : m_seed.value("static_lines").toArray()) {
        QJsonObject line = v.toObject();
        // placeLine() goes through makeLines(), which also remembers a generated line; when
        // nothing matches, the state is empty.
        const QJsonObject placed = placeLine(line["code"].toString(), QString(), line["city"].toString());
        line.insert("state", placed.value("state").toString());
        line.insert("server", m_upstream);
        line.insert("forward", m_upstream);
        line.insert("unit", m_seed.value("static_unit").toString());
        m_staticPool.append(line);
    }
}

void State::loadAccounts()
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (const QJsonValue &v : m_seed.value("accounts").toArray()) {
        const QJsonObject o = v.toObject();
        // createAccount() assigns a random proxy password and the next uid; the seed overrides
        // either one only when it has the key, through the toString/toInt defaults.
        Account *a = createAccount(o["email"].toString(), o["password"].toString().toUtf8());
        a->proxyPwd = o["proxy_pwd"].toString(a->proxyPwd);
        a->uid = o["uid"].toInt(a->uid);
        // Keeps the counter at the largest uid seen, so an account created later with seed uid 500
        // present gets at least 501.
        m_lastUid = qMax(m_lastUid, a->uid);
        a->level = o["level"].toInt();
        a->totalMoney = o["total_money"].toString();
        a->balance = o["balance"].toDouble();
        a->areas = o["areas"].toString();
        a->rightPopupCycle = o["right_popup_cycle"].toInt(10);
        a->staticQuota = o["static_quota"].toObject();
        a->staticPackages = o["static_packages"].toObject();
        // bind_time is now minus bind_age seconds, e.g. bind_age 3600 means bound an hour ago.
        // Entries whose place produces no line are dropped.
        for (const QJsonValue &t : o["today"].toArray()) {
            QJsonObject line = placeLine(t["code"].toString(), t["state"].toString(), t["city"].toString());
            if (line.isEmpty())
                continue;
            line.insert("bind_time", now - t["bind_age"].toInt());
            a->today.append(line);
        }
        for (const QJsonValue &f : o["favorites"].toArray()) {
            QJsonObject line = placeLine(f["code"].toString(), f["state"].toString(), f["city"].toString());
            if (line.isEmpty())
                continue;
            line.insert("remark", f["remark"].toString());
            a->favorites.append(line);
        }
    }
}

// The key is trimmed and lower-cased, as createAccount() stores it. The pointer into the std::map
// stays valid until reset() clears the map.
Account *State::account(const QString &email)
{
    auto it = m_accounts.find(email.trimmed().toLower());
    return it == m_accounts.end() ? nullptr : &it->second;
}

// Storing through operator[] replaces any account with the same lower-cased, trimmed e-mail,
// including all of its lines and messages.
Account *State::createAccount(const QString &email, const QByteArray &password)
{
    Account a;
    a.email = email.trimmed();
    a.password = hashPassword(password);
    a.proxyPwd = QString::fromLatin1(randomHex(8)); // the proxy credential is not the sign-in password
    a.uid = ++m_lastUid;
    a.totalMoney = QStringLiteral("0.00");
    a.staticQuota = QJsonObject { { "all_ip", 0 }, { "us_ip", 0 } };
    a.staticPackages = QJsonObject { { "all", QJsonArray() }, { "us", QJsonArray() } };
    // Each new account gets its own copy of the seed's messages.
    for (const QJsonValue &m : m_seed.value("messages").toArray())
        a.messages.append(m.toObject());
    Account &stored = m_accounts[a.email.toLower()] = a;
    return &stored;
}

QString State::openSession(const Account &account)
{
    // Sessions store the lower-case e-mail rather than a pointer, and reset() clears them all.
    const QString token = QString::fromLatin1(randomHex(24));
    m_sessions.insert(token, account.email.toLower());
    return token;
}

Account *State::sessionAccount(const QString &token)
{
    // An empty or unknown token gives null; so does a token whose account no longer exists,
    // through account().
    if (token.isEmpty() || !m_sessions.contains(token))
        return nullptr;
    return account(m_sessions.value(token));
}

void State::closeSession(const QString &token)
{
    m_sessions.remove(token);
}

QString State::issueCode(const QString &email)
{
    // A six-digit code in 100000..999999. A new code replaces the earlier one for the same
    // lower-cased address, which is also the key used by codeFor and dropCode.
    const QString code = QString::number(100000 + QRandomGenerator::global()->bounded(900000));
    m_codes.insert(email.toLower(), code);
    return code;
}

QString State::countryName(const QString &code) const
{
    return m_catalogue.countryName(code);
}

QString State::jsonFile(const QString &name) const
{
    // e.g. "area.json" gives "<dataDir>/files/json/area.json".
    return m_dataDir + QStringLiteral("/files/json/") + name;
}

// Generates and remembers one line for the country code, state and city, or returns an empty
// object when nothing matches.
QJsonObject State::placeLine(const QString &code, const QString &state, const QString &city)
{
    LineQuery q;
    q.country = code;
    q.state = state;
    q.city = city;
    q.num = 1;
    const QJsonArray lines = makeLines(q);
    return lines.isEmpty() ? QJsonObject() : lines.first().toObject();
}

QString State::placeKey(const CountryPlace &country, const StatePlace *state, const CityPlace *city)
{
    // e.g. "US/CA/" for a state without a city, or "US//" for a country-level place.
    return country.code + QLatin1Char('/') + (state ? state->code : QString()) + QLatin1Char('/')
        + (city ? city->code : QString());
}

// Each curated postal code belongs to the first catalogue city of its country with the same folded name,
// so a line carries a code of its own city.
void State::indexPostalCodes()
{
    m_postalsByPlace.clear();
    for (auto it = m_postal.constBegin(); it != m_postal.constEnd(); ++it) {
        const CountryPlace *country = m_catalogue.country(it.key());
        if (!country)
            continue;
        // Each entry goes to the first matching city in catalogue order, and the placed flag
        // ignores later matches. An entry that matches no city is dropped.
        for (const QJsonValue &entry : it.value().toArray()) {
            const QString folded = Catalogue::fold(entry["city"].toString());
            const QString lower = entry["city"].toString().toLower();
            bool placed = false;
            for (const StatePlace &s : country->states) {
                for (const CityPlace &c : s.cities) {
                    if (!placed && c.matches(lower, folded)) {
                        m_postalsByPlace[placeKey(*country, &s, &c)].append(entry["name"].toString());
                        placed = true;
                    }
                }
            }
        }
    }
}

QStringList State::ispNames(const QString &countryCode) const
{
    QStringList out;
    // Empty when the country has no ISP entry.
    for (const QJsonValue &i : m_isp.value(countryCode).toArray())
        out << i["name"].toString();
    return out;
}

namespace {

// The catalogue's own spelling of a wanted name, or empty when the list lacks it.
QString catalogueSpelling(const QStringList &names, const QString &wanted)
{
    // Case-insensitive match that returns the catalogue's own spelling, e.g. wanted "x" finds "X".
    for (const QString &name : names) {
        if (name.compare(wanted, Qt::CaseInsensitive) == 0)
            return name;
    }
    return {};
}

} // namespace

QList<const CountryPlace *> State::lineCountries(const LineQuery &query) const
{
    const QString wanted = query.country.trimmed().toLower();
    QList<const CountryPlace *> out;
    if (!wanted.isEmpty()) {
        for (const CountryPlace &c : m_catalogue.countries()) {
            // The trimmed, lower-cased text is passed as both the plain and the folded form.
            if (c.matches(wanted, wanted))
                out << &c;
        }
    } else {
        for (const char *code : kDefaultCountries) {
            if (const CountryPlace *c = m_catalogue.country(QLatin1String(code)))
                out << c;
        }
    }
    // An ISP criterion leaves only the countries that have that ISP.
    if (!query.isp.trimmed().isEmpty()) {
        // Uses remove_if and erase to keep only the countries whose ISP list contains the wanted
        // name, ignoring case.
        out.erase(std::remove_if(out.begin(), out.end(),
                      [&](const CountryPlace *c) {
                          return catalogueSpelling(ispNames(c->code), query.isp.trimmed()).isEmpty();
                      }),
            out.end());
    }
    return out;
}

QList<State::LinePlace> State::linePlaces(const CountryPlace &country, const LineQuery &query) const
{
    const QString state = query.state.trimmed().toLower(), city = query.city.trimmed().toLower();
    const QString stateFolded = Catalogue::fold(state), cityFolded = Catalogue::fold(city);
    const QString postal = query.postal.trimmed();
    QList<LinePlace> places;
    for (const StatePlace &s : country.states) {
        // A state criterion skips states that do not match. A city criterion filters cities within
        // every remaining state.
        if (!state.isEmpty() && !s.matches(state, stateFolded))
            continue;
        for (const CityPlace &c : s.cities) {
            if (!city.isEmpty() && !c.matches(city, cityFolded))
                continue;
            const QStringList postals = m_postalsByPlace.value(placeKey(country, &s, &c));
            // With a postal criterion, only cities whose indexed postal codes contain it are kept.
            if (!postal.isEmpty() && catalogueSpelling(postals, postal).isEmpty())
                continue;
            places.append({ &s, &c, postals });
        }
        // A state with no cities is a place of its own, but only when neither a city nor a postal
        // code was asked for.
        if (city.isEmpty() && postal.isEmpty() && s.cities.isEmpty())
            places.append({ &s, nullptr, {} });
    }
    // A country without states gives one country-level place, and only when the query has no
    // state, city or postal criterion.
    if (places.isEmpty() && state.isEmpty() && city.isEmpty() && postal.isEmpty() && country.states.isEmpty())
        places.append({ nullptr, nullptr, {} });
    // Without a city or postal criterion, prefer the places the catalogue has postal codes for.
    if (city.isEmpty() && postal.isEmpty()) {
        QList<LinePlace> withPostal;
        for (const LinePlace &p : qAsConst(places)) {
            if (!p.postals.isEmpty())
                withPostal.append(p);
        }
        if (!withPostal.isEmpty())
            return withPostal;
    }
    return places;
}

QJsonArray State::makeLines(const LineQuery &query)
{
    QList<QPair<const CountryPlace *, QList<LinePlace>>> candidates;
    for (const CountryPlace *c : lineCountries(query)) {
        const QList<LinePlace> places = linePlaces(*c, query);
        if (!places.isEmpty())
            candidates.append({ c, places });
    }
    QJsonArray out;
    QSet<QString> ips;
    const int num = qBound(1, query.num, kMaxLines);
    // Duplicate addresses use up attempts, so at most num * 4 draws are made and fewer than num
    // lines can come back. For example, a two-address custom range with num 5 yields at most 2
    // lines.
    for (int attempt = 0; out.size() < num && attempt < num * 4 && !candidates.isEmpty(); ++attempt) {
        // Countries take turns round robin by attempt number, skipped attempts included.
        const auto &candidate = candidates.at(attempt % candidates.size());
        const QString ip = randomIp(query);
        if (ips.contains(ip))
            continue;
        ips.insert(ip);
        // Within a country the place is random, so places with many cities and places with none
        // are equally likely.
        const QJsonObject line = makeLine(*candidate.first, pick(candidate.second), query, ip);
        remember(line);
        out.append(line);
    }
    return out;
}

QJsonObject State::makeLine(
    const CountryPlace &country, const LinePlace &place, const LineQuery &query, const QString &ip)
{
    const QString wantedPostal = query.postal.trimmed(), wantedIsp = query.isp.trimmed();
    // A wanted postal code is always in place.postals, because linePlaces() filtered on it.
    // Otherwise a random code is used, or empty when the city has none.
    const QString postal = !wantedPostal.isEmpty() ? catalogueSpelling(place.postals, wantedPostal)
        : place.postals.isEmpty()                  ? QString()
                                                   : pick(place.postals);
    const QStringList isps = ispNames(country.code);
    // A wanted ISP exists for this country, because lineCountries() filtered on it. Otherwise a
    // random ISP is used, or empty.
    const QString isp = !wantedIsp.isEmpty() ? catalogueSpelling(isps, wantedIsp)
        : isps.isEmpty()                     ? QString()
                                             : pick(isps);
    // bounded(low, high) excludes high, so serials run from SN10000000 to SN99999998.
    const QString sn = QStringLiteral("SN%1").arg(QRandomGenerator::global()->bounded(10000000, 99999999));
    return QJsonObject { { "server", m_upstream }, { "forward", m_upstream }, { "country", country.name },
        { "code", country.code }, { "state", place.state ? place.state->name : QString() },
        { "city", place.city ? place.city->name : QString() }, { "postal", postal }, { "isp", isp },
        { "sn", sn }, { "ip", ip }, { "unit", m_seed.value("line_unit").toString() },
        { "operator", isp.isEmpty() ? QStringLiteral("res") : Catalogue::fold(isp) },
        { "pool_tag", QStringLiteral("residential") } };
}

void State::remember(const QJsonObject &line)
{
    if (m_lines.size() >= kMaxRemembered) {
        m_lines.clear();
        m_sns.clear();
    }
    // Keyed by address: a later line with the same address replaces the earlier one in lineByIp().
    m_lines.insert(line["ip"].toString(), line);
    m_sns.insert(line["sn"].toString());
}

} // namespace devservice
