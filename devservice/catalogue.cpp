/*
 * Reads the area JSON file into a country, state and city tree of Place records, keeps the raw
 * array for callers that hand it out unchanged, and indexes countries by code. load must run
 * before country or countryName can find anything, and a later load replaces all three members.
 * Place::matches and fold serve the line searches, which compare a lower-cased query and its
 * folded form.
 */
#include "devservice/catalogue.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace devservice {

// Both arguments must already be lower-case; the code matches either form, while the name is
// compared only with the plain lower-case one.
bool Place::matches(const QString &lower, const QString &folded) const
{
    const QString c = code.toLower();
    return c == lower || c == folded || name.toLower() == lower;
}

QString Catalogue::fold(const QString &text)
{
    QString out;
    // NFKD splits an accented letter into its base letter and a combining mark, so keeping only
    // a-z and 0-9 keeps the base letter: "São Paulo" becomes "saopaulo".
    for (const QChar c : text.normalized(QString::NormalizationForm_KD).toLower()) {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            out += c;
    }
    return out;
}

bool Catalogue::load(const QString &areaFile)
{
    QFile f(areaFile);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // Invalid JSON gives a null document whose array is empty, so the country list ends up empty.
    m_json = QJsonDocument::fromJson(f.readAll()).array();
    m_countries.clear();
    m_index.clear();
    for (const QJsonValue &cv : m_json) {
        CountryPlace country;
        country.code = cv["code"].toString();
        country.name = cv["name"].toString();
        for (const QJsonValue &sv : cv["states"].toArray()) {
            StatePlace state;
            state.code = sv["code"].toString();
            state.name = sv["name"].toString();
            for (const QJsonValue &city : sv["citys"].toArray())
                state.cities.append(CityPlace { { city["code"].toString(), city["name"].toString() } });
            country.states.append(state);
        }
        // country() upper-cases its query, so lookups find codes stored upper-case in the file; a
        // repeated code points the index at the later country.
        m_index.insert(country.code, m_countries.size());
        m_countries.append(country);
    }
    // False for a missing file, unreadable JSON or an empty list.
    return !m_countries.isEmpty();
}

const CountryPlace *Catalogue::country(const QString &code) const
{
    const int i = m_index.value(code.toUpper(), -1);
    return i < 0 ? nullptr : &m_countries.at(i);
}

QString Catalogue::countryName(const QString &code) const
{
    const CountryPlace *c = country(code);
    return c ? c->name : QString();
}

} // namespace devservice
