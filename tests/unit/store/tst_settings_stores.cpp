/*
 * Exercises the on-disk stores: SettingsFile, which saves SettingsData as compact JSON with the
 * password scrambled by Encryptor and reads it back over a given current value; IniStore, a group
 * and key text store; CountryLimitFile; and the DataPaths layout they all take their paths from.
 * init gives every test function and data row a new empty temporary folder, and paths() roots the
 * data and install folders inside it, so tests never see each other's files. Failure cases use
 * helpers from test_files.h to write raw bytes, read them back and make writes fail inside a
 * scope, then check that the previous file survives byte for byte. One test drives a separate
 * ini_writer program and kills it mid-change.
 */
#include "store/country_limit_file.h"
#include "store/data_paths.h"
#include "store/encryptor.h"
#include "store/ini_store.h"
#include "store/settings_file.h"
#include "test_files.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <thread>
#include <vector>

namespace {

// Same key as the encryptor tests, so scrambled passwords here can be checked with
// Encryptor(kFileKey).
const QByteArray kFileKey = "m3Kp8vR2tW5s";

// Sets the fields a round trip should carry, with a password that mixes non-ASCII letters, '$' and
// a space; clearie, clearedge, autoCloseProgram and autoRunApp keep whatever SettingsData starts
// with.
SettingsData sampleSettings()
{
    SettingsData s;
    s.username = QStringLiteral("demo@kavoli.test");
    s.password = QStringLiteral("pä$$ wörd");
    s.email = QStringLiteral("demo@kavoli.test");
    s.version = QStringLiteral("122");
    s.showVersion = QStringLiteral("1.2.2");
    s.portNum = 45;
    s.startPort = 20000;
    s.sessionid = QStringLiteral("sess-1");
    s.limitCountry = QStringLiteral("CN,RU");
    s.uid = 4242;
    s.autoclear = true;
    s.clearchrome = true;
    s.clearfirefox = true;
    s.autoChangeTimeZone = true;
    s.autoDisableWebRtc = true;
    s.startopen = QStringLiteral("1");
    return s;
}

// Compares field by field so a failure names the field; version, showVersion and sessionid are not
// among them and are checked straight from the JSON where needed.
void compareSettings(const SettingsData &a, const SettingsData &b)
{
    QCOMPARE(a.username, b.username);
    QCOMPARE(a.password, b.password);
    QCOMPARE(a.email, b.email);
    QCOMPARE(a.portNum, b.portNum);
    QCOMPARE(a.startPort, b.startPort);
    QCOMPARE(a.limitCountry, b.limitCountry);
    QCOMPARE(a.uid, b.uid);
    QCOMPARE(a.autoclear, b.autoclear);
    QCOMPARE(a.clearchrome, b.clearchrome);
    QCOMPARE(a.clearie, b.clearie);
    QCOMPARE(a.clearedge, b.clearedge);
    QCOMPARE(a.clearfirefox, b.clearfirefox);
    QCOMPARE(a.autoCloseProgram, b.autoCloseProgram);
    QCOMPARE(a.autoChangeTimeZone, b.autoChangeTimeZone);
    QCOMPARE(a.autoRunApp, b.autoRunApp);
    QCOMPARE(a.autoDisableWebRtc, b.autoDisableWebRtc);
    QCOMPARE(a.startopen, b.startopen);
}

} // namespace

class TestSettingsStores : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void settingsRoundTrip();
    void settingsFileFormat();
    void settingsReadRules_data();
    void settingsReadRules();
    void settingsMissingFile();
    void settingsDamagedFile_data();
    void settingsDamagedFile();
    void settingsSaveKeepsPortsInRange_data();
    void settingsSaveKeepsPortsInRange();
    void settingsSaveKeepsDamagedFile_data();
    void settingsSaveKeepsDamagedFile();
    void settingsPasswordWithOtherKey();
    void loggedOutKeepsPreferences();
    void settingsSaveFailures();
    void iniStoreReadWrite();
    void iniStoreRemoveGroup();
    void iniStoreFailures();
    void iniStoreDamagedFile();
    void iniStoreWritesFromThreads();
    void iniStoreKilledMidChange();
    void countryLimitFile();
    void dataPaths();
    void userFolderStaysInDataFolder_data();
    void userFolderStaysInDataFolder();

