// Builds the shipped reference catalogue (config/*.json, scrambled) and the local service's data
// (devservice/data: plain downloads and seed.json) from Debian's iso-codes, tzdata and geonames data.
#include "devservice/scramble.h"

#include <geonames/geonames.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTextStream>
#include <QTimeZone>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kCitiesPerState = 25;

// One geonames city. The population drives the sort in loadCities and the choice of a country's
// largest city in timeZones. The timeZone holds whatever IANA name geonames gives, which may be an
// old link name.
struct City
{
    QString name;
    quint32 population = 0;
    QString timeZone;
};

// The name comes from geonames, or from iso-codes for subdivisions without a large city. The
// isoCode stays empty when no iso-codes subdivision has the same slug.
struct State
{
    QString name;
    QString isoCode;
    QList<City> cities;
};

// The code is the alpha-2 code used to join iso-codes, geonames, zone1970.tab and the TSV tables.
struct Country
{
    QString code;
    QString name;
    QList<State> states;
};

// NFKD splits accented letters into a base letter plus a combining mark, and only ASCII letters
// and digits are kept. So "São Paulo" becomes "saopaulo". A name with no ASCII letters or digits
// yields an empty slug, which callers treat as unusable. Different names can share a slug.
QString slug(const QString &name)
{
    QString out;
    for (const QChar c : name.normalized(QString::NormalizationForm_KD).toLower()) {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            out += c;
    }
    return out;
}

// Unreadable files end the program. Malformed JSON yields a null document, so lookups on it give
// empty arrays rather than an error.
QJsonDocument readJson(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        std::exit(1);
    }
    return QJsonDocument::fromJson(f.readAll());
}

// Splits each line on tabs without checking the column count. Callers must skip short rows.
QList<QStringList> readTable(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        std::exit(1);
    }
    QList<QStringList> rows;
    QTextStream in(&f);
    in.setCodec("UTF-8");
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (!line.isEmpty() && !line.startsWith('#'))
            rows << line.split('\t');
    }
    return rows;
}

// QSaveFile writes to a temporary file and renames it only on commit. An interrupted or short
// write therefore leaves any previous file untouched before the program exits.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
    std::printf("%-60s %8lld bytes\n", qPrintable(path), static_cast<long long>(bytes.size()));
}

// Countries in ISO order; top-level subdivisions keyed by their folded name for matching geonames states.
QList<Country> loadCountries(QHash<QString, QHash<QString, QString>> *isoStates)
{
    QList<Country> countries;
    // Each entry contributes its alpha-2 code and its common_name when present, else its official
    // name.
    const QJsonArray list = readJson("/usr/share/iso-codes/json/iso_3166-1.json")["3166-1"].toArray();
    for (const QJsonValue &v : list) {
        const QJsonObject o = v.toObject();
        const QString name = o.value("common_name").toString(o.value("name").toString());
        countries.append({ o.value("alpha_2").toString(), name, {} });
    }
    const QJsonArray subs = readJson("/usr/share/iso-codes/json/iso_3166-2.json")["3166-2"].toArray();
    for (const QJsonValue &v : subs) {
        const QJsonObject o = v.toObject();
        // Entries with a parent are lower-level subdivisions. Only top-level ones are kept.
        if (o.contains("parent"))
            continue;
        // For a code such as "US-CA", left(2) gives the country. The value packs "code\tname" so
        // attachStates can split out either part.
        const QString code = o.value("code").toString();
        (*isoStates)[code.left(2)].insert(
            slug(o.value("name").toString()), code + '\t' + o.value("name").toString());
    }
    return countries;
}

// Cities of the geonames data set grouped by country and state, most populous first.
QHash<QString, QMap<QString, QList<City>>> loadCities()
{
    QHash<QString, QMap<QString, QList<City>>> byCountry;
    const int n = geonames_get_n_cities();
    for (int i = 0; i < n; ++i) {
        GeonamesCity *c = geonames_get_city(i);
        const QString state = QString::fromUtf8(geonames_city_get_state(c));
        City city { QString::fromUtf8(geonames_city_get_name(c)), geonames_city_get_population(c),
            QString::fromUtf8(geonames_city_get_timezone(c)) };
        // Cities without a state, or whose name slugs to nothing, are dropped because they could
        // not be placed or coded.
        if (!state.isEmpty() && !slug(city.name).isEmpty())
            byCountry[QString::fromUtf8(geonames_city_get_country_code(c))][state].append(city);
        // The strings were copied into QStrings above, so freeing the geonames city here is
        // required to avoid a leak per city.
        geonames_city_free(c);
    }
    // Sorts descending by population so the later mid(0, kCitiesPerState) keeps the largest
    // cities.
    for (auto &states : byCountry) {
        for (auto &cities : states)
            std::sort(cities.begin(), cities.end(),
                [](const City &a, const City &b) { return a.population > b.population; });
    }
    return byCountry;
}

