#pragma once

#include "model/substring_index.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <vector>

// A state or region of a country; its cities are the positions [firstCity, firstCity + cityCount) of the
// catalogue's city list.
struct AreaState
{
    QString code;
    QString keyword; // extra search words
    int firstCity = 0;
    int cityCount = 0;
};

// A country; its states are the positions [firstState, firstState + stateCount) of the state list.
struct AreaCountry
{
    QString code;
    int firstState = 0;
    int stateCount = 0;
};

// The catalogue the screens narrow a line search with: countries, states and cities from the area file,
// and the ISP and postal tables (country code to [{"name": ...}]). Records keep the source order; no record
// has an empty code.
//
// Lists and searches compare lower-cased texts; search keys are simplified first, and "all" stands for no
// restriction where a search allows it. Searches answer in prefix order: entries starting with the key
// first (in reverse source order), then the other matches in source order.
//
// Plain data for the main thread; nothing here is shared with workers.
class AreaCatalogue
{
public:
    enum class BuildResult {
        Built, // the catalogue was rebuilt
        Refused, // the object's "code" is not 0; the catalogue is unchanged
        Ignored, // a service answer without countries, or a file that is not JSON; unchanged
    };

    // Builds from {"code": 0, "data": [country objects]}. A service answer (fromLocalFile false) with no
    // countries is ignored; otherwise the answer is saved (compact, scrambled) to savePath when one is given.
    BuildResult buildCatalogue(
        const QJsonObject &object, bool fromLocalFile, const QString &savePath = QString());
    // Builds from a bare array of country objects, as read from a local file.
    void buildFromArray(const QJsonArray &countries);

    // The area file, scrambled when isEncry: an array or {"code": 0, "data": [...]}. False when the file
    // cannot be read; *result tells what became of its content. The text is read straight into the catalogue
    // without building a JSON document: the file reaches megabytes and is read at every start.
    bool readAreaList(const QString &path, BuildResult *result = nullptr, bool isEncry = true);
    // The same for the unscrambled text of an area file.
    BuildResult readAreaText(const QByteArray &text);

    // The ISP / postal file; true when it could be read. *replaced tells whether it held an object and so
    // replaced the table.
    bool readIspList(const QString &path, bool *replaced = nullptr, bool isEncry = true);
    bool readPostalList(const QString &path, bool *replaced = nullptr, bool isEncry = true);

    void setIspTable(const QJsonObject &table);
    void setPostalTable(const QJsonObject &table);

    const QVector<AreaCountry> &countries() const { return m_places.countries; }
    const QVector<AreaState> &states() const { return m_places.states; }
    int cityCount() const { return m_places.cities.size(); }
    QString cityCode(int position) const { return m_places.cities.text(position); }
    bool isEmpty() const { return m_places.countries.isEmpty(); }

    // Country codes for the country choice. limitCountry: empty for every country, else one code or codes
    // joined by ","; each part is listed once when some catalogue code contains it. Ascending order.
    QStringList countryNameList(const QString &limitCountry) const;
    QStringList searchCountryNameList(const QString &cName) const;
    // Every state code of every country, ascending.
    QStringList stateNameList() const;
    QStringList searchStateNameList(const QString &countryCode, const QString &sName) const;
    // Every city code, ascending.
    QStringList cityNameList() const;
    QStringList searchCityNameList(
        const QString &countrycode, const QString &stateCode, const QString &cName) const;
    QStringList searchIspList(const QString &mCountry, const QString &cName) const;
    QStringList searchZipList(const QString &mCountry, const QString &cName) const;

    // Whether a typed limit text names catalogue countries only (one code, or codes joined by ",";
    // case ignored). Empty text or an empty part: false.
    bool containsLimitCountry(const QString &limitCountry) const;

    // A search key as compared: simplified and lower-cased; "all" becomes empty when allowAll is set.
    static QString searchKey(const QString &key, bool allowAll);

    // Countries, states and cities with their lower-cased codes for the searches.
    struct Places
    {
        QVector<AreaCountry> countries;
        QVector<AreaState> states;
        QVector<QString> countryLowered;
        QVector<QString> stateLowered;
        QVector<QString> keywordLowered;
        SubstringIndex cities; // one group per state, in state order
    };

    // A country as read, before empty codes are dropped: a file may list a country's states before its
    // code, and a state's cities before its code.
    struct StagedState
    {
        QString code;
        QString keyword;
        std::vector<QString> cities;
    };
    class CountryStaging
    {
    public:
        void reset() { m_count = 0; }
        StagedState &newState();
        // Appends the country to places, leaving out states and cities whose code is empty; nothing at all
        // when code is empty.
        void commit(const QString &code, Places *places);

    private:
        std::vector<StagedState> m_states; // kept from country to country, so their buffers are reused
        size_t m_count = 0;
    };

private:
    // ISP or postal names grouped by country: first the catalogue's countries in catalogue order, then
    // the table's other countries.
    struct NameTable
    {
        QJsonObject source;
        SubstringIndex index;
        QHash<QString, int> groupOfCountry; // lower-cased country code -> group
        std::vector<char> catalogueGroups; // flags the groups of catalogue countries (the first ones)
        bool everyGroupInCatalogue = true; // "all" then needs no filter, and its answers can be kept
    };

    void adopt(Places &&places, bool fromLocalFile);
    void rebuildNameTable(NameTable &table) const;
    QStringList searchNames(const NameTable &table, const QString &mCountry, const QString &cName) const;
    std::vector<char> statesAllowed(const QString &countryKey, const QString &stateKey) const;
    static bool readTableFile(
        const QString &path, bool isEncry, const char *openFailedLog, QJsonObject *table, bool *replaced);

    Places m_places;
    NameTable m_isp;
    NameTable m_postal;
    // Sorted lists are built on first use: sorting every city costs more than a search.
    mutable QStringList m_sortedStates;
    mutable QStringList m_sortedCities;
    mutable bool m_sortedStatesValid = false;
    mutable bool m_sortedCitiesValid = false;
};