private:
    // Built afresh on each call from m_dir, so it always points into the current test's folder.
    DataPaths paths() const { return DataPaths(m_dir->filePath("data"), m_dir->filePath("install")); }
    // Replaced in init before each test function and data row; QTemporaryDir removes its folder
    // when destroyed, so the previous test's files go with the reset.
    QScopedPointer<QTemporaryDir> m_dir;
};

void TestSettingsStores::initTestCase()
{
    // Keeps QStandardPaths lookups in its test locations for the whole run.
    QStandardPaths::setTestModeEnabled(true);
}

void TestSettingsStores::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
}

void TestSettingsStores::settingsRoundTrip()
{
    const SettingsFile file(paths(), kFileKey);
    QVERIFY(file.save(sampleSettings()).ok);
    // Reading into a default SettingsData shows the values come from the file, not from the
    // current value passed in.
    const SettingsFile::ReadResult read = file.read(SettingsData());
    // opened says the file could be opened and applied that its JSON object was taken;
    // settingsMissingFile and settingsDamagedFile each show one of them false.
    QVERIFY(read.opened);
    QVERIFY(read.applied);
    compareSettings(read.settings, sampleSettings());
    // The per-user folder exists after reading.
    QVERIFY(QFileInfo(paths().userFolder(QStringLiteral("demo@kavoli.test"))).isDir());
}

void TestSettingsStores::settingsFileFormat()
{
    // An old-format settings file under install/config must be deleted by a successful save.
    QDir().mkpath(m_dir->filePath("install/config"));
    QVERIFY(writeBytes(paths().oldSettingsFile(), "{}"));
    const SettingsFile file(paths(), kFileKey);
    QVERIFY(file.save(sampleSettings()).ok);
    QVERIFY(!QFile::exists(paths().oldSettingsFile()));

    const QByteArray bytes = readBytes(paths().settingsFile());
    QVERIFY(!bytes.contains("w\xc3\xb6rd")); // the password is never stored in the clear
    // No newline anywhere means the JSON is written compact, on one line.
    QVERIFY(!bytes.contains('\n'));
    const QJsonObject object = QJsonDocument::fromJson(bytes).object();
    // QJsonObject::keys returns its keys sorted, upper case before lower, so this list is in that
    // order and the comparison pins the exact set of 20 keys, no more and no fewer.
    const QStringList keys { "Auto_Disable_WebRtc", "auto_change_timezone", "auto_close_program",
        "auto_run_app", "autoclear", "clearchrome", "clearedge", "clearfirefox", "clearie", "email",
        "limitCountry", "password", "portNum", "sessionid", "showVersion", "startPort", "startopen", "uid",
        "username", "version" };
    QCOMPARE(object.keys(), keys);
    // The stored password is scrambled text that decryptText turns back into the original string.
    QCOMPARE(
        Encryptor(kFileKey).decryptText(object.value("password").toString()), QStringLiteral("pä$$ wörd"));
    QCOMPARE(object.value("sessionid").toString(), QStringLiteral("sess-1"));
    QCOMPARE(object.value("uid").toInt(), 4242);
    // Only the owner may read and write, since the file holds the scrambled password and the
    // session id.
    QCOMPARE(QFile::permissions(paths().settingsFile()),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
}

void TestSettingsStores::settingsReadRules_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("portNum");
    QTest::addColumn<int>("startPort");
    // Rows without autoclear expect false although the current value is true: a missing boolean
    // reads as false, while only the two port values fall back to the current ones.
    QTest::addColumn<bool>("autoclear");
    // Current values before the read: 30 ports from 10000, autoclear on.
    QTest::newRow("portNum 0 kept") << QByteArray("{\"portNum\":0,\"startPort\":12000}") << 30 << 12000
                                    << false;
    QTest::newRow("portNum negative kept")
        << QByteArray("{\"portNum\":-5,\"startPort\":12000}") << 30 << 12000 << false;
    QTest::newRow("portNum taken") << QByteArray("{\"portNum\":40,\"startPort\":12000}") << 40 << 12000
                                   << false;
    // 65530 plus 6 ports ends at 65535, the last valid port, so the table fits and both values are
    // taken.
    QTest::newRow("highest table taken")
        << QByteArray("{\"portNum\":6,\"startPort\":65530}") << 6 << 65530 << false;
    // Out of range: the current value stays.
    QTest::newRow("startPort 0 kept")
        << QByteArray("{\"portNum\":40,\"startPort\":0}") << 40 << 10000 << false;
    // startPort must be a JSON number; text is not converted.
    QTest::newRow("startPort as text kept")
        << QByteArray("{\"startPort\":\"20000\"}") << 30 << 10000 << false;
    QTest::newRow("startPort past 65535 kept") << QByteArray("{\"startPort\":70000}") << 30 << 10000 << false;
    QTest::newRow("startPort negative kept") << QByteArray("{\"startPort\":-5}") << 30 << 10000 << false;
    // 2e9 is a valid JSON number but too many ports, so only startPort is taken.
    QTest::newRow("portNum huge kept")
        << QByteArray("{\"portNum\":2e9,\"startPort\":12000}") << 30 << 12000 << false;
    // 65530 plus 40 ports would run to 65569, so both values keep their current 30 and 10000.
    QTest::newRow("table past 65535 kept")
        << QByteArray("{\"portNum\":40,\"startPort\":65530}") << 30 << 10000 << false;
    // With no ports in the file both stay at their current values, while autoclear true is taken.
    QTest::newRow("startPort missing kept") << QByteArray("{\"autoclear\":true}") << 30 << 10000 << true;
    // Mistyped values: portNum keeps its current value, but the mistyped boolean reads as false,
    // like a missing one.
    QTest::newRow("wrong types") << QByteArray("{\"portNum\":\"50\",\"autoclear\":\"yes\"}") << 30 << 10000
                                 << false;
}

