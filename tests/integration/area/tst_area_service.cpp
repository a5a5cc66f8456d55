// The area catalogue against the local service: the shipped reference files, the files the service hands out
// under digest names, downloads that go wrong, the service's own area and country answers, limit countries.
//
// The service runs from a copy of its data folder, so a test can change what it serves under a digest name
// computed at its start (a cut file, another file), as a download host serving a damaged file would.
#include "client_fixture.h" // tests/integration/account

#include "app/startup.h"
#include "controller/controller.h"
#include "model/country_info.h"
#include "store/data_files.h"
#include "store/data_paths.h"
#include "store/encryptor.h"
#include "tests/support/log_capture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Root of the source tree, given as a compile-time definition; the served and shipped reference
// files are copied from it.
const QString kSource = QStringLiteral(KAVOLI_SOURCE_ROOT);

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    // An empty array when the file cannot be opened, so a missing file compares as empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // True only if the file opened, was truncated and took every byte.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray unscrambled(const QString &path)
{
    // The client stores its data files scrambled; this decrypts them without checking integrity.
    return Encryptor().decrypt(readBytes(path));
}

QString md5Of(const QByteArray &bytes)
{
    // Lowercase hex MD5; the area address carries the served file's digest in this form.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// The listing rule of the screens, written plainly: entries containing the key; those starting with it go to
// the front (so they end up in reverse order), the others to the back.
QStringList prefixOrder(const QStringList &entries, const QString &rawKey)
{
    // simplified trims and collapses inner runs of spaces, so "  SAN   " turns into "san".
    QString key = rawKey.simplified().toLower();
    // "all" works like an empty key, which every entry contains and starts with, so every entry is
    // put in front and the list comes out reversed: A, B, C gives C, B, A. With key "san", the
    // entries "San Jose", "Pisan", "Santa" give "Santa", "San Jose", "Pisan".
    if (key == QLatin1String("all"))
        key.clear();
    QStringList out;
    for (const QString &entry : entries) {
        const QString lowered = entry.toLower();
        if (!lowered.contains(key))
            continue;
        if (lowered.startsWith(key))
            out.prepend(entry);
        else
            out.append(entry);
    }
    return out;
}

QStringList countryCodes(const QJsonArray &area)
{
    QStringList codes;
    // The code of each catalogue country, in catalogue order.
    for (const QJsonValue &country : area)
        codes << country[QLatin1String("code")].toString();
    return codes;
}

QStringList cityCodes(const QJsonArray &area)
{
    // Cities come in catalogue order; a state without a code is skipped with all its cities, and
    // so is a city without a code.
    QStringList cities;
    for (const QJsonValue &country : area) {
        for (const QJsonValue &state : country[QLatin1String("states")].toArray()) {
            if (state[QLatin1String("code")].toString().isEmpty())
                continue;
            for (const QJsonValue &city : state[QLatin1String("citys")].toArray()) {
                if (!city[QLatin1String("code")].toString().isEmpty())
                    cities << city[QLatin1String("code")].toString();
            }
        }
    }
    return cities;
}

// Names of a table (ISP or postal) for every catalogue country, as "all" lists them.
QStringList tableNames(const QJsonObject &table, const QJsonArray &area)
{
    // The order follows the catalogue's countries; table keys that are not in the catalogue are
    // ignored, and so are entries without a name.
    QStringList names;
    for (const QString &code : countryCodes(area)) {
        for (const QJsonValue &entry : table.value(code).toArray()) {
            if (!entry[QLatin1String("name")].toString().isEmpty())
                names << entry[QLatin1String("name")].toString();
        }
    }
    return names;
}

QStringList sorted(QStringList list)
{
    // Ordered by QString's operator<, which compares UTF-16 code units and is case-sensitive.
    std::sort(list.begin(), list.end());
    return list;
}

} // namespace

