/*
 * Qt Test cases for AreaCatalogue. They check that the catalogue built from area files in
 * scrambled or plain form, bare arrays or `{code,data}` envelopes, matches what Qt's own JSON
 * reader gives, that a failed read leaves the previous catalogue in place, and how the country,
 * state, city, ISP and postal lists are ordered. A small fixed fixture covers the edge cases. A
 * large generated area, built once into function-local statics and shared by every row, is checked
 * against the plain reference searches defined here. `init()` gives each test function and data
 * row a fresh temporary directory for the files it writes.
 */
#include "model/area_catalogue.h"
#include "store/data_files.h"
#include "tests/support/generated_area.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

namespace {

// Empty codes at each level, a lower-case state code, a keyword-only match and the order US, AU, UA.
const QByteArray kCountries = R"([
 {"code":"US","states":[
   {"code":"California","keyword":"CA west coast","citys":[{"code":"LosAngeles"},{"code":"SanDiego"},{"code":""},
                                                          {"code":"Sacramento"}]},
   {"code":"Texas","keyword":"TX lone star","citys":[{"code":"Dallas"},{"code":"Austin"},{"code":"SanAntonio"}]},
   {"code":"","keyword":"ghost","citys":[{"code":"Nowhere"}]}]},
 {"code":"AU","states":[
   {"code":"NewSouthWales","keyword":"NSW","citys":[{"code":"Sydney"},{"code":"Newcastle"}]},
   {"code":"Victoria","keyword":"VIC","citys":[{"code":"Melbourne"}]}]},
 {"code":"","states":[{"code":"Lost","keyword":"","citys":[{"code":"Atlantis"}]}]},
 {"code":"UA","states":[
   {"code":"Kyiv","keyword":"KY capital","citys":[{"code":"Kyiv"}]},
   {"code":"lviv","keyword":"","citys":[{"code":"Lviv"}]}]}
])";

// The US list holds an empty name and ZZ is no catalogue country; the list tests show the empty
// name is never listed and ZZ only shows when asked for by its own code.
const QByteArray kIsp = R"({"US":[{"name":"Comcast"},{"name":"AT&T"},{"name":""},{"name":"Cox"}],
 "AU":[{"name":"Telstra"},{"name":"Optus"}], "ZZ":[{"name":"Ghost ISP"}]})";
const QByteArray kPostal = R"({"US":[{"name":"90001"},{"name":"10001"}], "UA":[{"name":"01001"}]})";

// Parsed again on each call, so callers get their own array to wrap or serialize.
QJsonArray countriesArray()
{
    return QJsonDocument::fromJson(kCountries).array();
}

// Code 0 is the success form; the refusal rows use 1 with the same data.
QJsonObject envelope(const QJsonArray &data, int code = 0)
{
    return QJsonObject { { "code", code }, { "data", data } };
}