void TestSettingsStores::settingsReadRules()
{
    QFETCH(QByteArray, json);
    QFETCH(int, portNum);
    QFETCH(int, startPort);
    QFETCH(bool, autoclear);
    // The data folder must exist before writeBytes can create the settings file in it.
    QDir().mkpath(paths().dataFolder());
    QVERIFY(writeBytes(paths().settingsFile(), json));
    SettingsData current;
    // Non-default current values show which fields the read replaces: autoclear and username are
    // overwritten even when the file lacks them.
    current.autoclear = true;
    current.username = QStringLiteral("old");
    const SettingsFile::ReadResult read = SettingsFile(paths(), kFileKey).read(current);
    QVERIFY(read.applied);
    QCOMPARE(read.settings.portNum, portNum);
    QCOMPARE(read.settings.startPort, startPort);
    QCOMPARE(read.settings.autoclear, autoclear);
    QCOMPARE(read.settings.username, QString()); // a missing key reads as empty
}

void TestSettingsStores::settingsMissingFile()
{
    // ignoreMessage also fails the test if this exact debug line is never logged.
    QTest::ignoreMessage(QtDebugMsg, "<--file open failed-->");
    const SettingsFile::ReadResult read = SettingsFile(paths(), kFileKey).read(sampleSettings());
    // current is returned unchanged when the file cannot be opened.
    QVERIFY(!read.opened);
    compareSettings(read.settings, sampleSettings());
}

void TestSettingsStores::settingsDamagedFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("cut short") << QByteArray("{\"username\":\"x\",\"portN");
    // A whole-file Encryptor text is valid Base64 but not JSON, so it counts as damage like the
    // other rows; its salt makes it different on each run.
    QTest::newRow("scrambled whole") << Encryptor(kFileKey).encrypt("{\"username\":\"x\"}");
    QTest::newRow("array") << QByteArray("[{\"username\":\"x\"}]");
    QTest::newRow("binary") << QByteArray("\0\xff\xfe{", 4);
    QTest::newRow("empty") << QByteArray();
}

void TestSettingsStores::settingsDamagedFile()
{
    QFETCH(QByteArray, content);
    QDir().mkpath(paths().dataFolder());
    QVERIFY(writeBytes(paths().settingsFile(), content));
    QTest::ignoreMessage(
        QtWarningMsg, QRegularExpression(QStringLiteral("holds no JSON object, settings unchanged")));
    const SettingsFile::ReadResult read = SettingsFile(paths(), kFileKey).read(sampleSettings());
    QVERIFY(read.opened);
    QVERIFY(!read.applied);
    compareSettings(read.settings, sampleSettings());
    // Reading never rewrites or moves a damaged file; only a save sets it aside.
    QCOMPARE(readBytes(paths().settingsFile()), content);
}

