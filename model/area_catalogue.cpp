/*
 * Loads the area catalogue from a service answer or a file, and answers the screens' country,
 * state, city, ISP and postal searches. Loading fills a fresh Places through CountryStaging or
 * areafile::read. adopt then swaps it in, drops the cached sorted lists and rebuilds both name
 * tables, whose group order follows the new country order. Each search normalises its keys with
 * searchKey. Country and state searches walk the lower-cased codes and answer through PrefixOrder,
 * while city and name searches filter SubstringIndex groups.
 */
#include "model/area_catalogue.h"

#include "model/area_file.h"
#include "model/json_value.h"
#include "store/data_files.h"
#include "store/encryptor.h"

#include <QFile>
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
    // A match that starts with the key goes to the front list, which result reads backwards.
    void take(int position, bool starts) { (starts ? m_starting : m_others).push_back(position); }

    // Example: the key "u" over us(0), ua(1) and ru(2) files us and ua as starting and ru as
    // other, so the answer is ua, us, ru.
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

// Ascending order of UTF-16 units. The first eight units of each text, packed into two numbers, settle
// most comparisons without reading the texts.
QStringList sorted(const QStringList &list)
{
    struct Entry
    {
        quint64 head[2];
        int index;
    };
    std::vector<Entry> entries;
    entries.reserve(size_t(list.size()));
    for (int i = 0; i < list.size(); ++i) {
        const QString &text = list[i];
        Entry entry { { 0, 0 }, i };
        for (int u = 0; u < 8; ++u)
            entry.head[u / 4] = (entry.head[u / 4] << 16) | (u < text.size() ? text.at(u).unicode() : 0);
        entries.push_back(entry);
    }
    std::sort(entries.begin(), entries.end(), [&list](const Entry &a, const Entry &b) {
        if (a.head[0] != b.head[0])
            return a.head[0] < b.head[0];
        if (a.head[1] != b.head[1])
            return a.head[1] < b.head[1];
        // Equal heads only mean the first eight units are equal; the full texts settle the rest.
        return list[a.index] < list[b.index];
    });
    QStringList out;
    out.reserve(list.size());
    for (const Entry &entry : entries)
        out.append(list[entry.index]);
    return out;
}

} // namespace

QString AreaCatalogue::searchKey(const QString &key, bool allowAll)
{
    const QString lowered = key.simplified().toLower();
    // " ALL " becomes "all", and then empty when allowAll is set.
    return allowAll && lowered == kAll ? QString() : lowered;
}

// ---- loading ----

AreaCatalogue::StagedState &AreaCatalogue::CountryStaging::newState()
{
    // Slots grow only when a country has more states than any before it. Reused slots are cleared
    // but keep their storage.
    if (m_count == m_states.size())
        m_states.emplace_back();
    StagedState &state = m_states[m_count++];
    state.code.clear();
    state.keyword.clear();
    state.cities.clear();
    return state;
}

void AreaCatalogue::CountryStaging::commit(const QString &code, Places *places)
{
    if (code.isEmpty())
        return;
    // firstState is the state count before this country, so its states are the run appended below.
    AreaCountry country { code, places->states.size(), 0 };
    for (size_t i = 0; i < m_count; ++i) {
        const StagedState &staged = m_states[i];
        if (staged.code.isEmpty())
            continue;
        AreaState state { staged.code, staged.keyword, places->cities.size(), 0 };
        // A group is opened for every kept state, even one without cities, so city group n belongs
        // to state n. statesAllowed relies on this.
        places->cities.beginGroup();
        for (const QString &city : staged.cities) {
            if (!city.isEmpty())
                places->cities.add(city);
        }
        // Example: cities added at positions 40 to 42 give firstCity 40 and cityCount 3.
        state.cityCount = places->cities.size() - state.firstCity;
        places->stateLowered.append(state.code.toLower());
        places->keywordLowered.append(state.keyword.toLower());
        places->states.append(state);
    }
    country.stateCount = places->states.size() - country.firstState;
    places->countryLowered.append(code.toLower());
    places->countries.append(country);
}