// Anything that is not an array is written as an object, so a non-object value becomes `{}`.
QByteArray compact(const QJsonValue &value)
{
    return value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                           : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

// The catalogue as nested text, to compare two catalogues in one go.
QStringList dump(const AreaCatalogue &catalogue)
{
    // Each country owns `stateCount` consecutive entries of `states()` from `firstState`, and each
    // state owns `cityCount` city indexes from `firstCity`, read back through `cityCode`; e.g.
    // California gives "  California [CA west coast] LosAngeles,SanDiego,Sacramento" and an empty
    // keyword prints as "[]".
    QStringList out;
    for (const AreaCountry &country : catalogue.countries()) {
        out << country.code;
        for (int s = country.firstState; s < country.firstState + country.stateCount; ++s) {
            const AreaState &state = catalogue.states()[s];
            QStringList cities;
            for (int c = state.firstCity; c < state.firstCity + state.cityCount; ++c)
                cities << catalogue.cityCode(c);
            out << "  " + state.code + " [" + state.keyword + "] " + cities.join(',');
        }
    }
    return out;
}

// Returned by value, so every test mutates its own copy; after skipping the empty-coded country it
// holds US, AU and UA, the 3 that the keep tests expect to survive.
AreaCatalogue fixture()
{
    AreaCatalogue catalogue;
    catalogue.buildFromArray(countriesArray());
    catalogue.setIspTable(QJsonDocument::fromJson(kIsp).object());
    catalogue.setPostalTable(QJsonDocument::fromJson(kPostal).object());
    return catalogue;
}

// ---- The list rules written out plainly, to check the indexed searches against on a large catalogue ----

QStringList prefixOrder(const QStringList &texts, const std::function<bool(const QString &)> &matches,
    const QStringList &lowered, const QString &key)
{
    // Matches that start with the key are inserted at the front, so the latest of them ends first;
    // the rest keep their order behind them. E.g. US, AU, UA with key "u": [US], then [US, AU],
    // then UA goes in front, giving UA, US, AU. An empty key starts every text, so the whole list
    // comes out reversed.
    QStringList out;
    for (int i = 0; i < texts.size(); ++i) {
        if (!matches(lowered[i]))
            continue;
        if (lowered[i].startsWith(key))
            out.insert(0, texts[i]);
        else
            out.append(texts[i]);
    }
    return out;
}

// "all" in any case and spacing becomes the empty key, which `contains` accepts everywhere and so
// filters nothing.
QString plainKey(const QString &key)
{
    const QString k = key.simplified().toLower();
    return k == "all" ? QString() : k;
}

// Country and state keys are substring filters on the lower-cased codes; the city key both filters
// and decides the prefix order.
QStringList plainCitySearch(
    const QJsonArray &countries, const QString &country, const QString &state, const QString &city)
{
    const QString ck = plainKey(country), sk = plainKey(state), key = plainKey(city);
    QStringList texts, lowered;
    for (const QJsonValue &c : countries) {
        if (!c["code"].toString().toLower().contains(ck))
            continue;
        for (const QJsonValue &s : c["states"].toArray()) {
            if (!s["code"].toString().toLower().contains(sk))
                continue;
            for (const QJsonValue &city : s["citys"].toArray())
                texts << city["code"].toString(), lowered << city["code"].toString().toLower();
        }
    }
    return prefixOrder(
        texts, [&](const QString &t) { return t.contains(key); }, lowered, key);
}

// Unlike the city search, the country key must equal the lower-cased code. Walking the catalogue's
// countries rather than the table's keys leaves table-only countries out of an unfiltered search.
QStringList plainNameSearch(
    const QJsonArray &countries, const QJsonObject &table, const QString &country, const QString &name)
{
    const QString ck = plainKey(country), key = plainKey(name);
    QStringList texts, lowered;
    for (const QJsonValue &c : countries) {
        const QString code = c["code"].toString();
        if (!ck.isEmpty() && code.toLower() != ck)
            continue;
        for (const QJsonValue &entry : table.value(code).toArray())
            texts << entry["name"].toString(), lowered << entry["name"].toString().toLower();
    }
    // Empty names are dropped even for an empty key.
    return prefixOrder(
        texts, [&](const QString &t) { return !t.isEmpty() && t.contains(key); }, lowered, key);
}

// 40 countries of 12 states of 20 cities: enough for every path of the index and for kept answers.
const GeneratedArea &largeArea()
{
    // Built on the first call and kept for the rest of the run, so the many data rows do not
    // regenerate it.
    static const GeneratedArea area = generateArea({ 40, 12, 20, 30, 100, 7 });
    return area;
}

const AreaCatalogue &largeCatalogue()
{
    // The immediately called lambda lets the catalogue be a const static that is filled exactly
    // once.
    static const AreaCatalogue catalogue = [] {
        AreaCatalogue c;
        c.buildFromArray(largeArea().countries);
        c.setIspTable(largeArea().isp);
        c.setPostalTable(largeArea().postal);
        return c;
    }();
    return catalogue;
}

} // namespace

class TestAreaCatalogue : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void fileForms_data();
    void fileForms();
    void readAreaListKeepsCatalogue_data();
    void readAreaListKeepsCatalogue();
    void serviceAnswer();
    void textReadsAsTheDocument_data();
    void textReadsAsTheDocument();
    void tableFiles();
    void lists_data();
    void lists();
    void containsLimitCountry_data();
    void containsLimitCountry();
    void largeCatalogueFollowsTheRules_data();
    void largeCatalogueFollowsTheRules();
    void keptAnswersFollowNewTexts();
    void sortedListsOfALargeCatalogue();

private:
    // Only valid after `init()` has created the directory for the current row.
    QString path(const QString &name) const { return m_dir->filePath(name); }
    QScopedPointer<QTemporaryDir> m_dir;
};

void TestAreaCatalogue::init()
{
    // Reset before every test function and data row, so files written by one row never reach the
    // next.
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
}

void TestAreaCatalogue::fileForms_data()
{
    // The flag goes both to the writer and to `readAreaList`, so each row reads back the form it
    // wrote: true is the scrambled form.
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("isEncry");
    const QByteArray array = compact(countriesArray());
    const QByteArray wrapped = compact(envelope(countriesArray()));
    QTest::newRow("scrambled array") << array << true;
    QTest::newRow("scrambled {code:0,data}") << wrapped << true;
    QTest::newRow("plain array") << array << false;
    // An object with `data` but no `code` member still counts as success.
    QTest::newRow("plain {data} without code")
        << compact(QJsonObject { { "data", countriesArray() } }) << false;
}