void TestSettingsStores::settingsSaveKeepsPortsInRange_data()
{
    // Columns are qint64, but every value fits an int and is cast before the save; out-of-range
    // values come back as 30 and 10000.
    QTest::addColumn<qint64>("portNum");
    QTest::addColumn<qint64>("startPort");
    QTest::addColumn<int>("savedPortNum");
    QTest::addColumn<int>("savedStartPort");
    QTest::newRow("in range") << qint64(45) << qint64(20000) << 45 << 20000;
    QTest::newRow("startPort past 65535") << qint64(30) << qint64(70000) << 30 << 10000;
    QTest::newRow("startPort negative") << qint64(30) << qint64(-5) << 30 << 10000;
    QTest::newRow("portNum huge") << qint64(2000000000) << qint64(12000) << 30 << 12000;
    // 40 ports from 65530 would pass 65535, so both values fall back, not only startPort.
    QTest::newRow("table past 65535") << qint64(40) << qint64(65530) << 30 << 10000;
}

void TestSettingsStores::settingsSaveKeepsPortsInRange()
{
    QFETCH(qint64, portNum);
    QFETCH(qint64, startPort);
    QFETCH(int, savedPortNum);
    QFETCH(int, savedStartPort);
    SettingsData settings = sampleSettings();
    settings.portNum = int(portNum);
    settings.startPort = int(startPort);
    QVERIFY(SettingsFile(paths(), kFileKey).save(settings).ok);
    const QJsonObject object = QJsonDocument::fromJson(readBytes(paths().settingsFile())).object();
    QCOMPARE(object.value("portNum").toInt(), savedPortNum);
    QCOMPARE(object.value("startPort").toInt(), savedStartPort);
}

// A settings file that cannot be read is set aside before the next save replaces it, as the INI store does.
void TestSettingsStores::settingsSaveKeepsDamagedFile_data()
{
    // Reuses the damaged-file rows, including the empty file.
    settingsDamagedFile_data();
}

void TestSettingsStores::settingsSaveKeepsDamagedFile()
{
    QFETCH(QByteArray, content);
    QDir().mkpath(paths().dataFolder());
    QVERIFY(writeBytes(paths().settingsFile(), content));
    // Only non-empty damage is reported and copied aside.
    if (!content.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("proxy.json was damaged"));
    QVERIFY(SettingsFile(paths(), kFileKey).save(sampleSettings()).ok);
    QVERIFY(QJsonDocument::fromJson(readBytes(paths().settingsFile())).isObject());
    // The damaged bytes are kept beside the settings file, under its name plus .damaged.
    const QString copy = paths().settingsFile() + ".damaged";
    QCOMPARE(QFile::exists(copy), !content.isEmpty()); // an empty file holds nothing worth keeping
    QCOMPARE(readBytes(copy), content);

    // A good file is replaced without a copy.
    QVERIFY(QFile::remove(copy) || content.isEmpty());
    QVERIFY(SettingsFile(paths(), kFileKey).save(sampleSettings()).ok);
    QVERIFY(!QFile::exists(copy));
}

void TestSettingsStores::settingsPasswordWithOtherKey()
{
    // Saved under a key other than kFileKey, then read back with kFileKey.
    QVERIFY(SettingsFile(paths(), "zqxwvcebrntmyulipokajshdgfmxnbvq").save(sampleSettings()).ok);
    QTest::ignoreMessage(
        QtWarningMsg, QRegularExpression("proxy.json holds a password scrambled with another key"));
    const SettingsFile::ReadResult read = SettingsFile(paths(), kFileKey).read(SettingsData());
    // The rest of the file is still applied; only the password, which will not decrypt intact
    // under kFileKey, is emptied and flagged.
    QVERIFY(read.applied);
    QVERIFY(read.passwordLost);
    QCOMPARE(read.settings.password, QString());
    QCOMPARE(read.settings.email, sampleSettings().email);
}