// One fixture serves every function. m_served is a copy of the service's data folder that the
// service serves from, so a test can change a file behind its digest name; m_install plays the
// install folder with its shipped config files, and cleanup puts back the served area file after
// each function.
class TestAreaService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void shippedFilesLoadAndAreNotFetchedAgain();
    void searchCityNameListAnswersTheServedCities_data();
    void searchCityNameListAnswersTheServedCities();
    void newerAreaFileSwapsIn();
    void badDownloadKeepsTheCatalogue_data();
    void badDownloadKeepsTheCatalogue();
    void newerTablesSwapIn_data();
    void newerTablesSwapIn();
    void serviceAreaAnswerRebuildsAndIsSaved();
    void serviceAreaAnswerWithFailureCode();
    void serviceAreaAnswerTooLate();
    void countryFlagListWithPictures();
    void limitCountries();

private:
    // Path of a file in the folder the service serves from.
    QString servedFile(const QString &name) const { return m_served.filePath("files/json/" + name); }
    // Path of a file in the client's data folder.
    QString dataFile(const QString &name) const { return m_client.controller->paths().dataFile(name); }
    // Puts an older catalogue in place: the served one without its last country.
    void installOlderArea();
    // Only the path part of the area address from the config, which is also the path the service's
    // faults match on.
    QString areaPath() const { return QUrl(m_client.controller->getAreaUrl()).path(); }

    ClientFixture m_client;
    QTemporaryDir m_served;
    QTemporaryDir m_install;
    // The exact served bytes, kept so cleanup can restore the file.
    QByteArray m_areaText; // as served
    // The served catalogue, parsed; it is the expected result in the search checks.
    QJsonArray m_area;
    QJsonObject m_isp;
    QJsonObject m_postal;
};

void TestAreaService::initTestCase()
{
    QVERIFY(m_served.isValid() && m_install.isValid());
    const QString data = kSource + "/devservice/data";
    // The served copy gets the seed and the four reference files, and the install folder gets the
    // four shipped files.
    QVERIFY(QDir().mkpath(m_served.filePath("files/json")));
    QVERIFY(QFile::copy(data + "/seed.json", m_served.filePath("seed.json")));
    for (const char *name : { "area.json", "isp.json", "postal.json", "time_zone.json" })
        QVERIFY(QFile::copy(data + "/files/json/" + name, servedFile(name)));
    QVERIFY(QDir().mkpath(m_install.filePath("config")));
    for (const char *name : { "areaList.json", "ispList.json", "postalList.json", "time_zone.json" })
        QVERIFY(
            QFile::copy(kSource + "/config/" + name, m_install.filePath(QStringLiteral("config/") + name)));

    // The seed argument makes the service serve from the copy, so later edits to it are what gets
    // downloaded.
    QVERIFY2(m_client.setUp(3000, { "--seed", m_served.filePath("seed.json") }),
        qPrintable(m_client.service.errorString()));
    // Set before signing in and loading the config, so later swaps also update the copies in this
    // folder.
    m_client.controller->setInstallFolder(m_install.path());
    QVERIFY(m_client.signIn());
    QSignalSpy config(m_client.controller, &Controller::getConfigStatus);
    m_client.controller->getConfig();
    QVERIFY(config.wait(10000));
    QVERIFY(config.first().at(0).toBool());
    // The address the config gives for the area file must contain the MD5 of the served file,
    // which is its digest name.
    QVERIFY2(areaPath().contains(md5Of(readBytes(servedFile("area.json")))), qPrintable(areaPath()));

    m_areaText = readBytes(servedFile("area.json"));
    m_area = QJsonDocument::fromJson(m_areaText).array();
    m_isp = QJsonDocument::fromJson(readBytes(servedFile("isp.json"))).object();
    m_postal = QJsonDocument::fromJson(readBytes(servedFile("postal.json"))).object();
    QVERIFY(m_area.size() > 51);
    QVERIFY(!m_isp.isEmpty() && !m_postal.isEmpty());
}

void TestAreaService::init()
{
    // Restores the download timeout and clears the limit countries, both of which some functions
    // change.
    m_client.controller->setDownloadTimeoutMs(10000);
    m_client.controller->setLimitCountry(QString());
}