AreaCatalogue::BuildResult AreaCatalogue::buildCatalogue(
    const QJsonObject &object, bool fromLocalFile, const QString &savePath)
{
    // This is checked first, so a refused answer is neither saved nor read.
    if (json::replyCode(object) != 0)
        return BuildResult::Refused;
    const QJsonArray data = object.value(QLatin1String("data")).toArray();
    // Empty data from a local file still rebuilds, leaving an empty catalogue.
    if (data.isEmpty() && !fromLocalFile)
        return BuildResult::Ignored;
    // The whole answer is written before it is parsed, and a failed save is only logged.
    if (!fromLocalFile && !savePath.isEmpty()) {
        const bool saved
            = store::writeDataFile(savePath, QJsonDocument(object).toJson(QJsonDocument::Compact));
        if (saved)
            qCInfo(lcArea).noquote() << "<--file areaList.json saved successfully-->";
        else
            qCWarning(lcArea).noquote() << "<--File areaList.json save failed-->";
    }
    Places places;
    CountryStaging staging;
    const QString code = QStringLiteral("code");
    for (const QJsonValue &countryValue : data) {
        const QJsonObject country = countryValue.toObject();
        staging.reset();
        for (const QJsonValue &stateValue : country.value(QLatin1String("states")).toArray()) {
            const QJsonObject state = stateValue.toObject();
            StagedState &staged = staging.newState();
            staged.code = state.value(code).toString();
            staged.keyword = state.value(QLatin1String("keyword")).toString();
            for (const QJsonValue &city : state.value(QLatin1String("citys")).toArray())
                staged.cities.push_back(city.toObject().value(code).toString());
        }
        staging.commit(country.value(code).toString(), &places);
    }
    adopt(std::move(places), fromLocalFile);
    return BuildResult::Built;
}

void AreaCatalogue::buildFromArray(const QJsonArray &countries)
{
    // This goes through the local-file path, so nothing is saved.
    buildCatalogue(QJsonObject { { QStringLiteral("data"), countries } }, true);
}

void AreaCatalogue::adopt(Places &&places, bool fromLocalFile)
{
    // The sorted caches and name tables describe the old places, so they are reset here.
    // rebuildNameTable reads m_places.countryLowered, so the move must come first.
    m_places = std::move(places);
    m_sortedStates.clear();
    m_sortedCities.clear();
    m_sortedStatesValid = false;
    m_sortedCitiesValid = false;
    m_places.cities.keepLargeAnswers();
    rebuildNameTable(m_isp);
    rebuildNameTable(m_postal);
    qCInfo(lcArea).noquote() << (fromLocalFile ? "<number of local countries>:"
                                               : "<Latest country list count>:")
                             << m_places.countries.size();
}

AreaCatalogue::BuildResult AreaCatalogue::readAreaText(const QByteArray &text)
{
    Places places;
    const areafile::Content content = areafile::read(text, &places);
    // Text that is not JSON leaves the catalogue as it is. An array form carries no code, so it is
    // never refused.
    if (content.form == areafile::Form::NotJson)
        return BuildResult::Ignored;
    if (content.form == areafile::Form::Object && content.code != 0)
        return BuildResult::Refused;
    adopt(std::move(places), true);
    return BuildResult::Built;
}

bool AreaCatalogue::readAreaList(const QString &path, BuildResult *result, bool isEncry)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcArea).noquote() << "<--file open failed-->" << path;
        return false;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    // The method returns true once the file is read, even when its content was refused or ignored;
    // only *result tells which.
    const BuildResult outcome = readAreaText(isEncry ? Encryptor().decrypt(bytes) : bytes);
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
    // An opened file that does not hold an object leaves *table untouched.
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
    // The old table stays when the file cannot be opened or holds no object.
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
    // Keys that differ only in case, such as "US" and "us", feed one group in the order the object
    // yields them. keyOrder keeps each lower-cased key once, at its first sighting.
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
    // Catalogue countries come first, in catalogue order, so their groups are the first
    // catalogueGroups ones. A catalogue country absent from the table gets no group, and the
    // second check skips a repeated lower-cased code.
    for (const QString &country : m_places.countryLowered) {
        if (keysOf.contains(country) && !table.groupOfCountry.contains(country))
            addGroup(country);
    }
    const int catalogueGroups = table.index.groupCount();
    for (const QString &lowered : keyOrder) {
        if (!table.groupOfCountry.contains(lowered))
            addGroup(lowered);
    }
    table.catalogueGroups.assign(table.index.groupCount(), 0);
    // Example: a catalogue with us and ru and a table with us and de. us becomes group 0 and de
    // group 1, so the flags are 1,0 and everyGroupInCatalogue is false.
    std::fill(table.catalogueGroups.begin(), table.catalogueGroups.begin() + catalogueGroups, 1);
    table.everyGroupInCatalogue = catalogueGroups == table.index.groupCount();
    if (table.everyGroupInCatalogue)
        table.index.keepLargeAnswers();
}

// ---- lists and searches ----