// Both file forms give the same catalogue; empty codes are skipped at every level.
void TestAreaCatalogue::fileForms()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, isEncry);
    QVERIFY(store::writeDataFile(path("areaList.json"), content, isEncry));
    AreaCatalogue catalogue;
    // Seeded with another value so the comparison proves the read set `Built` itself.
    AreaCatalogue::BuildResult result = AreaCatalogue::BuildResult::Ignored;
    QVERIFY(catalogue.readAreaList(path("areaList.json"), &result, isEncry));
    QCOMPARE(result, AreaCatalogue::BuildResult::Built);
    // The empty-coded country, the empty-coded Texas sibling and the empty city between SanDiego
    // and Sacramento are all absent, while states and cities keep file order.
    const QStringList expected = { "US", "  California [CA west coast] LosAngeles,SanDiego,Sacramento",
        "  Texas [TX lone star] Dallas,Austin,SanAntonio", "AU", "  NewSouthWales [NSW] Sydney,Newcastle",
        "  Victoria [VIC] Melbourne", "UA", "  Kyiv [KY capital] Kyiv", "  lviv [] Lviv" };
    QCOMPARE(dump(catalogue), expected);
}

void TestAreaCatalogue::readAreaListKeepsCatalogue_data()
{
    QTest::addColumn<QByteArray>("content"); // plain text, written scrambled; empty: no file
    QTest::addColumn<bool>("opened");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("countriesAfter");
    // With no file, `readAreaList` returns false and leaves the result untouched, which is the -1
    // seeded below.
    QTest::newRow("missing file") << QByteArray() << false << -1 << 3;
    QTest::newRow("not JSON") << QByteArray("[{\"code\":\"US\"") << true
                              << int(AreaCatalogue::BuildResult::Ignored) << 3;
    QTest::newRow("JSON text") << QByteArray("\"US\"") << true << int(AreaCatalogue::BuildResult::Ignored)
                               << 3;
    // Code 1 gives `Refused` even though the data itself is complete.
    QTest::newRow("code 1") << compact(envelope(countriesArray(), 1)) << true
                            << int(AreaCatalogue::BuildResult::Refused) << 3;
    // A local file that parses is taken even when it holds no country.
    QTest::newRow("empty array") << QByteArray("[]") << true << int(AreaCatalogue::BuildResult::Built) << 0;
}

void TestAreaCatalogue::readAreaListKeepsCatalogue()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, opened);
    QFETCH(int, result);
    QFETCH(int, countriesAfter);
    AreaCatalogue catalogue = fixture();
    if (!content.isEmpty())
        QVERIFY(store::writeDataFile(path("areaList.json"), content));
    // A value the read must overwrite, except for the missing-file row which expects it unchanged.
    AreaCatalogue::BuildResult outcome = AreaCatalogue::BuildResult(-1);
    QCOMPARE(catalogue.readAreaList(path("areaList.json"), &outcome), opened);
    QCOMPARE(int(outcome), result);
    QCOMPARE(catalogue.countries().size(), countriesAfter);
}

// A service answer is saved (scrambled, readable by readAreaList) before the catalogue is rebuilt; a refusal
// or an answer without countries changes and saves nothing.
void TestAreaCatalogue::serviceAnswer()
{
    AreaCatalogue catalogue = fixture();
    const QString saved = path("areaList.json");
    // A refusal and an empty data array must neither rebuild nor write the file; the checks after
    // both calls show 3 countries and no file.
    QCOMPARE(
        catalogue.buildCatalogue(envelope(QJsonArray { QJsonObject { { "code", "GB" } } }, 1), false, saved),
        AreaCatalogue::BuildResult::Refused);
    QCOMPARE(
        catalogue.buildCatalogue(envelope(QJsonArray()), false, saved), AreaCatalogue::BuildResult::Ignored);
    QCOMPARE(catalogue.countries().size(), 3);
    QVERIFY(!QFileInfo::exists(saved));

    const QJsonObject answer = envelope(QJsonArray { QJsonObject { { "code", "GB" } } });
    // Built from a single country with no states, so the list and the dump hold just "GB".
    QCOMPARE(catalogue.buildCatalogue(answer, false, saved), AreaCatalogue::BuildResult::Built);
    QCOMPARE(catalogue.countryNameList(""), QStringList { "GB" });
    // The saved file holds the whole answer, envelope included, and reading it back with the
    // default form rebuilds the same catalogue.
    QCOMPARE(store::readJsonfile(saved), answer);
    AreaCatalogue reread;
    QVERIFY(reread.readAreaList(saved));
    QCOMPARE(dump(reread), dump(catalogue));
}

