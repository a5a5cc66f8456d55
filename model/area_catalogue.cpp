#include "model/area_catalogue.h"

#include "model/json_value.h"
#include "store/data_files.h"

#include <QJsonDocument>
#include <QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(lcArea, "kavoli.area")

namespace {

const QString kAll = QStringLiteral("all");

// Collects matches in prefix order: starting matches end up in front, latest first.
class PrefixOrder
{
public:
    void take(int position, bool starts) { (starts ? m_starting : m_others).push_back(position); }

    template<typename TextOf> QStringList result(TextOf textOf) const
    {
        QStringList out;
        out.reserve(int(m_starting.size() + m_others.size()));
        for (auto it = m_starting.rbegin(); it != m_starting.rend(); ++it)
            out.append(textOf(*it));
        for (const int position : m_others)
            out.append(textOf(position));
        return out;
    }

private:
    std::vector<int> m_starting;
    std::vector<int> m_others;
};

QStringList sorted(QStringList list)
{
    std::sort(list.begin(), list.end());
    return list;
}

} // namespace

QString AreaCatalogue::searchKey(const QString &key, bool allowAll)
{
    const QString lowered = key.simplified().toLower();
    return allowAll && lowered == kAll ? QString() : lowered;
}

// ---- loading ----

void AreaCatalogue::clear()
{
    m_countries.clear();
    m_states.clear();
    m_countryLowered.clear();
    m_stateLowered.clear();
    m_keywordLowered.clear();
    m_cities.clear();
    m_sortedStates.clear();
    m_sortedCities.clear();
    m_sortedStatesValid = false;
    m_sortedCitiesValid = false;
}

AreaCatalogue::BuildResult AreaCatalogue::buildCatalogue(
    const QJsonObject &object, bool fromLocalFile, const QString &savePath)
{
    if (json::replyCode(object) != 0)
        return BuildResult::Refused;
    const QJsonArray data = object.value(QLatin1String("data")).toArray();
    if (data.isEmpty() && !fromLocalFile)
        return BuildResult::Ignored;
    if (!fromLocalFile && !savePath.isEmpty()) {
        const bool saved
            = store::writeDataFile(savePath, QJsonDocument(object).toJson(QJsonDocument::Compact));
        if (saved)
            qCInfo(lcArea).noquote() << "<--file areaList.json saved successfully-->";
        else
            qCWarning(lcArea).noquote() << "<--File areaList.json save failed-->";
    }
    build(data, fromLocalFile);
    return BuildResult::Built;
}

void AreaCatalogue::buildFromArray(const QJsonArray &countries)
{
    build(countries, true);
}

void AreaCatalogue::build(const QJsonArray &data, bool fromLocalFile)
{
    const QString code = QStringLiteral("code");
    clear();
    m_countries.reserve(data.size());
    for (const QJsonValue &countryValue : data) {
        const QJsonObject countryObject = countryValue.toObject();
        AreaCountry country { countryObject.value(code).toString(), m_states.size(), 0 };
        if (country.code.isEmpty())
            continue;
        for (const QJsonValue &stateValue : countryObject.value(QLatin1String("states")).toArray())
            addState(stateValue.toObject());
        country.stateCount = m_states.size() - country.firstState;
        m_countryLowered.append(country.code.toLower());
        m_countries.append(country);
    }
    rebuildNameTable(m_isp);
    rebuildNameTable(m_postal);
    qCInfo(lcArea).noquote() << (fromLocalFile ? "<number of local countries>:"
                                               : "<Latest country list count>:")
                             << m_countries.size();
}

void AreaCatalogue::addState(const QJsonObject &stateObject)
{
    const QString code = QStringLiteral("code");
    AreaState state { stateObject.value(code).toString(),
        stateObject.value(QLatin1String("keyword")).toString(), m_cities.size(), 0 };
    if (state.code.isEmpty())
        return;
    m_cities.beginGroup();
    for (const QJsonValue &cityValue : stateObject.value(QLatin1String("citys")).toArray()) {
        const QString cityCode = cityValue.toObject().value(code).toString();
        if (!cityCode.isEmpty())
            m_cities.add(cityCode);
    }
    state.cityCount = m_cities.size() - state.firstCity;
    m_stateLowered.append(state.code.toLower());
    m_keywordLowered.append(state.keyword.toLower());
    m_states.append(state);
}