void TestSettingsStores::loggedOutKeepsPreferences()
{
    const SettingsFile file(paths(), kFileKey);
    // loggedOut returns settings stripped of the login fields, while email and the preferences
    // stay.
    QVERIFY(file.save(SettingsFile::loggedOut(sampleSettings())).ok);
    const QJsonObject object = QJsonDocument::fromJson(readBytes(paths().settingsFile())).object();
    QCOMPARE(object.value("username").toString(), QString());
    QCOMPARE(object.value("sessionid").toString(), QString());
    // toInt(-1) tells a missing uid apart from a stored 0.
    QCOMPARE(object.value("uid").toInt(-1), 0);
    // The password key is still written, as scrambled empty text.
    QCOMPARE(Encryptor(kFileKey).decrypt(object.value("password").toString().toLatin1()), QByteArray());
    QCOMPARE(object.value("email").toString(), QStringLiteral("demo@kavoli.test"));
    QCOMPARE(object.value("version").toString(), QStringLiteral("122"));
    QCOMPARE(object.value("showVersion").toString(), QStringLiteral("1.2.2"));
    QCOMPARE(object.value("limitCountry").toString(), QStringLiteral("CN,RU"));
    QCOMPARE(object.value("portNum").toInt(), 45);
    QCOMPARE(object.value("autoclear").toBool(), true);
}

void TestSettingsStores::settingsSaveFailures()
{
    const SettingsFile file(paths(), kFileKey);
    QVERIFY(file.save(sampleSettings()).ok);
    const QByteArray good = readBytes(paths().settingsFile());
    {
        // While this guard lives, the save must fail and report a non-empty error.
        DiskFullGuard diskFull(64);
        const SettingsFile::SaveResult result = file.save(SettingsFile::loggedOut(sampleSettings()));
        QVERIFY(!result.ok);
        QVERIFY(!result.error.isEmpty());
    }
    // Once the guard is gone, the earlier file is unchanged byte for byte, so a failed save leaves
    // no partial file in its place.
    QCOMPARE(readBytes(paths().settingsFile()), good);

    // Data folder that cannot exist: a regular file stands where it should be.
    QVERIFY(writeBytes(m_dir->filePath("blocked"), "x"));
    const SettingsFile blocked(DataPaths(m_dir->filePath("blocked/data"), QString()), kFileKey);
    QVERIFY(!blocked.save(sampleSettings()).ok);
}

void TestSettingsStores::iniStoreReadWrite()
{
    IniStore ini(paths().iniStore());
    QCOMPARE(ini.read("AutoProxy", "limithours"), QString()); // missing file reads ""
    // Reading creates nothing; the first write creates the tmp folder and the file.
    QVERIFY(!QFile::exists(paths().iniStore()));
    QVERIFY(ini.write("AutoProxy", "limithours", "1")); // creates the tmp folder
    QVERIFY(ini.write("Tamselini", "language", QStringLiteral("中文 (繁體)")));
    QVERIFY(ini.write("program", "custom_port", "a,b"));
    // A second store on the same file sees the values at once.
    IniStore other(paths().iniStore());
    QCOMPARE(other.read("AutoProxy", "limithours"), QStringLiteral("1"));
    QCOMPARE(other.read("Tamselini", "language"), QStringLiteral("中文 (繁體)"));
    QCOMPARE(other.read("program", "custom_port"), QStringLiteral("a,b"));
    QVERIFY(readBytes(paths().iniStore()).contains(QStringLiteral("中文").toUtf8()));

    // Hand-edited value with unquoted commas.
    QVERIFY(writeBytes(paths().iniStore(), "[finger]\nuser_id=1,2,3\n"));
    // The commas come back as part of one string, not split apart.
    QCOMPARE(ini.read("finger", "user_id"), QStringLiteral("1,2,3"));
}

void TestSettingsStores::iniStoreRemoveGroup()
{
    IniStore ini(paths().iniStore());
    QVERIFY(ini.write("finger", "user_id", "7"));
    QVERIFY(ini.write("finger", "window_1", "x"));
    QVERIFY(ini.write("fingerprint", "keep", "y"));
    QVERIFY(ini.write("AutoProxy", "delay_start", "60"));
    // Removes that group and its keys only; a group whose name merely starts the same way, like
    // fingerprint, survives.
    QVERIFY(ini.removeGroup("finger"));
    QCOMPARE(ini.read("finger", "user_id"), QString());
    QCOMPARE(ini.read("finger", "window_1"), QString());
    QCOMPARE(ini.read("fingerprint", "keep"), QStringLiteral("y"));
    QCOMPARE(ini.read("AutoProxy", "delay_start"), QStringLiteral("60"));
}

