/*
 * Unit tests for ReferenceFileRefresh, which decides whether a reference file (area list, ISP,
 * postal or time-zone table) needs fetching and then checks a fetched file and swaps it into
 * place. Each test starts from a fresh temporary folder made by init, with a data folder and an
 * install config folder. writeGoodCopies seeds the local and install copies with old content, and
 * a test then places a fetched file at downloadPath before calling swapIn. An address may carry
 * the MD5 of the plain JSON after an underscore in its file name. LogCapture records the log so
 * the tests can check the reasons given.
 */
#include "model/area_catalogue.h"
#include "model/reference_file_refresh.h"
#include "store/data_files.h"
#include "store/encryptor.h"
#include "tests/support/generated_area.h"
#include "tests/support/log_capture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

// QTest columns and QFETCH need ReferenceFile registered as a metatype.
Q_DECLARE_METATYPE(ReferenceFile)

namespace {

// Every test address is this prefix followed by a file name such as area_<md5>.json or area.json.
const QString kHost = QStringLiteral("http://127.0.0.1:9/files/json/");

// Yields the 32 lowercase hex characters that the tests splice into addresses as the expected
// digest.
QString md5Of(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// A missing or unreadable file reads as an empty array, so comparing a copy that was never written
// still gives a definite result.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Builds a compact JSON array holding the given number of countries; only the country count and
// seed vary between callers.
QByteArray areaText(int countries, quint32 seed)
{
    const GeneratedArea area = generateArea({ countries, 2, 3, 0, 0, seed });
    return QJsonDocument(area.countries).toJson(QJsonDocument::Compact);
}

// The good copy every case starts from, and what a fetch may bring.
const QByteArray kOldArea = areaText(60, 1);
// The old and new areas differ in country count (60 against 70), so their digests never match each
// other.
const QByteArray kNewArea = areaText(70, 2);
const QByteArray kOldTable = R"({"US":[{"name":"Old ISP"}]})";
const QByteArray kNewTable = R"({"US":[{"name":"New ISP"}],"GB":[]})";
const QByteArray kOldZones = R"({"US":"Eastern Standard Time"})";
const QByteArray kNewZones = R"({"US":"Pacific Standard Time","GB":"GMT Standard Time"})";

// Isp and Postal both fall to the default branch and share the old table text.
QByteArray oldContent(ReferenceFile file)
{
    switch (file) {
    case ReferenceFile::Area:
        return kOldArea;
    case ReferenceFile::TimeZone:
        return kOldZones;
    default:
        return kOldTable;
    }
}

} // namespace

class TestReferenceFileRefresh : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void rowsByJob();
    void needsDownload_data();
    void needsDownload();
    void swapIn_data();
    void swapIn();
    void readOnlyInstallFolderStillUpdatesTheDataFolder();
    void unwritableLocalFileKeepsEverything();
    void servedFileSwapsIntoACatalogue();

private:
    void writeGoodCopies(ReferenceFile file);
    QScopedPointer<QTemporaryDir> m_dir;
    QScopedPointer<DataPaths> m_paths;
};

// Qt Test runs this before every test function, so no test sees files left by another.
void TestReferenceFileRefresh::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    m_paths.reset(new DataPaths(m_dir->filePath("data"), m_dir->filePath("install")));
    QVERIFY(QDir().mkpath(m_paths->dataFolder()));
    // The install side needs its config subfolder because the install copies live there, for
    // example config/areaList.json.
    QVERIFY(QDir().mkpath(m_paths->installFile("config")));
}

// Both copies start with identical old content, which lets the failure cases check that neither
// copy changed.
void TestReferenceFileRefresh::writeGoodCopies(ReferenceFile file)
{
    const ReferenceFileRefresh refresh(*m_paths);
    QVERIFY(store::writeDataFile(refresh.localPath(file), oldContent(file)));
    QVERIFY(store::writeDataFile(refresh.installCopyPath(file), oldContent(file)));
}