bool AreaCatalogue::readAreaList(const QString &path, BuildResult *result, bool isEncry)
{
    bool opened = false;
    const QJsonDocument document = store::readDataDocument(path, isEncry, &opened);
    if (!opened) {
        qCWarning(lcArea).noquote() << "<--file open failed-->" << path;
        return false;
    }
    BuildResult outcome = BuildResult::Ignored;
    if (document.isObject()) {
        outcome = buildCatalogue(document.object(), true);
    } else if (document.isArray()) {
        build(document.array(), true);
        outcome = BuildResult::Built;
    }
    if (result)
        *result = outcome;
    return true;
}

bool AreaCatalogue::readTableFile(
    const QString &path, bool isEncry, const char *openFailedLog, QJsonObject *table, bool *replaced)
{
    bool opened = false;
    const QJsonDocument document = store::readDataDocument(path, isEncry, &opened);
    if (!opened)
        qCWarning(lcArea).noquote() << openFailedLog << path;
    const bool isTable = opened && document.isObject();
    if (isTable)
        *table = document.object();
    if (replaced)
        *replaced = isTable;
    return opened;
}

bool AreaCatalogue::readIspList(const QString &path, bool *replaced, bool isEncry)
{
    bool isTable = false;
    QJsonObject table;
    const bool opened = readTableFile(path, isEncry, "<--ispList open failed-->", &table, &isTable);
    if (isTable)
        setIspTable(table);
    if (replaced)
        *replaced = isTable;
    return opened;
}

bool AreaCatalogue::readPostalList(const QString &path, bool *replaced, bool isEncry)
{
    bool isTable = false;
    QJsonObject table;
    const bool opened = readTableFile(path, isEncry, "<--postalList open failed-->", &table, &isTable);
    if (isTable)
        setPostalTable(table);
    if (replaced)
        *replaced = isTable;
    return opened;
}

void AreaCatalogue::setIspTable(const QJsonObject &table)
{
    m_isp.source = table;
    rebuildNameTable(m_isp);
}

void AreaCatalogue::setPostalTable(const QJsonObject &table)
{
    m_postal.source = table;
    rebuildNameTable(m_postal);
}

void AreaCatalogue::rebuildNameTable(NameTable &table) const
{
    table.index.clear();
    table.groupOfCountry.clear();
    table.catalogueGroups.clear();
    // Table keys by lower-cased code: the screens may hand a code in either case.
    QHash<QString, QStringList> keysOf;
    QStringList keyOrder;
    for (auto it = table.source.begin(); it != table.source.end(); ++it) {
        const QString lowered = it.key().toLower();
        if (!keysOf.contains(lowered))
            keyOrder.append(lowered);
        keysOf[lowered].append(it.key());
    }
    const QString name = QStringLiteral("name");
    auto addGroup = [&](const QString &lowered) {
        table.groupOfCountry.insert(lowered, table.index.beginGroup());
        for (const QString &key : keysOf.value(lowered)) {
            for (const QJsonValue &entry : table.source.value(key).toArray()) {
                const QString text = json::toText(entry.toObject().value(name));
                if (!text.isEmpty())
                    table.index.add(text);
            }
        }
    };
    for (const QString &country : m_countryLowered) {
        if (keysOf.contains(country) && !table.groupOfCountry.contains(country))
            addGroup(country);
    }
    const int catalogueGroups = table.index.groupCount();
    for (const QString &lowered : keyOrder) {
        if (!table.groupOfCountry.contains(lowered))
            addGroup(lowered);
    }
    table.catalogueGroups.assign(table.index.groupCount(), 0);
    std::fill(table.catalogueGroups.begin(), table.catalogueGroups.begin() + catalogueGroups, 1);
}

// ---- lists and searches ----

QStringList AreaCatalogue::countryNameList(const QString &limitCountry) const
{
    QStringList out;
    if (limitCountry.isEmpty()) {
        for (const AreaCountry &country : m_countries)
            out.append(country.code);
        return sorted(out);
    }
    // Each part once: a part that several codes contain, or that is typed twice, is one choice.
    for (const QString &part : limitCountry.split(QLatin1Char(','))) {
        if (part.isEmpty() || out.contains(part))
            continue;
        const QString lowered = part.toLower();
        const bool known = std::any_of(m_countryLowered.cbegin(), m_countryLowered.cend(),
            [&](const QString &code) { return code.contains(lowered); });
        if (known)
            out.append(part);
    }
    return sorted(out);
}