void TestSettingsStores::iniStoreFailures()
{
    QVERIFY(writeBytes(m_dir->filePath("blocked"), "x"));
    // blocked is a file, so the store's folder cannot be created: read gives empty and write gives
    // false.
    IniStore blocked(m_dir->filePath("blocked/tmp/config.ini"));
    QCOMPARE(blocked.read("AutoProxy", "limithours"), QString());
    QVERIFY(!blocked.write("AutoProxy", "limithours", "1"));

    // A full disk leaves the previous file whole, whether it fills up early or near the end of the file.
    IniStore ini(paths().iniStore());
    QVERIFY(ini.write("AutoProxy", "limithours", "1"));
    const QByteArray good = readBytes(paths().iniStore());
    // Two limits: 16 bytes fails at the start of the new file, and the old size plus 8 fails near
    // its end, because the new value alone is 64 characters.
    for (const rlim_t room : { rlim_t(16), rlim_t(good.size() + 8) }) {
        {
            DiskFullGuard diskFull(room);
            QVERIFY(!ini.write("AutoProxy", "delay_end", QString(64, QLatin1Char('9'))));
        }
        // Outside the guard the old file is byte for byte as before and still readable.
        QCOMPARE(readBytes(paths().iniStore()), good);
        QCOMPARE(ini.read("AutoProxy", "limithours"), QStringLiteral("1"));
    }
}

void TestSettingsStores::iniStoreDamagedFile()
{
    // A valid AutoProxy group followed by an unclosed group header and an unterminated quote.
    const QByteArray damaged = "[AutoProxy]\nlimithours=1\n[broken\nx=\"unterminated\n\0\xff";
    QDir().mkpath(paths().tmpFolder());
    QVERIFY(writeBytes(paths().iniStore(), damaged));
    IniStore ini(paths().iniStore());
    // Reading still finds keys in the readable part before the damage.
    QCOMPARE(ini.read("AutoProxy", "limithours"), QStringLiteral("1"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("was damaged; rewritten")));
    // The first write logs a warning, keeps the old bytes in a .damaged copy and rewrites the file
    // with the values it could read plus the new one.
    QVERIFY(ini.write("AutoProxy", "delay_end", "120"));
    QCOMPARE(ini.read("AutoProxy", "limithours"), QStringLiteral("1"));
    QCOMPARE(ini.read("AutoProxy", "delay_end"), QStringLiteral("120"));
    QCOMPARE(readBytes(paths().iniStore() + ".damaged"), damaged);
}

void TestSettingsStores::iniStoreWritesFromThreads()
{
    // Each change rewrites the whole file; none may be lost when threads write at the same time.
    std::vector<std::thread> threads;
    // 4 threads each write 10 distinct keys into one group through their own IniStore, so 40 keys
    // must be present afterwards; only the final content is checked, not each write's result.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([this, t]() {
            IniStore ini(paths().iniStore());
            for (int i = 0; i < 10; ++i)
                ini.write(
                    QStringLiteral("finger"), QStringLiteral("w%1_%2").arg(t).arg(i), QString::number(i));
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    // A new store reads the file after all threads have joined.
    IniStore ini(paths().iniStore());
    for (int t = 0; t < 4; ++t) {
        for (int i = 0; i < 10; ++i)
            QCOMPARE(ini.read("finger", QStringLiteral("w%1_%2").arg(t).arg(i)), QString::number(i));
    }
}