void TestAreaCatalogue::textReadsAsTheDocument_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("expected");
    const int built = int(AreaCatalogue::BuildResult::Built);
    const int refused = int(AreaCatalogue::BuildResult::Refused);
    const int ignored = int(AreaCatalogue::BuildResult::Ignored);
    // Shared state fragment with an empty city between "a" and "b", so each row that uses it also
    // exercises the city skip.
    const QByteArray states
        = R"("states":[{"code":"S","keyword":"k","citys":[{"code":"a"},{"code":""},{"code":"b"}]}])";
    auto row = [](const char *name, const QByteArray &text, int expected) {
        QTest::newRow(name) << text << expected;
    };

    row("states and cities before codes",
        R"([{"states":[{"citys":[{"code":"a"}],"keyword":"k","code":"S"},{"citys":[{"code":"z"}],"code":""}],"code":"US"}])",
        built);
    // Qt keeps the last duplicate, so the text reader must drop the first `code` and `states`.
    row("duplicate keys: the last counts",
        R"([{"code":"X","code":"US","states":[{"code":"Gone"}],"states":[{"code":"T","citys":[{"code":"b"}]}]}])",
        built);
    row("escapes",
        R"([{"code":"U\u0053","states":[{"code":"\u00e9t\u00e9 \"q\"","keyword":"a\\b\n\/","citys":[{"code":"\ud83d\ude00x"}]}]}])",
        built);
    row("escaped key", R"([{"c\u006fde":"US",)" + states + "}]", built);
    row("raw UTF-8", "[{\"code\":\"\xc3\xa9\xe6\x97\xa5\xf0\x9f\x98\x80\"}]", built);
    row("control character in a string", "[{\"code\":\"U\x01S\"}]", built);
    row("byte order mark", "\xef\xbb\xbf[{\"code\":\"US\"}]", built);
    // Non-string codes and non-object city entries only need to give what building from the Qt
    // document gives; `dump` compares both.
    row("codes of other kinds",
        R"([{"code":1,)" + states
            + R"(},{"code":"GB","states":[{"code":null,"citys":[{"code":"n"}]},{"code":"Ok","citys":[{"code":true},{"code":"c"},"str",5,null,[]]}]}])",
        built);
    row("members of other kinds",
        R"([{"code":"US","states":{"a":1}},{"code":"GB","states":[{"code":"S","citys":"x"}]},"x",7])", built);
    row("unknown members of every kind",
        R"([{"name":"x","extra":{"a":[1,2,{"b":null}],"c":[]},"code":"US","n":-1.5e3,"t":true,"f":false,"z":0.25E+2,)"
            + states + "}]",
        built);
    row("white space everywhere", " \n[ { \"code\" : \"US\" , \"states\" : [ ] } ] \t\r\n", built);
    row("empty array", "[]", built);
    row("envelope", R"({"code":0,"data":[{"code":"US",)" + states + "}]}", built);
    // Member order in the envelope must not matter for reading the code.
    row("envelope refused, data first", R"({"data":[{"code":"US"}],"code":1})", refused);
    // Only a code that reads as zero succeeds: 1.5, null, -2 and the text "1" are refused, while
    // the text " 0" is built.
    row("envelope code 1.5 is no success", R"({"code":1.5,"data":[{"code":"US"}]})", refused);
    row("envelope code as text is read as its number", R"({"code":"1","data":[{"code":"US"}]})", refused);
    row("envelope code 0 as text", R"({"code":" 0","data":[{"code":"US"}]})", built);
    row("envelope code null is no success", R"({"code":null,"data":[{"code":"US"}]})", refused);
    row("envelope code -2", R"({"code":-2,"data":[{"code":"US"}]})", refused);
    row("envelope without data", R"({"code":0,"msg":"none"})", built);
    row("envelope data not an array", R"({"code":0,"data":{"code":"US"}})", built);
    row("huge integer", R"([{"code":"US","n":123456789012345678901234567890}])", built);
    row("numbers Qt also takes", R"([{"code":"US","n":[.5,-.5,1.,-0.,1.e5,.5e1,0e0,-0e-0,1E+5]}])", built);
    // These number forms are refused by Qt, as the document check in the test asserts, so the text
    // reader must refuse them too.
    row("number without digits", R"([{"code":"US","n":-.}])", ignored);
    row("number without exponent digits", R"([{"code":"US","n":5.e}])", ignored);
    row("two zeros", R"([{"code":"US","n":00}])", ignored);
    // 1024 levels is the deepest Qt accepts; one more is refused by both readers.
    row("nesting 1024 deep", QByteArray(1024, '[') + QByteArray(1024, ']'), built);

    row("nesting 1025 deep", QByteArray(1025, '[') + QByteArray(1025, ']'), ignored);
    row("number out of range", R"([{"code":"US","n":1e400}])", ignored);
    row("number too small", R"([{"code":"US","n":1e-400}])", ignored);
    row("trailing garbage", "[] x", ignored);
    // The size of 3 keeps the NUL byte in the text, so a reader that stops at NUL would wrongly
    // accept it.
    row("NUL after the text", QByteArray("[]\0", 3), ignored);
    row("cut short", R"([{"code":"US")", ignored);
    row("cut inside a string", R"([{"code":"U)", ignored);
    row("trailing comma in array", R"([{"code":"US"},])", ignored);
    row("trailing comma in object", R"([{"code":"US",}])", ignored);
    row("missing comma", R"([{"code":"US"} {"code":"GB"}])", ignored);
    row("missing colon", R"([{"code" "US"}])", ignored);
    // These rows follow Qt's own handling of odd escapes and byte order marks inside strings,
    // named in each row, rather than the JSON standard.
    row("unknown escape stands for its character", R"([{"code":"\x41\'"}])", built);
    row("escaped byte over 0x7F, as Qt reads it",
        "[{\"code\":\"\\\xf5\"},{\"\\\xf5"
        "code\":\"X\"}]",
        built);
    row("escaped lead byte leaves its continuation alone", "[{\"code\":\"\\\xc3\xa9\"}]", ignored);
    row("byte order mark at the start of a plain string is dropped", "[{\"code\":\"\xef\xbb\xbfUS\"}]",
        built);
    row("byte order marks in an escaped string are kept",
        "[{\"code\":\"\xef\xbb\xbfU\\n\xef\xbb\xbf\xef\xbb\xbfS\"}]", built);
    row("byte order mark after an escaped byte over 0x7F", "[{\"code\":\"x\\\xfe\xef\xbb\xbfu\"}]", built);
    row("short unicode escape", R"([{"code":"\u41"}])", ignored);
    row("invalid UTF-8", "[{\"code\":\"\xff\"}]", ignored);
    row("UTF-8 encoded surrogate", "[{\"code\":\"\xed\xa0\x80\"}]", ignored);
    row("overlong UTF-8", "[{\"code\":\"\xc0\xaf\"}]", ignored);
    row("leading zero", R"([{"code":"US","n":01}])", ignored);
    row("bare minus", R"([{"code":"US","n":-}])", ignored);
    row("single quotes", R"([{'code':'US'}])", ignored);
    row("bad literal", R"([{"code":"US","t":tru}])", ignored);
    row("string at the top", R"("US")", ignored);
    row("number at the top", "1", ignored);
    row("empty", "", ignored);
}

