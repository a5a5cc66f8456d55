#pragma once

#include <QHash>
#include <QJsonArray>
#include <QList>
#include <QString>

namespace devservice {

// The area catalogue the service hands out, kept as plain records for the line searches.
struct Place
{
    QString code;
    QString name;
    bool matches(const QString &lower, const QString &folded) const;
};

struct CityPlace : Place
{
};

struct StatePlace : Place
{
    QList<CityPlace> cities;
};

struct CountryPlace : Place
{
    QList<StatePlace> states;
};

class Catalogue
{
public:
    bool load(const QString &areaFile);

    const QJsonArray &json() const { return m_json; }
    const QList<CountryPlace> &countries() const { return m_countries; }
    const CountryPlace *country(const QString &code) const;
    QString countryName(const QString &code) const;

    // Lower-case letters and digits of a name with its accents removed: the form of state and city codes.
    static QString fold(const QString &text);

private:
    QJsonArray m_json;
    QList<CountryPlace> m_countries;
    QHash<QString, int> m_index;
};

} // namespace devservice
