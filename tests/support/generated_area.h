/*
 * Builds a reproducible made-up catalogue of countries, states and cities, with ISP and postal
 * lists for each country, all from one seeded xorshift generator. generateArea walks the shuffled
 * country codes and, for each one, draws states, cities, ISPs and postal entries from the same
 * Random in a fixed order. The same GeneratedAreaShape therefore always yields the same output,
 * but changing any count or the order of draws changes everything drawn after it. placeName forms
 * each name from onset-plus-vowel syllables.
 */
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// A deterministic made-up area catalogue in the reference files' shape, for tests and benchmarks that need
// many countries and cities: city codes built from syllables (so letters and pairs are spread as in
// place names), some capitalised, and ISP and postal tables per country.
struct GeneratedArea
{
    QJsonArray countries; // [{"code","name","states":[{"code","keyword","name","citys":[{"code","name"}]}]}]
    QJsonObject isp; // code -> [{"name"}]
    QJsonObject postal; // code -> [{"name","city"}]
    // This counts the cities actually generated. countryCodes caps the countries at 676, so the
    // count can fall short of countries × statesPerCountry × citiesPerState.
    int cityCount = 0;
};

struct GeneratedAreaShape
{
    int countries = 200;
    int statesPerCountry = 30;
    int citiesPerState = 25;
    int ispsPerCountry = 40;
    int postalPerCountry = 400;
    quint32 seed = 20240611;
};

namespace generatedarea {

class Random
{
public:
    explicit Random(quint32 seed)
        : m_state(seed ? seed : 1)
    { }
    quint32 next()
    {
        // xorshift32: the same sequence on every platform.
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return m_state;
    }
    // n must be positive, since n == 0 would divide by zero.
    int below(int n) { return int(next() % quint32(n)); }

private:
    quint32 m_state;
};

inline QString placeName(Random &random, int syllables)
{
    static const char *const kOnsets[] = { "b", "d", "k", "l", "m", "n", "p", "r", "s", "t", "v", "z", "ch",
        "sh", "gr", "st", "br", "h", "f", "g", "w", "y", "j", "x", "qu" };
    static const char *const kVowels[] = { "a", "e", "i", "o", "u", "ia", "ou", "ei", "y", "ae" };
    QString name;
    for (int i = 0; i < syllables; ++i) {
        name += QLatin1String(kOnsets[random.below(int(sizeof kOnsets / sizeof *kOnsets))]);
        name += QLatin1String(kVowels[random.below(int(sizeof kVowels / sizeof *kVowels))]);
    }
    // On average one name in three gets a final n, r, s, l or t, drawn with a second call.
    if (random.below(3) == 0)
        name += QLatin1Char("nrslt"[random.below(5)]);
    return name;
}

// Two-letter codes in a shuffled order, so file order is not alphabetical.
inline QStringList countryCodes(Random &random, int count)
{
    QStringList codes;
    for (char a = 'A'; a <= 'Z'; ++a) {
        for (char b = 'A'; b <= 'Z'; ++b)
            codes.append(QString(QLatin1Char(a)) + QLatin1Char(b));
    }
    // A Fisher–Yates shuffle runs over all 676 letter pairs and the first count are kept, so count
    // 200 gives 200 distinct codes.
    for (int i = codes.size() - 1; i > 0; --i)
        codes.swapItemsAt(i, random.below(i + 1));
    return codes.mid(0, qMin(count, int(codes.size())));
}

} // namespace generatedarea

inline GeneratedArea generateArea(const GeneratedAreaShape &shape = {})
{
    using namespace generatedarea;
    Random random(shape.seed);
    GeneratedArea area;
    const QStringList codes = countryCodes(random, shape.countries);
    for (const QString &code : codes) {
        QJsonArray states;
        for (int s = 0; s < shape.statesPerCountry; ++s) {
            const QString stateName = placeName(random, 2 + random.below(3));
            QJsonArray cities;
            for (int c = 0; c < shape.citiesPerState; ++c) {
                QString city = placeName(random, 2 + random.below(3));
                // About one city in eight starts with a capital letter. Code and name are the same
                // string, so both carry the mixed case.
                if (random.below(8) == 0)
                    city[0] = city[0].toUpper();
                cities.append(QJsonObject { { "code", city }, { "name", city } });
                ++area.cityCount;
            }
            // The keyword joins the country code, the state's 1-based index and a fresh
            // three-syllable name, for example "AB-3 kaloutis" for the third state of AB.
            states.append(QJsonObject { { "code", stateName },
                { "keyword", QStringLiteral("%1-%2 %3").arg(code).arg(s + 1).arg(placeName(random, 3)) },
                { "name", stateName }, { "citys", cities } });
        }
        area.countries.append(
            QJsonObject { { "code", code }, { "name", "Land " + code }, { "states", states } });

        QJsonArray isps;
        for (int i = 0; i < shape.ispsPerCountry; ++i) {
            static const char *const kKinds[] = { " Telecom", " Broadband", " Cable", " Mobile", " Net" };
            QString name = placeName(random, 2);
            name[0] = name[0].toUpper();
            isps.append(QJsonObject { { "name", name + QLatin1String(kKinds[random.below(5)]) } });
        }
        area.isp.insert(code, isps);
        QJsonArray postal;
        for (int i = 0; i < shape.postalPerCountry; ++i) {
            // Postal names are five digits padded with zeros, so 42 becomes "00042". Nothing stops
            // them from repeating within a country.
            postal.append(QJsonObject {
                { "name", QStringLiteral("%1").arg(random.below(100000), 5, 10, QLatin1Char('0')) },
                { "city", placeName(random, 2) } });
        }
        area.postal.insert(code, postal);
    }
    return area;
}