// The area file read straight into the catalogue gives what building from Qt's JSON document gives, and
// refuses exactly the texts Qt's reader refuses.
void TestAreaCatalogue::textReadsAsTheDocument()
{
    // Reading onto a filled fixture means rows that fail must leave the fixture as it was.
    QFETCH(QByteArray, text);
    QFETCH(int, expected);
    AreaCatalogue fromText = fixture();
    QCOMPARE(int(fromText.readAreaText(text)), expected);

    AreaCatalogue fromDocument = fixture();
    const QJsonDocument document = QJsonDocument::fromJson(text);
    // Ties each row's expectation to Qt: the document parses to an array or object exactly when
    // the expected result is not `Ignored`.
    QCOMPARE(document.isArray() || document.isObject(), expected != int(AreaCatalogue::BuildResult::Ignored));
    if (document.isArray())
        fromDocument.buildFromArray(document.array());
    else if (document.isObject())
        QCOMPARE(int(fromDocument.buildCatalogue(document.object(), true)), expected);
    // For `Ignored` and `Refused` rows both sides still hold the unchanged fixture, so equal dumps
    // also prove that nothing was kept from a failed read.
    QCOMPARE(dump(fromText), dump(fromDocument));
    // A full city search also compares whatever search data the two build paths produced.
    QCOMPARE(
        fromText.searchCityNameList("all", "all", ""), fromDocument.searchCityNameList("all", "all", ""));
}