void TestAreaService::cleanup()
{
    // Puts back the served area bytes that the bad-download rows overwrite.
    QVERIFY(writeBytes(servedFile("area.json"), m_areaText));
}

void TestAreaService::installOlderArea()
{
    // Dropping the last country makes the local catalogue shorter than the served one, so the
    // change shows after a swap.
    QJsonArray older = m_area;
    older.removeLast();
    // Written through store::writeDataFile, in the same stored form the client reads.
    QVERIFY(
        store::writeDataFile(dataFile("areaList.json"), QJsonDocument(older).toJson(QJsonDocument::Compact)));
    QSignalSpy built(m_client.controller, &Controller::getAreaListStatus);
    QVERIFY(m_client.controller->readAreaList());
    QCOMPARE(built.count(), 1);
    // Searching with an empty key lists the shorter catalogue in reverse order.
    QCOMPARE(m_client.controller->searchCountryNameList(""), prefixOrder(countryCodes(older), ""));
}

// The start sequence copies the shipped files; they are what the service serves, so nothing is fetched.
void TestAreaService::shippedFilesLoadAndAreNotFetchedAgain()
{
    Controller *c = m_client.controller;
    // Copies the shipped reference files into the data folder; they match the served ones byte for
    // byte once decrypted.
    startup::refreshReferenceFiles(c->paths());
    QCOMPARE(md5Of(unscrambled(dataFile("areaList.json"))), md5Of(m_areaText));

    QSignalSpy built(c, &Controller::getAreaListStatus);
    QSignalSpy isp(c, &Controller::download_ISP_success);
    QSignalSpy postal(c, &Controller::download_ZIP_success);
    QVERIFY(c->readAreaList());
    QVERIFY(c->readIspList());
    QVERIFY(c->readPostalList());
    QCOMPARE(built.count(), 1);
    // Building the catalogue emits getAreaListStatus once with true and an empty text; each table
    // emits its own success signal.
    QCOMPARE(built.first(), QVariantList({ true, QString() }));
    QCOMPARE(isp.count(), 1);
    QCOMPARE(postal.count(), 1);
    // getCountryNameList is sorted, while the search functions keep the listing rule.
    QCOMPARE(c->getCountryNameList(), sorted(countryCodes(m_area)));

    LogCapture log;
    c->downLoadArealistfile();
    c->downLoadIsplistfile();
    c->downLoadZiplistfile();
    // Each "equal" line shows that the local file was compared with the served one and found to be
    // the same.
    QVERIFY(log.contains("areaList.json equal "));
    QVERIFY(log.contains("ispList.json equal "));
    QVERIFY(log.contains("postalList.json equal "));
    // A pause so that a wrongly started download would have logged by now; no start line and no
    // staging file may appear.
    QTest::qWait(200);
    QVERIFY(!log.contains("<file download>: start downloading"));
    QVERIFY(!QFile::exists(dataFile("staticArealist.json")));
}

void TestAreaService::searchCityNameListAnswersTheServedCities_data()
{
    QTest::addColumn<QString>("country");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("key");
    // Checks "all" against an empty key, a padded upper-case key against "san", a key in the
    // middle of words, and empty country and state criteria against "all"; each row expects the
    // whole catalogue's cities filtered by key alone.
    QTest::newRow("every city") << "all"
                                << "all"
                                << "";
    QTest::newRow("key all") << "all"
                             << "all"
                             << "all";
    QTest::newRow("key san") << "all"
                             << "all"
                             << "san";
    QTest::newRow("key with case and spaces") << "all"
                                              << "all"
                                              << "  SAN   ";
    QTest::newRow("key inside words") << "all"
                                      << "all"
                                      << "er";
    QTest::newRow("empty criteria") << ""
                                    << ""
                                    << "ton";
}