// A writer killed at any moment leaves the store whole and nothing in the system's temporary folder; what it
// left beside the store goes with the next change.
void TestSettingsStores::iniStoreKilledMidChange()
{
    // A private TMPDIR lets the test see anything the writer leaves in the system temporary
    // folder.
    const QString tempFolder = m_dir->filePath("systemtmp");
    QVERIFY(QDir().mkpath(tempFolder));
    QVERIFY(QDir().mkpath(paths().tmpFolder()));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TMPDIR", tempFolder);
    for (int round = 0; round < 12; ++round) {
        QProcess writer;
        writer.setProcessEnvironment(env);
        // ini_writer is started from this test's own folder with the store path; each round waits
        // until the store exists before the kill.
        writer.start(QCoreApplication::applicationDirPath() + "/ini_writer", { paths().iniStore() });
        QVERIFY(writer.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(paths().iniStore()), 5000);
        // The kill lands 20 to 99 ms in, since bounded(80) yields 0 to 79, so kills hit varied
        // points of a change.
        QTest::qWait(20 + QRandomGenerator::global()->bounded(80));
        writer.kill();
        QVERIFY(writer.waitForFinished());
        IniStore ini(paths().iniStore());
        // After every kill the store must still give a value for delay_start.
        QVERIFY(!ini.read("AutoProxy", "delay_start").isEmpty());
    }
    // Hidden entries count too; none may be left in the redirected temporary folder after 12
    // kills.
    QCOMPARE(
        QDir(tempFolder).entryList(QDir::Hidden | QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
    // The next change from an ordinary store must clear any scratch files that killed writers left
    // in the tmp folder.
    QVERIFY(IniStore(paths().iniStore()).write("AutoProxy", "delay_start", "60"));
    // (QSaveFile's own temporary file, named config.ini.XXXXXX, can outlive a kill in the instant it is
    // renamed into place; that one is Qt's and is not looked at here.)
    QCOMPARE(
        QDir(paths().tmpFolder()).entryList({ "*scratch*" }, QDir::Hidden | QDir::AllEntries), QStringList());
    QCOMPARE(IniStore(paths().iniStore()).read("AutoProxy", "delay_start"), QStringLiteral("60"));
}

void TestSettingsStores::countryLimitFile()
{
    // A read before any save finds no file, returns empty and logs exactly 'data: '.
    CountryLimitFile file(paths().countryLimitFile());
    QTest::ignoreMessage(QtDebugMsg, "data: ");
    QCOMPARE(file.read(), QString());
    QVERIFY(file.save(QStringLiteral("CN,RU,Côte d'Ivoire")));
    // save creates the install config folder it needs.
    QVERIFY(QFileInfo(m_dir->filePath("install/config/countrylimit.ini")).isFile());
    QCOMPARE(file.read(), QStringLiteral("CN,RU,Côte d'Ivoire"));

    QVERIFY(writeBytes(m_dir->filePath("blocked"), "x"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^<File save failed>")));
    // A regular file in place of the folder makes save return false and log a warning that starts
    // with '<File save failed>'.
    QVERIFY(!CountryLimitFile(m_dir->filePath("blocked/config/countrylimit.ini")).save("CN"));
}

void TestSettingsStores::dataPaths()
{
    // The settings JSON and the user folders sit directly in the data folder, the INI store in its
    // tmp subfolder, and the install marker and country list in the install folder's config
    // subfolder.
    const DataPaths p = paths();
    QCOMPARE(p.settingsFile(), m_dir->filePath("data/proxy.json"));
    QCOMPARE(p.iniStore(), m_dir->filePath("data/tmp/config.ini"));
    QCOMPARE(p.tmpFolder(), m_dir->filePath("data/tmp"));
    QCOMPARE(p.installMarker(), m_dir->filePath("install/config/install.ini"));
    QCOMPARE(p.countryLimitFile(), m_dir->filePath("install/config/countrylimit.ini"));
    QCOMPARE(p.userFolder("demo@kavoli.test"), m_dir->filePath("data/demo@kavoli.test"));

    // HOME points at the temporary folder before the documents location is looked up; system()
    // must put its data folder in a fixed subfolder there and take the install folder from the
    // running program's folder.
    qputenv("HOME", QFile::encodeName(m_dir->path()));
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QCOMPARE(DataPaths::system().dataFolder(), documents + "/KavoliS5Proxy");
    QCOMPARE(DataPaths::system().installFolder(), QCoreApplication::applicationDirPath());
}

void TestSettingsStores::userFolderStaysInDataFolder_data()
{
    // Slashes and backslashes become '_', and a name made only of dots has each dot replaced, so
    // '..' becomes '__' while '../../etc' keeps its dots as '.._.._etc'.
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("folderName");
    QTest::newRow("e-mail") << "a.b@c.test"
                            << "a.b@c.test";
    QTest::newRow("parent") << ".."
                            << "__";
    QTest::newRow("dot") << "."
                         << "_";
    QTest::newRow("slashes") << "../../etc"
                             << ".._.._etc";
    QTest::newRow("backslashes") << "..\\..\\x"
                                 << ".._.._x";
}

void TestSettingsStores::userFolderStaysInDataFolder()
{
    QFETCH(QString, account);
    QFETCH(QString, folderName);
    // Each row's result must be exactly one level below the data folder.
    QCOMPARE(paths().userFolder(account), paths().dataFolder() + "/" + folderName);
}

QTEST_GUILESS_MAIN(TestSettingsStores)
#include "tst_settings_stores.moc"