void TestAreaCatalogue::tableFiles()
{
    AreaCatalogue catalogue = fixture();
    bool replaced = true;
    // A missing file returns false and reports no replacement.
    QVERIFY(!catalogue.readIspList(path("ispList.json"), &replaced));
    QVERIFY(!replaced);
    // Valid JSON that is not an object is read (true) but does not replace the table; the US
    // search still gives the fixture names reversed, without the empty one.
    QVERIFY(store::writeDataFile(path("ispList.json"), "[1,2]"));
    QVERIFY(catalogue.readIspList(path("ispList.json"), &replaced));
    QVERIFY(!replaced);
    QCOMPARE(catalogue.searchIspList("US", ""), (QStringList { "Cox", "AT&T", "Comcast" }));

    // An object replaces the whole table, so the AU and ZZ entries are gone and "all" lists only
    // Verizon.
    QVERIFY(store::writeDataFile(path("ispList.json"), R"({"US":[{"name":"Verizon"}]})"));
    QVERIFY(catalogue.readIspList(path("ispList.json"), &replaced));
    QVERIFY(replaced);
    QCOMPARE(catalogue.searchIspList("all", ""), QStringList { "Verizon" });

    // A numeric name is listed as its text "2000".
    QVERIFY(store::writeDataFile(path("postalList.json"), R"({"AU":[{"name":2000}]})"));
    QVERIFY(catalogue.readPostalList(path("postalList.json"), &replaced));
    QVERIFY(replaced);
    QCOMPARE(catalogue.searchZipList("AU", "2"), QStringList { "2000" });
}