// Replaces *countries with the ISO list. Geonames countries missing from that list are ignored.
void attachStates(QList<Country> *countries)
{
    QHash<QString, QHash<QString, QString>> isoStates;
    const QList<Country> base = loadCountries(&isoStates);
    *countries = base;
    const auto cities = loadCities();
    for (Country &country : *countries) {
        QHash<QString, QString> iso = isoStates.value(country.code);
        const auto states = cities.value(country.code);
        for (auto it = states.cbegin(); it != states.cend(); ++it) {
            // Geonames and iso-codes names are matched by slug, so spelling differences in accents
            // and case still pair up.
            const QString key = slug(it.key());
            if (key.isEmpty())
                continue;
            // take() removes the matched subdivision so it is not added again below. With no match
            // it returns an empty string, leaving isoCode empty.
            State s { it.key(), iso.take(key).section('\t', 0, 0), it.value().mid(0, kCitiesPerState) };
            country.states.append(s);
        }
        for (const QString &rest : iso) // subdivisions without any large city
            country.states.append({ rest.section('\t', 1), rest.section('\t', 0, 0), {} });
        // Sorting by slug gives an order that ignores accents and case.
        std::sort(country.states.begin(), country.states.end(),
            [](const State &a, const State &b) { return slug(a.name) < slug(b.name); });
    }
}

QJsonArray areaArray(const QList<Country> &countries)
{
    QJsonArray out;
    for (const Country &c : countries) {
        QJsonArray states;
        for (const State &s : c.states) {
            QJsonArray cities;
            QSet<QString> seen;
            for (const City &city : s.cities) {
                // Cities are keyed by slug within a state. Duplicates keep the first, most
                // populous, entry.
                const QString code = slug(city.name);
                if (seen.contains(code))
                    continue;
                seen.insert(code);
                cities.append(QJsonObject { { "code", code }, { "name", city.name } });
            }
            // An example keyword is "US-CA California", or just the name when no ISO code matched.
            const QString keyword = (s.isoCode.isEmpty() ? QString() : s.isoCode + ' ') + s.name;
            states.append(QJsonObject {
                { "code", slug(s.name) }, { "keyword", keyword }, { "name", s.name }, { "citys", cities } });
        }
        out.append(QJsonObject { { "code", c.code }, { "name", c.name }, { "states", states } });
    }
    return out;
}

// Groups rows by column 0, the country code, in file order. With nameColumn 2 (the postal table),
// column 1 is kept as "city". For example, "US\tBoston\t02108" adds {name:"02108", city:"Boston"}
// under "US". The array is copied out, appended and reinserted because value() returns a copy.
QJsonObject tableByCountry(const QString &path, int nameColumn)
{
    QJsonObject out;
    for (const QStringList &row : readTable(path)) {
        if (row.size() <= nameColumn)
            continue;
        QJsonArray list = out.value(row[0]).toArray();
        QJsonObject entry { { "name", row[nameColumn] } };
        if (nameColumn == 2)
            entry.insert("city", row[1]);
        list.append(entry);
        out.insert(row[0], list);
    }
    return out;
}

// tzdata's links: old zone name -> current name.
const QHash<QString, QString> &linkTargets()
{
    // Built once on first use. A link line reads "L target alias", so cols[2] maps to cols[1]. A
    // missing file silently gives an empty map.
    static const QHash<QString, QString> links = [] {
        QHash<QString, QString> out;
        QFile f("/usr/share/zoneinfo/tzdata.zi");
        if (f.open(QIODevice::ReadOnly | QIODevice::Text)) {
            while (!f.atEnd()) {
                const QList<QByteArray> cols = f.readLine().trimmed().split(' ');
                if (cols.size() == 3 && cols[0] == "L")
                    out.insert(QString::fromUtf8(cols[2]), QString::fromUtf8(cols[1]));
            }
        }
        return out;
    }();
    return links;
}

// Windows id of an IANA zone; Qt's table knows some zones only by an older name, which tzdata keeps as a
// link.
QByteArray windowsIdOf(const QString &zone)
{
    QByteArray id = QTimeZone::ianaIdToWindowsId(zone.toUtf8());
    // Reverse lookup: every alias whose target is the zone is tried until one has a Windows id.
    // The loop scans the whole link table on each miss.
    for (auto it = linkTargets().cbegin(); id.isEmpty() && it != linkTargets().cend(); ++it) {
        if (it.value() == zone)
            id = QTimeZone::ianaIdToWindowsId(it.key().toUtf8());
    }
    return id;
}

