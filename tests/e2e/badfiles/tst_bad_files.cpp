// The client program started on a data folder whose files are damaged or cannot be written: it still shows
// its main window, says once which file is at fault, and leaves every good file as it was.
#include "store/encryptor.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Each value is one way to spoil the data folder; each data row pairs it with the path it spoils.
enum class Damage {
    SettingsNotJson,
    SettingsTruncated,
    SettingsArray,
    SettingsOtherKey,
    IniGarbage,
    DataFolderIsFile,
    TmpIsFile,
};

// A missing or unreadable file reads as an empty array, so comparing it with real content fails.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Parent folders are made first; the result is true only when the whole buffer was written. For
// the bad path "KavoliS5Proxy" the parent is Documents itself.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Builds a compact settings object whose password is encrypted with the given key. Two keys give
// files of the same shape that differ only in the password.
QByteArray settingsJson(const QByteArray &key)
{
    QJsonObject object;
    object.insert("username", "kavoli-user");
    object.insert("email", "user@kavoli.test");
    object.insert("password", Encryptor(key).encryptText("secret-pass"));
    object.insert("portNum", 12);
    object.insert("startPort", 20000);
    object.insert("autoclear", true);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

// Lets Damage serve as a QTest data column and pass through QFETCH.
Q_DECLARE_METATYPE(Damage)

class TestBadFiles : public QObject
{
    Q_OBJECT
private slots:
    void startsDespiteBadFile_data();
    void startsDespiteBadFile();
};

void TestBadFiles::startsDespiteBadFile_data()
{
    QTest::addColumn<Damage>("damage");
    QTest::addColumn<QString>("badFile"); // relative to Documents/
    QTest::addColumn<QString>("complaint"); // the one line that names the bad file
    QTest::addColumn<QStringList>("goodFiles"); // relative to Documents/, must stay byte-identical
    QTest::addColumn<QStringList>("alsoLogged"); // the steps of the start that run all the same

    const QString data = "KavoliS5Proxy/";
    // Rows that spoil proxy.json expect the area list and config.ini to stay untouched.
    const QStringList goodNoSettings = { data + "areaList.json", data + "tmp/config.ini" };
    QTest::newRow("proxy.json not JSON") << Damage::SettingsNotJson << data + "proxy.json"
                                         << "holds no JSON object" << goodNoSettings << QStringList();
    QTest::newRow("proxy.json truncated") << Damage::SettingsTruncated << data + "proxy.json"
                                          << "holds no JSON object" << goodNoSettings << QStringList();
    QTest::newRow("proxy.json an array") << Damage::SettingsArray << data + "proxy.json"
                                         << "holds no JSON object" << goodNoSettings << QStringList();
    QTest::newRow("password scrambled with another key")
        << Damage::SettingsOtherKey << data + "proxy.json"
        << "password scrambled with another key" << goodNoSettings << QStringList();
    QTest::newRow("config.ini binary garbage")
        << Damage::IniGarbage << data + "tmp/config.ini"
        << "damaged" << QStringList { data + "proxy.json", data + "areaList.json" } << QStringList();
    // With no data folder there is no good file to compare. The start must still reach the
    // temp-file error line and the install log request.
    QTest::newRow("data folder is a file")
        << Damage::DataFolderIsFile << QString("KavoliS5Proxy") << "cannot be created" << QStringList()
        << QStringList { "temp file is create error", "/client/log/install" };
    QTest::newRow("tmp is a file") << Damage::TmpIsFile << data + "tmp"
                                   << "cannot be created"
                                   << QStringList { data + "proxy.json", data + "areaList.json" }
                                   << QStringList { "/client/log/install" };
}

void TestBadFiles::startsDespiteBadFile()
{
    QFETCH(Damage, damage);
    QFETCH(QString, badFile);
    QFETCH(QString, complaint);
    QFETCH(QStringList, goodFiles);
    QFETCH(QStringList, alsoLogged);

    QTemporaryDir home;
    const QString documents = home.path() + "/Documents/";
    const QString buildDir = QString::fromLocal8Bit(qgetenv("KAVOLI_BUILD_DIR"));
    // The good settings are written with this key, and SettingsOtherKey writes the same fields
    // with a different one.
    const QByteArray fileKey = "m3Kp8vR2tW5s";

    // A working data folder first, then the damage on top of it.
    const QByteArray goodSettings = settingsJson(fileKey);
    QVERIFY(writeBytes(documents + "KavoliS5Proxy/proxy.json", goodSettings));
    QVERIFY(writeBytes(
        documents + "KavoliS5Proxy/areaList.json", readBytes(buildDir + "/bin/config/areaList.json")));
    // A start after the first one: the language is chosen already.
    QVERIFY(writeBytes(documents + "KavoliS5Proxy/tmp/config.ini",
        "[Tamselini]\ninstall=true\nlanguage=" + buildDir.toUtf8()
            + "/bin/Language/en_20240826.json\n"
              "languagecode=en\n\n[AutoProxy]\nautoCloseprogram=1\nautorunprogram=0\nlimithours=1\n"
              "delay_start=60\ndelay_end=120\n"));
    QByteArray badBytes;
    switch (damage) {
    case Damage::SettingsNotJson:
        badBytes = "this is not a settings file\n";
        break;
    case Damage::SettingsTruncated:
        // Cuts the JSON in half, leaving an unclosed object: 120 bytes keep the first 60.
        badBytes = goodSettings.left(goodSettings.size() / 2);
        break;
    case Damage::SettingsArray:
        // Valid JSON, but an array instead of an object.
        badBytes = "[" + goodSettings + "]";
        break;
    case Damage::SettingsOtherKey:
        badBytes = settingsJson("another-key!");
        break;
    case Damage::IniGarbage:
        // A fixed 4096-byte pattern, the same on every run: i = 0 gives 13, and i = 1 gives (7919
        // + 13) % 256 = 252.
        for (int i = 0; i < 4096; ++i)
            badBytes.append(char((i * 7919 + 13) % 256));
        break;
    case Damage::DataFolderIsFile:
        // The folder written above is removed whole, so the file written next takes its place.
        QVERIFY(QDir(documents + "KavoliS5Proxy").removeRecursively());
        badBytes = "a file where the data folder belongs\n";
        break;
    case Damage::TmpIsFile:
        // Removing tmp also removes the config.ini written above, so only proxy.json and
        // areaList.json remain as good files.
        QVERIFY(QDir(documents + "KavoliS5Proxy/tmp").removeRecursively());
        badBytes = "a file where the tmp folder belongs\n";
        break;
    }
    QVERIFY(writeBytes(documents + badFile, badBytes));
    // The snapshot is taken after the damage, so good files are compared with what the client
    // found at its start.
    QMap<QString, QByteArray> before;
    for (const QString &name : goodFiles)
        before.insert(name, readBytes(documents + name));

    QProcess client;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("TMPDIR", home.path());
    // The API base points the client at a local address. The other base variables are removed so
    // none of the runner's values reach it.
    env.insert("KAVOLI_API_BASE", "http://127.0.0.1:9");
    for (const char *name :
        { "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DOCUMENTS_DIR", "QT_SCALE_FACTOR",
            "KAVOLI_DOWNLOAD_BASE", "KAVOLI_TEST_BASE", "KAVOLI_RESOURCE_BASE", "KAVOLI_WEB_BASE" })
        env.remove(name);
    client.setProcessEnvironment(env);
    // Merged channels give one text in which the complaint and the alsoLogged lines are searched.
    client.setProcessChannelMode(QProcess::MergedChannels);
    client.start(buildDir + "/bin/KavoliProxy", QStringList());
    QVERIFY(client.waitForStarted());
    QString log;
    QTRY_VERIFY_WITH_TIMEOUT(
        (log += QString::fromUtf8(client.readAll())).contains("main window first frame"), 20000);
    client.terminate();
    // terminate() is tried first; kill() follows only if the client has not ended within ten
    // seconds.
    if (!client.waitForFinished(10000)) {
        client.kill();
        client.waitForFinished();
    }
    // Output written while the client shut down is added.
    log += QString::fromUtf8(client.readAll());

    // One line names the bad file and what is wrong with it.
    const QString badPath = QDir::cleanPath(documents + badFile);
    // Keeps the lines holding both the path and the complaint text. Exactly one must remain, so a
    // repeated complaint fails as well as a missing one.
    const QStringList complaints = log.split('\n').filter(badPath).filter(complaint);
    QVERIFY2(complaints.size() == 1, qPrintable(log));
    for (const QString &line : alsoLogged)
        QVERIFY2(log.contains(line), qPrintable(line + " is missing from:\n" + log));

    // Nothing the user had is lost: the bad bytes stay in place or are kept beside it.
    QVERIFY(readBytes(documents + badFile) == badBytes
        || readBytes(documents + badFile + ".damaged") == badBytes);
    for (const QString &name : goodFiles)
        QVERIFY2(readBytes(documents + name) == before.value(name), qPrintable(name + " changed"));
    // Where the store can be written, it holds the defaults again.
    if (damage != Damage::DataFolderIsFile && damage != Damage::TmpIsFile) {
        // For IniGarbage this means the garbage was replaced; in the other rows config.ini was a
        // good file that already held these values.
        const QByteArray ini = readBytes(documents + "KavoliS5Proxy/tmp/config.ini");
        QVERIFY2(ini.contains("[AutoProxy]") && ini.contains("delay_end=120"), ini.constData());
    }
}

QTEST_MAIN(TestBadFiles)
#include "tst_bad_files.moc"