void TestAreaCatalogue::lists_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("expected");
    auto row
        = [](const char *name, const char *operation, const QStringList &arguments,
              const QStringList &expected) { QTest::newRow(name) << operation << arguments << expected; };

    // Prefix order: starting matches in front, latest first; then the others in file order.
    row("country u", "searchCountryNameList", { "u" }, { "UA", "US", "AU" });
    // Surrounding and inner white space is removed before matching, so "  U\t" acts as "u".
    row("country key simplified", "searchCountryNameList", { "  U\t" }, { "UA", "US", "AU" });
    row("country empty: all, reversed", "searchCountryNameList", { "" }, { "UA", "AU", "US" });
    // Here "all" is searched as text, and no code contains it.
    row("country: all is a plain key", "searchCountryNameList", { "all" }, {});
    row("country none", "searchCountryNameList", { "x" }, {});

    // The catalogue codes sorted.
    row("country list", "getCountryNameList", { "" }, { "AU", "UA", "US" });
    // A limit returns its comma-separated parts as typed, each kept once if it matches some code;
    // they are sorted, and empty or unknown parts are dropped. "u" matches US, AU and UA but is
    // listed once.
    row("limit one code, as typed", "getCountryNameList", { "us" }, { "us" });
    row("limit part of several codes: once", "getCountryNameList", { "u" }, { "u" });
    row("limit codes sorted, unknown dropped", "getCountryNameList", { "US,GB,AU" }, { "AU", "US" });
    row("limit empty part and repeat skipped", "getCountryNameList", { "us,,au,us" }, { "au", "us" });

    // Sorted by UTF-16 code units, so upper-case codes come before "lviv".
    row("state list: code units order", "getStateNameList", {},
        { "California", "Kyiv", "NewSouthWales", "Texas", "Victoria", "lviv" });
    row("state all/all", "searchStateNameList", { "all", "all" },
        { "lviv", "Kyiv", "Victoria", "NewSouthWales", "Texas", "California" });
    row("state ALL/ALL", "searchStateNameList", { "ALL", "ALL" },
        { "lviv", "Kyiv", "Victoria", "NewSouthWales", "Texas", "California" });
    // An empty country key filters nothing. California starts with "c"; Victoria contains it; Kyiv
    // only through its keyword "KY capital", so it follows in file order.
    row("state empty country key", "searchStateNameList", { "", "c" }, { "California", "Victoria", "Kyiv" });
    // "lviv" starts with "l" and goes in front; California, NewSouthWales and the keyword matches
    // Texas ("TX lone star") and Kyiv stay in file order.
    row("state keyword match goes by code order", "searchStateNameList", { "all", "l" },
        { "lviv", "California", "Texas", "NewSouthWales", "Kyiv" });
    row("state keyword only", "searchStateNameList", { "US", "west" }, { "California" });
    // The country key is a substring filter, so "u" takes US, AU and UA.
    row("state of countries containing key", "searchStateNameList", { "u", "" },
        { "lviv", "Kyiv", "Victoria", "NewSouthWales", "Texas", "California" });
    row("state of one country", "searchStateNameList", { "au", "i" }, { "Victoria" });

    // `cityNameList` takes no argument, so "zzz" is never passed and the full sorted list comes
    // back.
    row("city list: argument ignored", "getCityNameList", { "zzz" },
        { "Austin", "Dallas", "Kyiv", "LosAngeles", "Lviv", "Melbourne", "Newcastle", "Sacramento",
            "SanAntonio", "SanDiego", "Sydney" });
    // Prefix matches SanDiego, Sacramento, SanAntonio and Sydney are each put in front, giving
    // Sydney, SanAntonio, Sacramento, SanDiego. LosAngeles, Dallas, Austin and Newcastle contain
    // "s" and follow in file order.
    row("city all/all/s", "searchCityNameList", { "all", "all", "s" },
        { "Sydney", "SanAntonio", "Sacramento", "SanDiego", "LosAngeles", "Dallas", "Austin", "Newcastle" });
    row("city of one state, empty key", "searchCityNameList", { "US", "Texas", "" },
        { "SanAntonio", "Austin", "Dallas" });
    row("city keys lower-cased", "searchCityNameList", { "us", "TEX", "SA" }, { "SanAntonio" });
    // The state key "a" keeps California and Texas; within them "sa" starts three cities and is
    // inside "losangeles".
    row("city of states containing key", "searchCityNameList", { "all", "a", "sa" },
        { "SanAntonio", "Sacramento", "SanDiego", "LosAngeles" });
    row("city long key", "searchCityNameList", { "all", "all", "ANGEL" }, { "LosAngeles" });
    // The lower-case state code "lviv" is still listed; an empty key reverses Kyiv, Lviv.
    row("city of a lower-case state", "searchCityNameList", { "UA", "all", "" }, { "Lviv", "Kyiv" });
    row("city unknown country", "searchCityNameList", { "GB", "all", "" }, {});
    row("city none", "searchCityNameList", { "all", "all", "qq" }, {});

    // Every catalogue country's names, each country reversed, later countries first; ZZ is not a
    // catalogue country and the empty name is never listed.
    row("isp all/empty", "searchIspList", { "all", "" }, { "Optus", "Telstra", "Cox", "AT&T", "Comcast" });
    // Telstra starts with "t" and leads; Comcast, AT&T and Optus only contain it and keep file
    // order.
    row("isp empty country", "searchIspList", { "", "t" }, { "Telstra", "Comcast", "AT&T", "Optus" });
    row("isp of one country", "searchIspList", { "US", "c" }, { "Cox", "Comcast" });
    row("isp country in either case, key all", "searchIspList", { "us", "all" },
        { "Cox", "AT&T", "Comcast" });
    // A country given by its exact code is looked up in the table even when it is not in the
    // catalogue.
    row("isp of a table-only country", "searchIspList", { "ZZ", "" }, { "Ghost ISP" });
    row("isp unknown country", "searchIspList", { "GB", "" }, {});
    // 01001 starts with "0" and leads; the US codes only contain it.
    row("postal all/0", "searchZipList", { "all", "0" }, { "01001", "90001", "10001" });
    row("postal of one country", "searchZipList", { "UA", "all" }, { "01001" });
}

void TestAreaCatalogue::lists()
{
    QFETCH(QString, operation);
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, expected);
    const AreaCatalogue catalogue = fixture();
    // `value` gives an empty string past the end, so rows with fewer arguments pass "".
    const auto arg = [&](int i) { return arguments.value(i); };
    QStringList actual;
    if (operation == "searchCountryNameList")
        actual = catalogue.searchCountryNameList(arg(0));
    else if (operation == "getCountryNameList")
        actual = catalogue.countryNameList(arg(0));
    else if (operation == "getStateNameList")
        actual = catalogue.stateNameList();
    else if (operation == "searchStateNameList")
        actual = catalogue.searchStateNameList(arg(0), arg(1));
    else if (operation == "getCityNameList")
        actual = catalogue.cityNameList();
    else if (operation == "searchCityNameList")
        actual = catalogue.searchCityNameList(arg(0), arg(1), arg(2));
    else if (operation == "searchIspList")
        actual = catalogue.searchIspList(arg(0), arg(1));
    else if (operation == "searchZipList")
        actual = catalogue.searchZipList(arg(0), arg(1));
    else
        QFAIL("unknown operation");
    QCOMPARE(actual, expected);
}