void TestAreaService::searchCityNameListAnswersTheServedCities()
{
    QFETCH(QString, country);
    QFETCH(QString, state);
    QFETCH(QString, key);
    Controller *c = m_client.controller;
    QVERIFY(c->readAreaList());
    // Must not be empty, so an empty answer cannot pass by accident.
    const QStringList expected = prefixOrder(cityCodes(m_area), key);
    QVERIFY(!expected.isEmpty());
    QCOMPARE(c->searchCityNameList(country, state, key), expected);
}

void TestAreaService::newerAreaFileSwapsIn()
{
    Controller *c = m_client.controller;
    installOlderArea();
    QSignalSpy built(c, &Controller::getAreaListStatus);
    {
        LogCapture log;
        c->downLoadArealistfile();
        c->downLoadArealistfile(); // a second press while the first fetch runs
        QVERIFY(built.wait(15000));
        QTest::qWait(300);
        // Exactly one start line for the area address: the second press began no second fetch.
        QCOMPARE(log.lines().filter("start downloading the file,path: " + c->getAreaUrl()).size(), 1);
        QVERIFY(log.contains("areaList.json is already being fetched"));
        QVERIFY(!log.contains("refused"));
    }
    QCOMPARE(built.count(), 1);
    QCOMPARE(built.first(), QVariantList({ true, QString() }));
    QCOMPARE(c->searchCountryNameList(""), prefixOrder(countryCodes(m_area), ""));
    QCOMPARE(c->searchCityNameList("all", "all", ""), prefixOrder(cityCodes(m_area), ""));
    // The saved file decrypts to the served bytes, and the install folder's copy is replaced with
    // the same stored bytes.
    QCOMPARE(md5Of(unscrambled(dataFile("areaList.json"))), md5Of(m_areaText));
    QCOMPARE(readBytes(m_install.filePath("config/areaList.json")), readBytes(dataFile("areaList.json")));
    QVERIFY(!QFile::exists(dataFile("staticArealist.json")));

    LogCapture log;
    // After the swap, another press finds the files equal and downloads nothing.
    c->downLoadArealistfile();
    QVERIFY(log.contains("areaList.json equal "));
    QVERIFY(!log.contains("<file download>: start downloading"));
}

void TestAreaService::badDownloadKeepsTheCatalogue_data()
{
    QTest::addColumn<QString>("mode"); // a fault of the service, or "file:" what it serves instead
    QTest::addColumn<int>("downloadTimeoutMs");
    QTest::addColumn<int>("faultCount");
    // The "file:" rows need no fault: the served file itself changes under the old digest name, so
    // the download's MD5 does not match.
    QTest::newRow("body that is not JSON") << "notjson" << 10000 << 1;
    // The network layer sends a GET again once when the connection closes before any answer.
    QTest::newRow("connection cut") << "drop" << 10000 << 2;
    QTest::newRow("error envelope") << "error" << 10000 << 1;
    // The service holds the answer for three seconds, far beyond the 300 ms download timeout.
    QTest::newRow("too slow") << "delay" << 300 << 1;
    QTest::newRow("file cut in half") << "file:half" << 10000 << 0;
    QTest::newRow("another whole file under the name") << "file:other" << 10000 << 0;
}