QStringList AreaCatalogue::countryNameList(const QString &limitCountry) const
{
    QStringList out;
    if (limitCountry.isEmpty()) {
        for (const AreaCountry &country : m_places.countries)
            out.append(country.code);
        return sorted(out);
    }
    // Each part once: a part that several codes contain, or that is typed twice, is one choice.
    for (const QString &part : limitCountry.split(QLatin1Char(','))) {
        if (part.isEmpty() || out.contains(part))
            continue;
        const QString lowered = part.toLower();
        // A part is kept when it is a substring of some code, so "u" passes when "us" is listed.
        // Parts keep the case they were typed in.
        const bool known = std::any_of(m_places.countryLowered.cbegin(), m_places.countryLowered.cend(),
            [&](const QString &code) { return code.contains(lowered); });
        if (known)
            out.append(part);
    }
    return sorted(out);
}

QStringList AreaCatalogue::searchCountryNameList(const QString &cName) const
{
    // allowAll is false here, so "all" is searched as text.
    const QString key = searchKey(cName, false);
    PrefixOrder order;
    for (int i = 0; i < m_places.countries.size(); ++i) {
        if (SubstringIndex::containsText(m_places.countryLowered[i], key))
            order.take(i, SubstringIndex::startsWithText(m_places.countryLowered[i], key));
    }
    return order.result([this](int i) { return m_places.countries[i].code; });
}

QStringList AreaCatalogue::stateNameList() const
{
    // The list is built once per catalogue and kept until adopt clears the flag.
    if (!m_sortedStatesValid) {
        QStringList all;
        all.reserve(m_places.states.size());
        for (const AreaState &state : m_places.states)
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
    for (int c = 0; c < m_places.countries.size(); ++c) {
        if (!SubstringIndex::containsText(m_places.countryLowered[c], countryKey))
            continue;
        const AreaCountry &country = m_places.countries[c];
        for (int s = country.firstState; s < country.firstState + country.stateCount; ++s) {
            // A state matches on its code or its keywords, but only its code decides whether it
            // goes to the front.
            if (SubstringIndex::containsText(m_places.stateLowered[s], key)
                || SubstringIndex::containsText(m_places.keywordLowered[s], key))
                order.take(s, SubstringIndex::startsWithText(m_places.stateLowered[s], key));
        }
    }
    return order.result([this](int s) { return m_places.states[s].code; });
}

QStringList AreaCatalogue::cityNameList() const
{
    if (!m_sortedCitiesValid) {
        QStringList all;
        all.reserve(m_places.cities.size());
        for (int i = 0; i < m_places.cities.size(); ++i)
            all.append(m_places.cities.text(i));
        m_sortedCities = sorted(all);
        m_sortedCitiesValid = true;
    }
    return m_sortedCities;
}

std::vector<char> AreaCatalogue::statesAllowed(const QString &countryKey, const QString &stateKey) const
{
    // States of countries whose code does not contain countryKey stay 0.
    std::vector<char> allowed(m_places.states.size(), 0);
    for (int c = 0; c < m_places.countries.size(); ++c) {
        if (!SubstringIndex::containsText(m_places.countryLowered[c], countryKey))
            continue;
        const AreaCountry &country = m_places.countries[c];
        for (int s = country.firstState; s < country.firstState + country.stateCount; ++s)
            allowed[s] = SubstringIndex::containsText(m_places.stateLowered[s], stateKey);
    }
    return allowed;
}

QStringList AreaCatalogue::searchCityNameList(
    const QString &countrycode, const QString &stateCode, const QString &cName) const
{
    const QString countryKey = searchKey(countrycode, true);
    const QString stateKey = searchKey(stateCode, true);
    const QString key = searchKey(cName, true);
    // Without a country or state key, the search runs over every city unfiltered.
    if (countryKey.isEmpty() && stateKey.isEmpty())
        return m_places.cities.search(key);
    const std::vector<char> allowed = statesAllowed(countryKey, stateKey);
    // The flags are per state but serve as group filters, because the city index holds one group
    // per state.
    return m_places.cities.search(key, &allowed);
}

QStringList AreaCatalogue::searchNames(
    const NameTable &table, const QString &mCountry, const QString &cName) const
{
    const QString countryKey = searchKey(mCountry, true);
    const QString key = searchKey(cName, true);
    // Without a country, only the catalogue countries' groups are searched. The filter is dropped
    // when those are all the groups.
    if (countryKey.isEmpty())
        return table.index.search(key, table.everyGroupInCatalogue ? nullptr : &table.catalogueGroups);
    // The country key is looked up whole, not as a substring, so a fragment such as "u" finds no
    // group and gives an empty list.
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
        // Each part must equal a catalogue code, ignoring case, unlike the substring test in
        // countryNameList. "us,,ru" fails on its empty part.
        if (lowered.isEmpty() || !m_places.countryLowered.contains(lowered))
            return false;
    }
    return true;
}