QStringList AreaCatalogue::searchCountryNameList(const QString &cName) const
{
    const QString key = searchKey(cName, false);
    PrefixOrder order;
    for (int i = 0; i < m_countries.size(); ++i) {
        if (m_countryLowered[i].contains(key))
            order.take(i, m_countryLowered[i].startsWith(key));
    }
    return order.result([this](int i) { return m_countries[i].code; });
}

QStringList AreaCatalogue::stateNameList() const
{
    if (!m_sortedStatesValid) {
        QStringList all;
        all.reserve(m_states.size());
        for (const AreaState &state : m_states)
            all.append(state.code);
        m_sortedStates = sorted(all);
        m_sortedStatesValid = true;
    }
    return m_sortedStates;
}

QStringList AreaCatalogue::searchStateNameList(const QString &countryCode, const QString &sName) const
{
    const QString countryKey = searchKey(countryCode, true);
    const QString key = searchKey(sName, true);
    PrefixOrder order;
    for (int c = 0; c < m_countries.size(); ++c) {
        if (!m_countryLowered[c].contains(countryKey))
            continue;
        const AreaCountry &country = m_countries[c];
        for (int s = country.firstState; s < country.firstState + country.stateCount; ++s) {
            if (m_stateLowered[s].contains(key) || m_keywordLowered[s].contains(key))
                order.take(s, m_stateLowered[s].startsWith(key));
        }
    }
    return order.result([this](int s) { return m_states[s].code; });
}

QStringList AreaCatalogue::cityNameList() const
{
    if (!m_sortedCitiesValid) {
        QStringList all;
        all.reserve(m_cities.size());
        for (int i = 0; i < m_cities.size(); ++i)
            all.append(m_cities.text(i));
        m_sortedCities = sorted(all);
        m_sortedCitiesValid = true;
    }
    return m_sortedCities;
}

std::vector<char> AreaCatalogue::statesAllowed(const QString &countryKey, const QString &stateKey) const
{
    std::vector<char> allowed(m_states.size(), 0);
    for (int c = 0; c < m_countries.size(); ++c) {
        if (!m_countryLowered[c].contains(countryKey))
            continue;
        const AreaCountry &country = m_countries[c];
        for (int s = country.firstState; s < country.firstState + country.stateCount; ++s)
            allowed[s] = m_stateLowered[s].contains(stateKey);
    }
    return allowed;
}

QStringList AreaCatalogue::searchCityNameList(
    const QString &countrycode, const QString &stateCode, const QString &cName) const
{
    const QString countryKey = searchKey(countrycode, true);
    const QString stateKey = searchKey(stateCode, true);
    const QString key = searchKey(cName, true);
    if (countryKey.isEmpty() && stateKey.isEmpty())
        return m_cities.search(key);
    const std::vector<char> allowed = statesAllowed(countryKey, stateKey);
    return m_cities.search(key, &allowed);
}

QStringList AreaCatalogue::searchNames(
    const NameTable &table, const QString &mCountry, const QString &cName) const
{
    const QString countryKey = searchKey(mCountry, true);
    const QString key = searchKey(cName, true);
    if (countryKey.isEmpty())
        return table.index.search(key, &table.catalogueGroups);
    const int group = table.groupOfCountry.value(countryKey, -1);
    if (group < 0)
        return {};
    std::vector<char> allowed(table.index.groupCount(), 0);
    allowed[group] = 1;
    return table.index.search(key, &allowed);
}

QStringList AreaCatalogue::searchIspList(const QString &mCountry, const QString &cName) const
{
    return searchNames(m_isp, mCountry, cName);
}

QStringList AreaCatalogue::searchZipList(const QString &mCountry, const QString &cName) const
{
    return searchNames(m_postal, mCountry, cName);
}

bool AreaCatalogue::containsLimitCountry(const QString &limitCountry) const
{
    if (limitCountry.isEmpty())
        return false;
    for (const QString &part : limitCountry.split(QLatin1Char(','))) {
        const QString lowered = part.toLower();
        if (lowered.isEmpty() || !m_countryLowered.contains(lowered))
            return false;
    }
    return true;
}