void TestAreaService::badDownloadKeepsTheCatalogue()
{
    QFETCH(QString, mode);
    QFETCH(int, downloadTimeoutMs);
    QFETCH(int, faultCount);
    Controller *c = m_client.controller;
    installOlderArea();
    const QByteArray localBefore = readBytes(dataFile("areaList.json"));
    const QStringList countriesBefore = c->searchCountryNameList("");
    const QStringList usCitiesBefore = c->searchCityNameList("US", "all", "a");

    if (mode == QLatin1String("file:half")) {
        // Half the bytes, so the MD5 of what arrives differs from the digest in the address.
        QVERIFY(writeBytes(servedFile("area.json"), m_areaText.left(m_areaText.size() / 2)));
    } else if (mode == QLatin1String("file:other")) {
        // A whole, valid catalogue, but not the one the digest name stands for.
        QJsonArray other = m_area;
        other.removeFirst();
        QVERIFY(writeBytes(servedFile("area.json"), QJsonDocument(other).toJson(QJsonDocument::Compact)));
    } else {
        // ms is used by "delay", code and msg by "error", and count limits how many requests the
        // fault affects.
        QVERIFY(m_client.service.fault({ { "path", areaPath() }, { "mode", mode }, { "ms", 3000 },
            { "code", 500 }, { "msg", "Internal error" }, { "count", faultCount } }));
    }
    c->setDownloadTimeoutMs(downloadTimeoutMs);

    LogCapture log;
    QSignalSpy built(c, &Controller::getAreaListStatus);
    c->downLoadArealistfile();
    // Every row ends in the same refusal of the staged file on its MD5; polled for up to 15 s
    // because the drop and delay rows take a while.
    QTRY_VERIFY_WITH_TIMEOUT(log.contains("staticArealist.json refused: MD5"), 15000);
    QVERIFY(log.contains("kept areaList.json"));
    QCOMPARE(built.count(), 0);
    // The local file keeps its exact bytes, no staging file is left, and both searches give what
    // they gave before.
    QCOMPARE(readBytes(dataFile("areaList.json")), localBefore);
    QVERIFY(!QFile::exists(dataFile("staticArealist.json")));
    QCOMPARE(c->searchCountryNameList(""), countriesBefore);
    QCOMPARE(c->searchCityNameList("US", "all", "a"), usCitiesBefore);

    // The failed fetch does not block the next one.
    QVERIFY(writeBytes(servedFile("area.json"), m_areaText));
    // The normal timeout again, since the too-slow row shortened it, before the same download is
    // tried once more.
    c->setDownloadTimeoutMs(10000);
    c->downLoadArealistfile();
    QVERIFY(built.wait(15000));
    QCOMPARE(c->searchCountryNameList(""), prefixOrder(countryCodes(m_area), ""));
}

void TestAreaService::newerTablesSwapIn_data()
{
    QTest::addColumn<QString>("local");
    QTest::addColumn<QString>("served");
    QTest::newRow("ISP") << "ispList.json"
                         << "isp.json";
    QTest::newRow("postal") << "postalList.json"
                            << "postal.json";
    QTest::newRow("time zones") << "time_zone.json"
                                << "time_zone.json";
}

void TestAreaService::newerTablesSwapIn()
{
    QFETCH(QString, local);
    QFETCH(QString, served);
    Controller *c = m_client.controller;
    QVERIFY(c->readAreaList());
    // The time-zone table maps a country code to one text, while the ISP and postal tables map a
    // code to a list of named entries.
    const QByteArray old = served == QLatin1String("time_zone.json") ? R"({"US":"Eastern Standard Time"})"
                                                                     : R"({"US":[{"name":"Old name"}]})";
    QVERIFY(store::writeDataFile(dataFile(local), old));
    // Reading the tables loads the old content, so a search for US first shows "Old name".
    QVERIFY(c->readIspList());
    QVERIFY(c->readPostalList());

    QSignalSpy isp(c, &Controller::download_ISP_success);
    QSignalSpy postal(c, &Controller::download_ZIP_success);
    LogCapture log;
    if (served == QLatin1String("isp.json")) {
        QCOMPARE(c->searchIspList("US", ""), QStringList { "Old name" });
        c->downLoadIsplistfile();
        QVERIFY(isp.wait(15000));
        QCOMPARE(c->searchIspList("all", ""), prefixOrder(tableNames(m_isp, m_area), ""));
        // Searched across all catalogue countries, with and without a key.
        QCOMPARE(c->searchIspList("all", "net"), prefixOrder(tableNames(m_isp, m_area), "net"));
    } else if (served == QLatin1String("postal.json")) {
        QCOMPARE(c->searchZipList("US", ""), QStringList { "Old name" });
        c->downLoadZiplistfile();
        QVERIFY(postal.wait(15000));
        QCOMPARE(c->searchZipList("all", "1"), prefixOrder(tableNames(m_postal, m_area), "1"));
    } else {
        c->downLoadTimeZonefile();
        // Time zones have no signal of their own, so only the log shows the swap.
        QTRY_VERIFY_WITH_TIMEOUT(log.contains("time_zone.json replaced"), 15000);
    }
    // The saved table decrypts to the served bytes, and the install folder's copy is the same
    // stored file.
    QCOMPARE(unscrambled(dataFile(local)), readBytes(servedFile(served)));
    QCOMPARE(readBytes(m_install.filePath("config/" + local)), readBytes(dataFile(local)));
}