void TestAreaCatalogue::containsLimitCountry_data()
{
    QTest::addColumn<QString>("limit");
    QTest::addColumn<bool>("expected");
    // True only when every comma-separated part equals a catalogue code ignoring case; an empty
    // part, a trailing comma, an unknown code, a partial code or an empty limit each give false.
    QTest::newRow("one code, other case") << "us" << true;
    QTest::newRow("two codes") << "us,AU" << true;
    QTest::newRow("empty part") << "us,,AU" << false;
    QTest::newRow("trailing comma") << "us," << false;
    QTest::newRow("unknown code") << "us,GB" << false;
    QTest::newRow("part of a code") << "u" << false;
    QTest::newRow("empty") << "" << false;
}

void TestAreaCatalogue::containsLimitCountry()
{
    QFETCH(QString, limit);
    QFETCH(bool, expected);
    QCOMPARE(fixture().containsLimitCountry(limit), expected);
}

void TestAreaCatalogue::largeCatalogueFollowsTheRules_data()
{
    QTest::addColumn<QString>("country");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("key");
    // The keys cover empty, single letters in both cases, digits, and longer or absent texts; each
    // is run unfiltered, under a country substring and under a state substring.
    for (const char *key :
        { "", "a", "e", "Z", "qu", "sh", "ia", "ei", "bra", "stou", "x", "zzz", "0", "12" }) {
        QTest::addRow("all/all/'%s'", key) << "all"
                                           << "all" << key;
        QTest::addRow("A/all/'%s'", key) << "A"
                                         << "all" << key;
        QTest::addRow("all/ka/'%s'", key) << "all"
                                          << "ka" << key;
    }
}

// The indexed searches answer exactly what the plain rules give, on a catalogue large enough to use every
// path of the index (posting lists, narrow filters, long keys).
void TestAreaCatalogue::largeCatalogueFollowsTheRules()
{
    QFETCH(QString, country);
    QFETCH(QString, state);
    QFETCH(QString, key);
    const GeneratedArea &area = largeArea();
    const AreaCatalogue &catalogue = largeCatalogue();
    // The first generated country serves as an exact country key for the ISP check.
    const QString firstCountry = area.countries.first()["code"].toString();

    const QStringList cities = plainCitySearch(area.countries, country, state, key);
    QCOMPARE(catalogue.searchCityNameList(country, state, key), cities);
    // The second identical call must give the same list from the kept answer.
    QCOMPARE(catalogue.searchCityNameList(country, state, key), cities); // a kept answer
    QCOMPARE(catalogue.searchIspList("all", key), plainNameSearch(area.countries, area.isp, "all", key));
    QCOMPARE(catalogue.searchIspList(firstCountry, key),
        plainNameSearch(area.countries, area.isp, firstCountry, key));
    // An empty country key filters nothing for the postal table.
    QCOMPARE(catalogue.searchZipList("", key), plainNameSearch(area.countries, area.postal, "", key));
}

// Large answers are kept between searches; a text added later still shows in them.
void TestAreaCatalogue::keptAnswersFollowNewTexts()
{
    SubstringIndex index;
    // Every text contains "a" but none starts with it, so the answer keeps insertion order with
    // "b0a" first.
    for (int i = 0; i < 5000; ++i)
        index.add(QStringLiteral("b%1a").arg(i));
    QCOMPARE(index.search("a").size(), 5000);
    QCOMPARE(index.search("a").first(), "b0a");
    // "Axe" starts with "a" once lower-cased, so it must appear at the front of the kept
    // 5000-entry answer rather than being missed.
    index.add("Axe");
    const QStringList answer = index.search("a");
    QCOMPARE(answer.size(), 5001);
    QCOMPARE(answer.first(), "Axe");
}

// Many generated names share their first eight units, which the sort compares first.
void TestAreaCatalogue::sortedListsOfALargeCatalogue()
{
    QStringList cities;
    QStringList states;
    // The reference lists come straight from the generated JSON, not from the catalogue.
    for (const QJsonValue &country : largeArea().countries) {
        for (const QJsonValue &state : country["states"].toArray()) {
            states << state["code"].toString();
            for (const QJsonValue &city : state["citys"].toArray())
                cities << city["code"].toString();
        }
    }
    // `QString`'s `operator<` compares UTF-16 code units, the order the catalogue lists are
    // expected to follow.
    std::sort(cities.begin(), cities.end());
    std::sort(states.begin(), states.end());
    QCOMPARE(largeCatalogue().cityNameList(), cities);
    QCOMPARE(largeCatalogue().stateNameList(), states);
}

// Runs the tests with a plain core application and no GUI.
QTEST_GUILESS_MAIN(TestAreaCatalogue)
#include "tst_area_catalogue.moc"