// Jobs 3, 4, 7 and 8 map to the four files, and any other job, such as 9, yields a null row.
void TestReferenceFileRefresh::rowsByJob()
{
    QCOMPARE(ReferenceFileRefresh::rowForJob(3)->file, ReferenceFile::Area);
    QCOMPARE(ReferenceFileRefresh::rowForJob(4)->file, ReferenceFile::Isp);
    QCOMPARE(ReferenceFileRefresh::rowForJob(7)->file, ReferenceFile::TimeZone);
    QCOMPARE(ReferenceFileRefresh::rowForJob(8)->file, ReferenceFile::Postal);
    QVERIFY(!ReferenceFileRefresh::rowForJob(9));
    const ReferenceFileRefresh refresh(*m_paths);
    QCOMPARE(refresh.downloadPath(ReferenceFile::Postal), m_paths->dataFile("staticPostal.json"));
    QCOMPARE(refresh.installCopyPath(ReferenceFile::Area), m_paths->installFile("config/areaList.json"));
}

void TestReferenceFileRefresh::needsDownload_data()
{
    QTest::addColumn<ReferenceFile>("file");
    QTest::addColumn<bool>("localCopy");
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("expected");
    // Expected substring of a captured log line; an empty value skips the log check.
    QTest::addColumn<QString>("log");
    // The digest is taken over the plain JSON text, not over the stored bytes, yet it still
    // matches the local copy and so skips the fetch.
    const QString oldDigest = md5Of(kOldArea);
    QTest::newRow("address names the local digest")
        << ReferenceFile::Area << true << kHost + "area_" + oldDigest + ".json" << false
        << "areaList.json equal ";
    QTest::newRow("other digest") << ReferenceFile::Area << true << kHost + "area_" + md5Of("x") + ".json"
                                  << true << "";
    QTest::newRow("no digest") << ReferenceFile::Area << true << kHost + "area.json" << true << "";
    QTest::newRow("no local file") << ReferenceFile::Area << false << kHost + "area_" + oldDigest + ".json"
                                   << true << "";
    // With an empty address there is nothing to fetch, so the answer is false even when a local
    // copy exists.
    QTest::newRow("empty address: nothing to fetch") << ReferenceFile::Postal << true << "" << false << "";
    // Time zones are fetched even when the address names the digest of the local copy.
    QTest::newRow("time zones always fetched")
        << ReferenceFile::TimeZone << true << kHost + "tz_" + md5Of(kOldZones) + ".json" << true << "";
}

void TestReferenceFileRefresh::needsDownload()
{
    QFETCH(ReferenceFile, file);
    QFETCH(bool, localCopy);
    QFETCH(QString, address);
    QFETCH(bool, expected);
    QFETCH(QString, log);
    if (localCopy)
        writeGoodCopies(file);
    LogCapture capture;
    // The check runs on a temporary object; needsDownload only reads the paths it was built with.
    QCOMPARE(ReferenceFileRefresh(*m_paths).needsDownload(file, address), expected);
    if (!log.isEmpty())
        QVERIFY(capture.lines().contains(log));
}

