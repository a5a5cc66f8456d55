/*
 * Tests the country flag helpers: turning a picture address into a local file name and path,
 * telling remote http(s) addresses apart, picking country indexes by a search text or a
 * comma-separated code list, building CountryInfo objects, and fetching remote pictures into a
 * folder. init() gives each test, and each data row, a fresh temporary directory. Names the helper
 * has to change carry a suffix built from the whole address by tag(), so two addresses that clean
 * up to the same text still get different files. fetchPictures gets an injected download function,
 * so no network is used and a failed download is simulated by not writing the file.
 */
#include "model/country_flags.h"
#include "model/country_info.h"

#include <QCryptographicHash>
#include <QMetaProperty>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

namespace {

// The digest suffix a changed name carries.
QString tag(const QString &address)
{
    // A dash and the first 8 hex digits of the MD5 of the whole address, 9 characters in all; the
    // expected names place it before the extension, as in flag_of_us-<8 hex>.png.
    return "-" + QCryptographicHash::hash(address.toUtf8(), QCryptographicHash::Md5).toHex().left(8);
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // True only when the file opens and every byte is written; an empty array writes zero bytes
    // and still succeeds, which the makeCountryInfo test uses to leave an empty au.png.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class TestCountryFlags : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void pictureFileName_data();
    void pictureFileName();
    void isRemotePicture_data();
    void isRemotePicture();
    void select_data();
    void select();
    void countryInfoProperties();
    void makeCountryInfo();
    void fetchPictures();

private:
    // Replaced in init(), so every test function and data row starts with an empty directory.
    QScopedPointer<QTemporaryDir> m_dir;
};

void TestCountryFlags::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
}

void TestCountryFlags::pictureFileName_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("expected");
    auto row = [](const char *name, const QString &address, const QString &expected) {
        QTest::newRow(name) << address << expected;
    };
    // A name that needs no change is used as is, with no tag; the query and fragment never become
    // part of it.
    row("plain", "https://h.test/files/flags/us.png", "us.png");
    row("query and fragment dropped", "https://h.test/flags/us.png?v=2#top", "us.png");
    // No last segment, or a last segment of . or .., gives an empty name, meaning no file.
    row("no file name", "https://h.test/flags/", "");
    row("dot dot", "https://h.test/flags/..", "");
    row("dot", "https://h.test/flags/.", "");
    // Backslashes count as separators too, so only win.ini remains of the last segment.
    row("backslashes separate too", "https://h.test/x/..\\..\\win.ini", "win.ini");
    const QString encoded = "https://h.test/f/..%2F..%2Fetc%2Fpasswd";
    // The escapes are not decoded: each % and each leading dot becomes an underscore, inner dots
    // stay, and the tag goes at the very end.
    row("encoded traversal", encoded, "___2F.._2Fetc_2Fpasswd" + tag(encoded));
    const QString hidden = "https://h.test/f/.hidden.png";
    row("leading dot", hidden, "_hidden" + tag(hidden) + ".png");
    const QString spaced = "https://h.test/f/flag of us.png";
    // Spaces become underscores and the tag sits before the .png suffix.
    row("odd characters", spaced, "flag_of_us" + tag(spaced) + ".png");
    const QString accented = QString::fromUtf8("https://h.test/f/\xc3\xbcn\xc3\xaf.png");
    // Characters outside ASCII become underscores, as the expected name shows.
    row("non-ASCII", accented, "_n_" + tag(accented) + ".png");
    const QString device = "https://h.test/f/con.png";
    // con and COM1 are recognised in either case and get a leading underscore plus the tag, while
    // comx passes through unchanged.
    row("Windows device name", device, "_con" + tag(device) + ".png");
    const QString port = "https://h.test/f/COM1.gif";
    row("Windows port name", port, "_COM1" + tag(port) + ".gif");
    row("not a device name", "https://h.test/f/comx.png", "comx.png");
    const QString longName = "https://h.test/f/" + QString(200, 'a') + ".png";
    // 200 a's are cut to 92, so the stem, the 9-character tag and .png come to 105 characters.
    row("long name cut, suffix kept", longName, QString(92, 'a') + tag(longName) + ".png");
}

void TestCountryFlags::pictureFileName()
{
    QFETCH(QString, address);
    QFETCH(QString, expected);
    QCOMPARE(countryflags::pictureFileName(address), expected);
    const QString folder = m_dir->filePath("national");
    // For every row that yields a name, picturePath must place the file directly in the folder,
    // whatever separators or dots the address held.
    if (!expected.isEmpty())
        QCOMPARE(QFileInfo(countryflags::picturePath(folder, address)).absolutePath(), folder);
}

void TestCountryFlags::isRemotePicture_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("expected");
    // Only the scheme decides, in any case: http elsewhere in a file address, an ftp address or a
    // relative path doesn't count, and neither does an empty address.
    QTest::newRow("http") << "http://h.test/us.png" << true;
    QTest::newRow("HTTPS") << "HTTPS://h.test/us.png" << true;
    QTest::newRow("local file naming http") << "file:///etc/passwd?http" << false;
    QTest::newRow("ftp") << "ftp://h.test/http.png" << false;
    QTest::newRow("relative") << "national/http.png" << false;
    QTest::newRow("empty") << "" << false;
}

void TestCountryFlags::isRemotePicture()
{
    QFETCH(QString, address);
    QFETCH(bool, expected);
    QCOMPARE(countryflags::isRemotePicture(address), expected);
}