// "/api/get_area_v2": no screen asks for it, but its answer is taken like the area file and saved.
void TestAreaService::serviceAreaAnswerRebuildsAndIsSaved()
{
    Controller *c = m_client.controller;
    installOlderArea();
    QSignalSpy built(c, &Controller::getAreaListStatus);
    QVERIFY(c->sendEndpointRequest("/api/get_area_v2", {}));
    QVERIFY(built.wait(15000));
    QCOMPARE(built.first(), QVariantList({ true, QString() }));
    QCOMPARE(c->searchCountryNameList(""), prefixOrder(countryCodes(m_area), ""));

    // The saved form is the whole envelope, code 0 with the catalogue under "data", not the bare
    // array a download saves, and readAreaList accepts it as well.
    const QJsonObject saved = QJsonDocument::fromJson(unscrambled(dataFile("areaList.json"))).object();
    QCOMPARE(saved.value("code").toInt(-1), 0);
    QCOMPARE(countryCodes(saved.value("data").toArray()), countryCodes(m_area));
    QVERIFY(c->readAreaList());
    QCOMPARE(c->searchCityNameList("all", "all", ""), prefixOrder(cityCodes(m_area), ""));
}

void TestAreaService::serviceAreaAnswerWithFailureCode()
{
    Controller *c = m_client.controller;
    installOlderArea();
    const QStringList before = c->searchCountryNameList("");
    QVERIFY(m_client.service.fault({ { "path", "/api/get_area_v2" }, { "mode", "error" }, { "code", 1 },
        { "msg", "busy" }, { "count", 1 } }));
    QSignalSpy built(c, &Controller::getAreaListStatus);
    QVERIFY(c->sendEndpointRequest("/api/get_area_v2", {}));
    QVERIFY(built.wait(15000));
    // A failure code emits getAreaListStatus with false and an empty text, and the catalogue stays
    // as it was.
    QCOMPARE(built.first(), QVariantList({ false, QString() }));
    QCOMPARE(c->searchCountryNameList(""), before);
}

void TestAreaService::serviceAreaAnswerTooLate()
{
    Controller *c = m_client.controller;
    installOlderArea();
    const QStringList before = c->searchCountryNameList("");
    // The answer is held one second past the client's request timeout, so the timeout signal fires
    // first.
    QVERIFY(m_client.service.fault({ { "path", "/api/get_area_v2" }, { "mode", "delay" },
        { "ms", c->requestTimeoutMs() + 1000 }, { "count", 1 } }));
    QSignalSpy built(c, &Controller::getAreaListStatus);
    QSignalSpy late(c, &Controller::getAreaListTimeout);
    QVERIFY(c->sendEndpointRequest("/api/get_area_v2", {}));
    QVERIFY(late.wait(15000));
    QTest::qWait(1500); // the held-back answer would have come by now
    QCOMPARE(built.count(), 0);
    QCOMPARE(c->searchCountryNameList(""), before);
}