void TestReferenceFileRefresh::swapIn_data()
{
    QTest::addColumn<ReferenceFile>("file");
    QTest::addColumn<QByteArray>("fetched"); // what the worker wrote (already scrambled)
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("replaced");
    QTest::addColumn<bool>("fetchedKept");
    QTest::addColumn<QString>("reason");
    const Encryptor scrambler;
    const auto scrambled = [&](const QByteArray &plain) { return scrambler.encrypt(plain); };
    const QString areaAddress = kHost + "area_" + md5Of(kNewArea) + ".json";
    // Half of the new area's JSON: it fails the digest check when the address has one, and fails
    // parsing when it does not.
    const QByteArray cut = kNewArea.left(kNewArea.size() / 2);

    QTest::newRow("area, digest matches")
        << ReferenceFile::Area << scrambled(kNewArea) << areaAddress << true << false << "";
    QTest::newRow("area, address without digest")
        << ReferenceFile::Area << scrambled(kNewArea) << kHost + "area.json" << true << false << "";
    QTest::newRow("area, wrong MD5") << ReferenceFile::Area << scrambled(kOldArea) << areaAddress << false
                                     << false << "MD5";
    QTest::newRow("area, cut short") << ReferenceFile::Area << scrambled(cut) << areaAddress << false << false
                                     << "MD5";
    QTest::newRow("area, cut short, no digest")
        << ReferenceFile::Area << scrambled(cut) << kHost + "area.json" << false << false
        << "not a JSON array";
    QTest::newRow("area, scrambled file cut short")
        << ReferenceFile::Area << scrambled(kNewArea).left(5000) << kHost + "area.json" << false << false
        << "not a JSON array";
    // Bytes scrambled with a different key do not decrypt to JSON, so the area is refused as not
    // an array.
    QTest::newRow("area, other key") << ReferenceFile::Area
                                     << Encryptor("zqxwvcebrntmyulipokajshdgfmxnbvq").encrypt(kNewArea)
                                     << kHost + "area.json" << false << false << "not a JSON array";
    // Fifty countries is refused yet the fetched file is left in place, while 51 is accepted, so
    // an area needs more than 50 countries.
    QTest::newRow("area, 50 countries stay for inspection")
        << ReferenceFile::Area << scrambled(areaText(50, 3)) << kHost + "area.json" << false << true
        << "only 50";
    QTest::newRow("area, 51 countries")
        << ReferenceFile::Area << scrambled(areaText(51, 3)) << kHost + "area.json" << true << false << "";
    QTest::newRow("area, answer envelope") << ReferenceFile::Area << scrambled(R"({"code":0,"data":[]})")
                                           << kHost + "area.json" << false << false << "not a JSON array";
    QTest::newRow("isp table") << ReferenceFile::Isp << scrambled(kNewTable)
                               << kHost + "isp_" + md5Of(kNewTable) + ".json" << true << false << "";
    // A JSON object alone is not a table: an error object and, for time zones, a value that is not
    // a name are both refused.
    QTest::newRow("isp, error answer") << ReferenceFile::Isp << scrambled(R"({"code":404,"msg":"Not Found"})")
                                       << kHost + "isp.json" << false << false << "not a table";
    QTest::newRow("postal table") << ReferenceFile::Postal << scrambled(kNewTable)
                                  << kHost + "postal1665715217.json" << true << false << "";
    QTest::newRow("postal, HTML page") << ReferenceFile::Postal << scrambled("<html>502</html>")
                                       << kHost + "postal.json" << false << false << "not a table";
    QTest::newRow("time zones") << ReferenceFile::TimeZone << scrambled(kNewZones) << kHost + "time_zone.json"
                                << true << false << "";
    QTest::newRow("time zones, not names") << ReferenceFile::TimeZone << scrambled(R"({"US":[1]})")
                                           << kHost + "time_zone.json" << false << false << "not a table";
    // An empty row writes no download file, so swapIn has nothing to read.
    QTest::newRow("nothing fetched") << ReferenceFile::Isp << QByteArray() << kHost + "isp.json" << false
                                     << false << "cannot read";
}

// A good fetch replaces both copies and goes; anything else keeps both copies whole and logs why.
void TestReferenceFileRefresh::swapIn()
{
    QFETCH(ReferenceFile, file);
    QFETCH(QByteArray, fetched);
    QFETCH(QString, address);
    QFETCH(bool, replaced);
    QFETCH(bool, fetchedKept);
    QFETCH(QString, reason);
    writeGoodCopies(file);
    const ReferenceFileRefresh refresh(*m_paths);
    // An empty row skips the write, so the download path stays absent for the "nothing fetched"
    // case.
    if (!fetched.isEmpty())
        QVERIFY(store::saveFileAtomically(refresh.downloadPath(file), fetched));
    const QByteArray oldLocal = readBytes(refresh.localPath(file));
    const QByteArray oldInstallCopy = readBytes(refresh.installCopyPath(file));

    LogCapture capture;
    const ReferenceFileRefresh::Swap swap = refresh.swapIn(file, address);
    QCOMPARE(swap.replaced, replaced);
    // The fetched file is removed after success and after most refusals; only the 50-country case
    // keeps it.
    QCOMPARE(QFileInfo::exists(refresh.downloadPath(file)), fetchedKept);
    if (replaced) {
        // Both copies take the fetched bytes unchanged, still in their stored scrambled form.
        QCOMPARE(readBytes(refresh.localPath(file)), fetched);
        QCOMPARE(readBytes(refresh.installCopyPath(file)), fetched);
        // Area swaps return no parsed content, while the other files return the decrypted JSON.
        if (file == ReferenceFile::Area)
            QVERIFY(swap.content.isNull());
        else
            QCOMPARE(swap.content, QJsonDocument::fromJson(Encryptor().decrypt(fetched)));
    } else {
        QVERIFY2(swap.reason.contains(reason), qPrintable(swap.reason));
        QCOMPARE(readBytes(refresh.localPath(file)), oldLocal);
        QCOMPARE(readBytes(refresh.installCopyPath(file)), oldInstallCopy);
        // Each refusal is logged with the same reason text that the Swap carries.
        QVERIFY(capture.contains("refused: " + swap.reason));
        QVERIFY(swap.content.isNull());
    }
}