void TestCountryFlags::select_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("limit");
    QTest::addColumn<QVector<int>>("expected");
    // codes: US, GB, UA, AU
    QTest::newRow("value contained, any case") << "u"
                                               << "gb" << QVector<int> { 0, 2, 3 };
    QTest::newRow("no value, no limit: all") << ""
                                             << "" << QVector<int> { 0, 1, 2, 3 };
    QTest::newRow("limit one code") << ""
                                    << "gb" << QVector<int> { 1 };
    // Limit parts match in any case and in the order they are listed, so AU comes before US.
    QTest::newRow("limit codes in their order") << ""
                                                << "au,US" << QVector<int> { 3, 0 };
    // u matches US, UA and AU, then us matches US again, which is not added twice, giving 0, 2, 3.
    QTest::newRow("limit overlapping parts listed once") << ""
                                                         << "u,us" << QVector<int> { 0, 2, 3 };
    // Empty parts between commas are skipped instead of matching every code.
    QTest::newRow("limit empty parts skipped") << ""
                                               << "us,," << QVector<int> { 0 };
}

void TestCountryFlags::select()
{
    QFETCH(QString, value);
    QFETCH(QString, limit);
    QFETCH(QVector<int>, expected);
    QCOMPARE(countryflags::select({ "US", "GB", "UA", "AU" }, value, limit), expected);
}

// The screens bind to these names and change signals.
void TestCountryFlags::countryInfoProperties()
{
    const QMetaObject &meta = CountryInfo::staticMetaObject;
    QStringList bindings;
    // Only properties CountryInfo declares itself, from propertyOffset on, are listed, as
    // name:signal pairs in declaration order.
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i)
        bindings << QString(meta.property(i).name()) + ":" + meta.property(i).notifySignal().name();
    QCOMPARE(bindings, (QStringList { "qCode:codeChanged", "qName:nameChanged", "qPath:pathChanged" }));

    CountryInfo info;
    QSignalSpy pathChanged(&info, &CountryInfo::pathChanged);
    info.setQPath("https://h.test/us.png");
    info.setQPath("https://h.test/us.png");
    // Setting the same path twice emits pathChanged once.
    QCOMPARE(pathChanged.count(), 1);
}

void TestCountryFlags::makeCountryInfo()
{
    const QString folder = m_dir->filePath("national");
    const QVector<CountryFlag> flags
        = countryflags::parse(QJsonArray { QJsonObject { { "code", "US" }, { "name", "United States" },
                                               { "img", "https://h.test/flags/us.png" } },
            QJsonObject {
                { "code", "GB" }, { "name", "United Kingdom" }, { "img", "https://h.test/flags/gb.png" } },
            QJsonObject {
                { "code", "AU" }, { "name", "Australia" }, { "img", "https://h.test/flags/au.png" } } });
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(writeFile(folder + "/gb.png", "PNG"));
    QVERIFY(writeFile(folder + "/au.png", "")); // a failed earlier fetch

    QObject owner;
    // US has no file in the folder, so its remote address is kept; the object is parented to
    // owner.
    CountryInfo *us = countryflags::makeCountryInfo(flags[0], folder, &owner);
    QCOMPARE(us->parent(), &owner);
    QCOMPARE(us->qCode(), "US");
    // The display name is the code in brackets, a space, then the country name.
    QCOMPARE(us->qName(), "[US] United States");
    QCOMPARE(us->qPath(), "https://h.test/flags/us.png");
    // gb.png exists with content, so the path becomes its file URL; the empty au.png counts as
    // absent, so AU keeps its remote address.
    QCOMPARE(countryflags::makeCountryInfo(flags[1], folder, &owner)->qPath(),
        QUrl::fromLocalFile(folder + "/gb.png").toString());
    QCOMPARE(countryflags::makeCountryInfo(flags[2], folder, &owner)->qPath(), "https://h.test/flags/au.png");
}

// Only remote pictures are fetched, into the folder, and only those that arrived get a local path.
void TestCountryFlags::fetchPictures()
{
    const QString folder = m_dir->filePath("data/national");
    // Of the five paths only the first and third are remote with a file name; the file URL, the
    // file address with http in its query and the address with no file name are not downloaded.
    const QStringList paths = { "https://h.test/flags/us.png", QUrl::fromLocalFile("/x/gb.png").toString(),
        "https://h.test/flags/missing.png", "file:///etc/passwd?http", "https://h.test/flags/" };
    QStringList fetched;
    const auto download = [&](const QString &address, const QString &path) {
        fetched << address + " -> " + path;
        // missing.png is requested but never written, which stands for a failed download.
        if (!address.contains("missing"))
            writeFile(path, "PNG");
    };
    // The folder doesn't exist beforehand, yet the download writes into it and succeeds, so
    // fetchPictures must create it before downloading.
    const auto cached = countryflags::fetchPictures(paths, folder, download);
    QCOMPARE(fetched,
        (QStringList {
            paths[0] + " -> " + folder + "/us.png", paths[2] + " -> " + folder + "/missing.png" }));
    // Only index 0 comes back, paired with the file URL of its local copy; index 2 is left out
    // because no file arrived.
    QCOMPARE(cached.size(), 1);
    QCOMPARE(cached[0].first, 0);
    QCOMPARE(cached[0].second, QUrl::fromLocalFile(folder + "/us.png").toString());
}

QTEST_GUILESS_MAIN(TestCountryFlags)
#include "tst_country_flags.moc"