void TestAreaService::countryFlagListWithPictures()
{
    Controller *c = m_client.controller;
    QSignalSpy message(c, &Controller::proxyClientMessage);
    c->getCountryFlag();
    QVERIFY(message.wait(15000));
    // The flag answer is announced with 101, true and an empty text.
    QCOMPARE(message.first(), QVariantList({ 101, true, QString() }));

    const QList<QObject *> all = c->getCountryInfo("");
    // One entry per catalogue country, in catalogue order, each named "[CODE] name".
    QCOMPARE(all.size(), m_area.size());
    for (int i = 0; i < all.size(); ++i) {
        const auto *info = qobject_cast<CountryInfo *>(all.at(i));
        QVERIFY(info);
        const QString code = m_area.at(i)["code"].toString();
        QCOMPARE(info->qCode(), code);
        QCOMPARE(info->qName(), "[" + code + "] " + m_area.at(i)["name"].toString());
    }
    // countryName also takes a lower-case code.
    QCOMPARE(c->countryName("us"), m_area.at(countryCodes(m_area).indexOf("US"))["name"].toString());

    // The pictures arrive on a worker; each entry then shows its local copy.
    const QString national = c->paths().dataFile("national/");
    // Polled for up to 30 s until every entry shows a file address; each must then point under the
    // data folder's national/ and be non-empty.
    QTRY_VERIFY_WITH_TIMEOUT(
        std::all_of(all.begin(), all.end(),
            [](QObject *o) { return static_cast<CountryInfo *>(o)->qPath().startsWith("file:///"); }),
        30000);
    for (QObject *o : all) {
        const QString path = QUrl(static_cast<CountryInfo *>(o)->qPath()).toLocalFile();
        QVERIFY2(path.startsWith(national) && QFileInfo(path).size() > 0, qPrintable(path));
    }

    // The limit matches codes whatever their case, and the entries keep their upper-case codes.
    c->setLimitCountry("gb,US");
    QStringList limited;
    for (QObject *o : c->getCountryInfo(""))
        limited << static_cast<CountryInfo *>(o)->qCode();
    QCOMPARE(limited, QStringList({ "GB", "US" }));

    // A second answer replaces the list; cached pictures are shown at once.
    c->setLimitCountry(QString());
    message.clear();
    c->getCountryFlag();
    QVERIFY(message.wait(15000));
    const QList<QObject *> again = c->getCountryInfo("");
    QCOMPARE(again.size(), m_area.size());
    // Right after the answer, with no wait, the first entry already shows its stored picture.
    QVERIFY(static_cast<CountryInfo *>(again.first())->qPath().startsWith("file:///"));
}

void TestAreaService::limitCountries()
{
    Controller *c = m_client.controller;
    QVERIFY(c->readAreaList());
    QSignalSpy message(c, &Controller::proxyClientMessage);
    // A valid list sends no message, while an empty item or an unknown code is refused with 12,
    // false and an empty text.
    QVERIFY(c->isContains_Limit_Country("us,GB"));
    QCOMPARE(message.count(), 0);
    QVERIFY(!c->isContains_Limit_Country("us,,GB"));
    QCOMPARE(message.takeFirst(), QVariantList({ 12, false, QString() }));
    QVERIFY(!c->isContains_Limit_Country("XX"));
    QCOMPARE(message.takeFirst(), QVariantList({ 12, false, QString() }));

    c->setLimitCountry("us,gb");
    // With a limit, getCountryNameList returns the limit's codes as written, in lower case, and
    // sorted.
    QCOMPARE(c->getCountryNameList(), QStringList({ "gb", "us" }));

    c->setLimitCountry("US,GB");
    // The limit is sent unchanged in the areas field of /api/user_set, and the answer comes as 5,
    // true and the service's text.
    c->putLimitCountry();
    QVERIFY(message.wait(15000));
    QCOMPARE(message.takeFirst(), QVariantList({ 5, true, QString("Limit country saved successfully") }));
    QCOMPARE(m_client.service.last("/api/user_set").value("fields").toObject().value("areas").toString(),
        QStringLiteral("US,GB"));

    c->setLimitCountry("US,XX");
    // An unknown code still reaches the service, which refuses it with a text naming the code.
    c->putLimitCountry();
    QVERIFY(message.wait(15000));
    QCOMPARE(message.takeFirst(), QVariantList({ 5, false, QString("Unknown country code: XX") }));
}

QTEST_MAIN(TestAreaService)
#include "tst_area_service.moc"