void TestReferenceFileRefresh::readOnlyInstallFolderStillUpdatesTheDataFolder()
{
    const ReferenceFileRefresh refresh(*m_paths);
    // A plain file where the config folder should be makes every write to the install copy fail.
    QVERIFY(QDir(m_paths->installFile("config")).removeRecursively());
    QVERIFY(store::writeRawFile(m_paths->installFile("config"), "a file where the folder should be"));
    QVERIFY(store::writeDataFile(refresh.downloadPath(ReferenceFile::Isp), kNewTable));
    LogCapture capture;
    // The swap still counts as replaced because the data-folder copy was written; the install
    // failure is only logged.
    QVERIFY(refresh.swapIn(ReferenceFile::Isp, kHost + "isp.json").replaced);
    QCOMPARE(store::readJsonfile(refresh.localPath(ReferenceFile::Isp)),
        QJsonDocument::fromJson(kNewTable).object());
    QVERIFY(capture.contains("cannot update"));
}

void TestReferenceFileRefresh::unwritableLocalFileKeepsEverything()
{
    const ReferenceFileRefresh refresh(*m_paths);
    // A folder in place of the local file: the atomic write cannot replace it.
    QVERIFY(QDir().mkpath(refresh.localPath(ReferenceFile::Isp)));
    QVERIFY(store::writeDataFile(refresh.installCopyPath(ReferenceFile::Isp), kOldTable));
    QVERIFY(store::writeDataFile(refresh.downloadPath(ReferenceFile::Isp), kNewTable));
    const ReferenceFileRefresh::Swap swap = refresh.swapIn(ReferenceFile::Isp, kHost + "isp.json");
    QVERIFY(!swap.replaced);
    // When the write fails, the download file stays and the install copy keeps its old table.
    QVERIFY(swap.reason.contains("cannot write"));
    QVERIFY(QFileInfo::exists(refresh.downloadPath(ReferenceFile::Isp)));
    QCOMPARE(store::readJsonfile(refresh.installCopyPath(ReferenceFile::Isp)),
        QJsonDocument::fromJson(kOldTable).object());
}

// The local service's own area file, fetched under its digest name, replaces the catalogue; the same bytes
// under another digest leave the catalogue read from the good copy as it was.
void TestReferenceFileRefresh::servedFileSwapsIntoACatalogue()
{
    // The source folder comes from an environment variable, and the file is read raw from the
    // local service's data tree.
    const QByteArray served
        = readBytes(qEnvironmentVariable("KAVOLI_SOURCE_DIR") + "/devservice/data/files/json/area.json");
    // An empty read would mean the file was not found, so this guards against a false pass.
    QVERIFY(served.size() > 1000);
    writeGoodCopies(ReferenceFile::Area);
    const ReferenceFileRefresh refresh(*m_paths);
    AreaCatalogue catalogue;
    QVERIFY(catalogue.readAreaList(refresh.localPath(ReferenceFile::Area)));
    QCOMPARE(catalogue.countries().size(), 60);

    QVERIFY(store::writeDataFile(refresh.downloadPath(ReferenceFile::Area), served));
    // The digest of the old area does not match the served bytes, so the swap is refused and the
    // catalogue still reads 60 countries.
    QVERIFY(!refresh.swapIn(ReferenceFile::Area, kHost + "area_" + md5Of(kOldArea) + ".json").replaced);
    QVERIFY(catalogue.readAreaList(refresh.localPath(ReferenceFile::Area)));
    QCOMPARE(catalogue.countries().size(), 60);

    // The refused swap removed the download file, so it is written again before the matching
    // attempt.
    QVERIFY(store::writeDataFile(refresh.downloadPath(ReferenceFile::Area), served));
    const QString address = kHost + "area_" + md5Of(served) + ".json";
    QVERIFY(refresh.swapIn(ReferenceFile::Area, address).replaced);
    QVERIFY(catalogue.readAreaList(refresh.localPath(ReferenceFile::Area)));
    QCOMPARE(catalogue.countries().size(), QJsonDocument::fromJson(served).array().size());
    // After the swap the local copy's digest equals the one in the address, so no further fetch is
    // needed.
    QVERIFY(!refresh.needsDownload(ReferenceFile::Area, address));
}

QTEST_GUILESS_MAIN(TestReferenceFileRefresh)
#include "tst_reference_file_refresh.moc"