// Country code -> Windows zone id: the zone of the country's most populous city when tzdata lists that zone
// for the country; else the first zone whose line names the country first; else any zone listed for it.
QJsonObject timeZones(const QList<Country> &countries)
{
    // The "own" map takes zones whose line lists the country first, and "shared" takes the rest.
    // For "CH,DE,LI", CH is own while DE and LI are shared.
    QHash<QString, QStringList> own, shared;
    QFile f("/usr/share/zoneinfo/zone1970.tab");
    // Without zone1970.tab no zones can be chosen, so the program stops with status 1.
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        std::exit(1);
    while (!f.atEnd()) {
        const QStringList cols = QString::fromUtf8(f.readLine()).trimmed().split('\t');
        if (cols.size() < 3 || cols[0].startsWith('#'))
            continue;
        const QStringList codes = cols[0].split(',');
        for (const QString &cc : codes)
            (cc == codes.first() ? own : shared)[cc].append(cols[2]);
    }
    QJsonObject out;
    for (const Country &c : countries) {
        // Points into c.states, which stays unchanged for the whole loop.
        const City *largest = nullptr;
        for (const State &s : c.states) {
            for (const City &city : s.cities) {
                if (!largest || city.population > largest->population)
                    largest = &city;
            }
        }
        QStringList candidates = own.value(c.code) + shared.value(c.code);
        if (largest) {
            // The geonames zone may be an alias, so it is mapped to its current name before
            // comparison with zone1970.tab names.
            const QString zone = linkTargets().value(largest->timeZone, largest->timeZone);
            if (candidates.contains(zone))
                candidates.prepend(zone);
        }
        // The first candidate with a Windows id wins. Countries with none are left out of the
        // result.
        for (const QString &zone : candidates) {
            const QByteArray id = windowsIdOf(zone);
            if (!id.isEmpty()) {
                out.insert(c.code, QString::fromUtf8(id));
                break;
            }
        }
    }
    return out;
}

// Static lines offered by the local service: one per curated postal code, with that country's ISPs.
QJsonArray staticLines(const QJsonObject &postal, const QJsonObject &isp, const QList<Country> &countries)
{
    QHash<QString, QString> names;
    for (const Country &c : countries)
        names.insert(c.code, c.name);
    QJsonArray out;
    int n = 0;
    for (auto it = postal.begin(); it != postal.end(); ++it) {
        const QJsonArray isps = isp.value(it.key()).toArray();
        for (const QJsonValue &v : it.value().toArray()) {
            const QJsonObject p = v.toObject();
            ++n;
            out.append(QJsonObject { { "code", it.key() }, { "country", names.value(it.key()) },
                { "city", p.value("city").toString() }, { "postal", p.value("name").toString() },
                { "isp", isps.isEmpty() ? QString() : isps.at(n % isps.size())["name"].toString() },
                { "ip", QString("198.51.100.%1").arg(n) }, { "sn", QString("ST%1").arg(700000 + n) } });
        }
    }
    return out;
}

// Any non-array value is written as an object.
QByteArray compact(const QJsonValue &v)
{
    return v.isArray() ? QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact)
                       : QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s SOURCE_DIR\n", argv[0]);
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    const QString data = root + "/devservice/data";

    QList<Country> countries;
    // The countries list is needed by areaArray, timeZones and staticLines, so it is built first.
    attachStates(&countries);
    const QJsonArray area = areaArray(countries);
    const QJsonObject isp = tableByCountry(data + "/sources/isp.tsv", 1);
    const QJsonObject postal = tableByCountry(data + "/sources/postal.tsv", 2);
    const QJsonObject zones = timeZones(countries);

    // The served names pair with the files list by index, so both lists must keep the same order
    // and length.
    const QList<QPair<QString, QJsonValue>> files = { { "areaList.json", area }, { "ispList.json", isp },
        { "postalList.json", postal }, { "time_zone.json", zones } };
    const QStringList served = { "area.json", "isp.json", "postal.json", "time_zone.json" };
    for (int i = 0; i < files.size(); ++i) {
        // The same compact bytes go plain to the local service and scrambled into config, so both
        // sides hold identical content.
        const QByteArray plain = compact(files[i].second);
        writeFile(data + "/files/json/" + served[i], plain);
        writeFile(root + "/config/" + files[i].first, devservice::scramble(plain));
    }
    // A missing seed-base.json ends the program in readJson. Only static_lines is replaced.
    QJsonObject seed = readJson(data + "/seed-base.json").object();
    seed.insert("static_lines", staticLines(postal, isp, countries));
    writeFile(data + "/seed.json", QJsonDocument(seed).toJson(QJsonDocument::Indented));
    // Counts the cities kept after the per-state limit and slug checks.
    int cities = 0;
    for (const Country &c : countries) {
        for (const State &s : c.states)
            cities += s.cities.size();
    }
    std::printf("%d countries, %d cities, %d time zones\n", int(countries.size()), cities, int(zones.size()));
    return 0;
}
