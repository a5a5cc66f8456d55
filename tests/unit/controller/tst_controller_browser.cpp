/*
 * Tests the Controller's browser, autostart and time-zone operations on the process-wide instance,
 * with HOME and XDG_CONFIG_HOME inside a temporary folder. initTestCase sets that environment,
 * installs a process ender that records names instead of ending processes, and points the time and
 * date calls at a private bus name. init rebuilds a Chrome cache and two Firefox profiles, one
 * "default-release" and one "default", before each test. zoneSetAndRestored starts the private bus
 * and the service. The later zone tests reuse that bus and skip when it was never created, so they
 * depend on running after it. zoneOfCountry writes the time_zone.json that the later zone lookups
 * read.
 */
#include "../store/test_files.h"
#include "controller/controller.h"
#include "private_bus.h"

#include <QDBusInterface>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// The browser operations as the screens call them, on the real Controller with a private home folder, and
// the time zone through a stand-in of the time and date service on a private bus.
class TestControllerBrowser : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void clearsOnlyListedBrowsers_data();
    void clearsOnlyListedBrowsers();
    void webRtcOffInReleaseProfilesOnly();
    void webRtcOffWhenTheSettingsSayAtStart();
    void windowSizeFromTheChosenResolution();
    void startupEntry();
    void zoneOfCountry();
    void zoneSetAndRestored();
    void zoneRefusals_data();
    void zoneRefusals();
    void zoneWithoutService();

private:
    QString home(const QString &relative) const { return m_home.filePath(relative); }
    QString serviceZone() const;
    int serviceCalls() const;
    QTemporaryDir m_home;
    Controller *m_controller = nullptr;
    std::unique_ptr<PrivateBus> m_bus;
    // Cleared in init, so each row compares only its own calls.
    QList<QStringList> m_ended; // names of each ending of processes
};

namespace {
const char kChromeCache[] = ".cache/google-chrome/Default/Cache/Cache_Data";
const char kFirefoxCache[] = ".cache/mozilla/firefox";
const char kFirefoxProfiles[] = ".mozilla/firefox";
// Must be the same name for setTimeDateBus and PrivateBus, or the controller talks to a different
// connection.
const char kBusName[] = "kavoli-test-timedate";
// Set as TZ at start. currentTimeZone reports it, and the restore calls aim for it.
const char kStartZone[] = "Asia/Tokyo";

// A QVERIFY here returns only from this helper, so a failed write is recorded while the caller
// goes on.
void putFile(const QString &path, const QByteArray &bytes = "cached")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QVERIFY(writeBytes(path, bytes));
}
} // namespace

void TestControllerBrowser::initTestCase()
{
    QVERIFY(m_home.isValid());
    // The environment is set before Controller::getInstance is first called in this process.
    qputenv("HOME", QFile::encodeName(m_home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(".config")));
    // The zone found at start; only this process sees it.
    qputenv("TZ", kStartZone);
    QStandardPaths::setTestModeEnabled(true);
    m_controller = Controller::getInstance();
    m_controller->setInstallFolder(m_home.filePath("install"));
    // Each call records the list of process names and returns 0, so no real browser process is
    // touched.
    m_controller->setProcessEnder([this](const QStringList &names) {
        m_ended.append(names);
        return 0;
    });
    QCOMPARE(m_controller->currentTimeZone(), QString(kStartZone));
    // The bus is not running yet; only the name is fixed here.
    m_controller->setTimeDateBus(kBusName);
}

void TestControllerBrowser::init()
{
    m_ended.clear();
    // Both caches and both profiles are rebuilt, so every row starts with everything present.
    for (const char *folder : { ".cache", ".mozilla" })
        QDir(home(folder)).removeRecursively();
    putFile(home(kChromeCache) + "/index");
    putFile(home(kChromeCache) + "/blocks/data_1");
    putFile(home(QString(kFirefoxCache) + "/ab12.default-release/cache2/entries/E1"));
    putFile(home(QString(kFirefoxCache) + "/cd34.default/cache2/entries/E2"));
    putFile(home(QString(kFirefoxProfiles) + "/ab12.default-release/prefs.js"), "// prefs\n");
    putFile(home(QString(kFirefoxProfiles) + "/cd34.default/prefs.js"), "// prefs\n");
    putFile(home(QString(kFirefoxProfiles) + "/ab12.default-release/xulstore.json"), "{}");
    putFile(home(QString(kFirefoxProfiles) + "/cd34.default/xulstore.json"), "{}");
}

// startList is a comma-separated program list in which "Click to add program" names nothing. A
// browser is ended and cleared only when listed, under a Windows ".exe" name or a Linux name such
// as firefox-esr. Chrome also needs chromeSwitch on. The ending order follows the list order.
void TestControllerBrowser::clearsOnlyListedBrowsers_data()
{
    QTest::addColumn<QString>("startList");
    QTest::addColumn<bool>("chromeSwitch");
    QTest::addColumn<bool>("chromeCleared");
    QTest::addColumn<bool>("firefoxCleared");
    QTest::addColumn<QList<QStringList>>("ended");
    const QStringList chrome { "chrome", "google-chrome", "chromium", "chromium-browser" };
    const QStringList firefox { "firefox", "firefox-esr", "firefox-bin" };
    QTest::newRow("only chrome listed")
        << "Click to add program,chrome.exe" << true << true << false << QList<QStringList> { chrome };
    QTest::newRow("only firefox listed")
        << "Click to add program,firefox.exe" << true << false << true << QList<QStringList> { firefox };
    QTest::newRow("both listed") << "firefox.exe,chrome.exe" << true << true << true
                                 << QList<QStringList> { firefox, chrome };
    QTest::newRow("linux name listed")
        << "Click to add program,firefox-esr" << true << false << true << QList<QStringList> { firefox };
    QTest::newRow("chrome switched off")
        << "chrome.exe,firefox.exe" << false << false << true << QList<QStringList> { firefox };
    QTest::newRow("nothing listed") << "Click to add program" << true << false << false
                                    << QList<QStringList> {};
}

void TestControllerBrowser::clearsOnlyListedBrowsers()
{
    QFETCH(QString, startList);
    QFETCH(bool, chromeSwitch);
    QFETCH(bool, chromeCleared);
    QFETCH(bool, firefoxCleared);
    QFETCH(QList<QStringList>, ended);
    m_controller->setStart_Exe_name(startList);
    QSignalSpy messages(m_controller, &Controller::proxyClientMessage);
    // Every row succeeds and emits exactly one message with code 13, even when nothing was
    // cleared.
    QVERIFY(m_controller->clear_browser_cache(chromeSwitch, true, true, true));
    QCOMPARE(m_ended, ended);
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.at(0), (QVariantList { 13, true, QString("Browser cache cleared successfully") }));

    QCOMPARE(QFile::exists(home(kChromeCache) + "/index"), !chromeCleared);
    QCOMPARE(QFile::exists(home(kChromeCache) + "/blocks/data_1"), !chromeCleared);
    // Clearing deletes files but keeps folders.
    QVERIFY(QDir(home(kChromeCache) + "/blocks").exists());
    QCOMPARE(QFile::exists(home(QString(kFirefoxCache) + "/ab12.default-release/cache2/entries/E1")),
        !firefoxCleared);
    QVERIFY(QDir(home(QString(kFirefoxCache) + "/ab12.default-release/cache2/entries")).exists());
    // A profile without "release" in its name is never touched.
    QVERIFY(QFile::exists(home(QString(kFirefoxCache) + "/cd34.default/cache2/entries/E2")));
}

// Each call ends the Firefox processes and appends the pref line to release profiles only. Two
// calls append two lines, so nothing is de-duplicated. Once the profiles folder is gone, the
// folder is not recreated.
void TestControllerBrowser::webRtcOffInReleaseProfilesOnly()
{
    m_controller->sendWebRtc();
    m_controller->sendWebRtc();
    QCOMPARE(m_ended.size(), 2);
    QVERIFY(m_ended.first().contains("firefox-esr"));
    const QByteArray line = "user_pref(\"media.peerconnection.enabled\", false);";
    QCOMPARE(readBytes(home(QString(kFirefoxProfiles) + "/ab12.default-release/prefs.js")),
        "// prefs\n" + line + "\n" + line);
    QCOMPARE(readBytes(home(QString(kFirefoxProfiles) + "/cd34.default/prefs.js")), QByteArray("// prefs\n"));
    // No profiles at all: nothing happens.
    QDir(home(kFirefoxProfiles)).removeRecursively();
    m_controller->sendWebRtc();
    QVERIFY(!QDir(home(kFirefoxProfiles)).exists());
}

void TestControllerBrowser::webRtcOffWhenTheSettingsSayAtStart()
{
    // The flag is saved as true and then set false in memory. Reading the config back must restore
    // true and, at that point, write the pref line.
    m_controller->setAutoDisableWebRtc(true);
    m_controller->saveConfigToFile();
    m_controller->setAutoDisableWebRtc(false);
    QVERIFY(m_controller->readConfigFromFile());
    QVERIFY(m_controller->getAutoDisableWebRtc());
    QVERIFY(readBytes(home(QString(kFirefoxProfiles) + "/ab12.default-release/prefs.js"))
                .endsWith("user_pref(\"media.peerconnection.enabled\", false);"));
    // Saved as false again so later tests start without the flag.
    m_controller->setAutoDisableWebRtc(false);
    m_controller->saveConfigToFile();
}

void TestControllerBrowser::windowSizeFromTheChosenResolution()
{
    m_controller->setselectedBrowser_Resolution("1600 x 900");
    m_controller->getBrowser_Resolution();
    m_controller->setselectedBrowser_Resolution("Default");
    m_controller->getBrowser_Resolution(); // keeps 1600 x 900
    // The resolution list has 15 entries.
    QCOMPARE(m_controller->initResolutionList().size(), 15);
    // Width and height are written as strings into the main-window entry of the release profile's
    // xulstore.json. The other profile keeps "{}".
    QVERIFY(m_controller->setBrowserScreenResolution());
    const QJsonObject window = QJsonDocument::fromJson(
        readBytes(home(QString(kFirefoxProfiles) + "/ab12.default-release/xulstore.json")))
                                   .object()
                                   .value("chrome://browser/content/browser.xhtml")
                                   .toObject()
                                   .value("main-window")
                                   .toObject();
    QCOMPARE(window.value("width").toString(), QString("1600"));
    QCOMPARE(window.value("height").toString(), QString("900"));
    QCOMPARE(readBytes(home(QString(kFirefoxProfiles) + "/cd34.default/xulstore.json")), QByteArray("{}"));
}

// The desktop entry is created under XDG_CONFIG_HOME/autostart. Saving and reading the config then
// reports StartOpen "1". Deletion returns false once no entry is left.
void TestControllerBrowser::startupEntry()
{
    QVERIFY(m_controller->createLink());
    QVERIFY(QFile::exists(home(".config/autostart/KavoliProxy.desktop")));
    m_controller->saveConfigToFile();
    QVERIFY(m_controller->readConfigFromFile());
    QCOMPARE(m_controller->getStartOpen(), QString("1"));
    QVERIFY(m_controller->deleteStratUpLink());
    QVERIFY(!QFile::exists(home(".config/autostart/KavoliProxy.desktop")));
    QVERIFY(!m_controller->deleteStratUpLink()); // nothing left to remove
}

void TestControllerBrowser::zoneOfCountry()
{
    // Maps a country code to a Windows zone name. An unknown code yields an empty string.
    const QJsonObject zones { { "US", "Pacific Standard Time" }, { "IT", "W. Europe Standard Time" } };
    QVERIFY(m_controller->writeDataFile(
        m_controller->dataFolder() + "/time_zone.json", QJsonDocument(zones).toJson(QJsonDocument::Compact)));
    QCOMPARE(m_controller->choice_time_zone("IT"), QString("W. Europe Standard Time"));
    QCOMPARE(m_controller->choice_time_zone("XX"), QString());
}

QString TestControllerBrowser::serviceZone() const
{
    // A new interface is built on the private connection for each query.
    QDBusInterface service("org.freedesktop.timedate1", "/org/freedesktop/timedate1",
        "org.freedesktop.timedate1", m_bus->connection());
    return service.property("Timezone").toString();
}

int TestControllerBrowser::serviceCalls() const
{
    QDBusInterface service("org.freedesktop.timedate1", "/org/freedesktop/timedate1",
        "org.freedesktop.timedate1", m_bus->connection());
    // Used as the count of requests the service received, so a refusal before the service can be
    // told from one by it.
    return service.property("Calls").toInt();
}

void TestControllerBrowser::zoneSetAndRestored()
{
    // Kept even when start fails, so the QSKIP below skips only this test.
    m_bus = std::make_unique<PrivateBus>(kBusName);
    const QString why = m_bus->start();
    if (!why.isEmpty())
        QSKIP(qPrintable("no private bus: " + why));
    // The service program comes from KAVOLI_BUILD_DIR and is registered under the timedate1 name
    // with two zone arguments.
    QVERIFY(m_bus->startService(qEnvironmentVariable("KAVOLI_BUILD_DIR") + "/tests/fake_timedated",
        { "Etc/UTC", "Europe/Paris" }, "org.freedesktop.timedate1"));

    // The country of the line decides among the places of one Windows zone.
    const QString place = m_controller->choice_time_zone("IT");
    QVERIFY(m_controller->change_time_zone(place));
    QCOMPARE(serviceZone(), QString("Europe/Rome"));
    QVERIFY(m_controller->change_time_zone(m_controller->choice_time_zone("US")));
    QCOMPARE(serviceZone(), QString("America/Los_Angeles"));

    // Puts the service back to the zone found at start.
    QVERIFY(m_controller->get_now_time_zone());
    QCOMPARE(serviceZone(), QString(kStartZone));

    // At exit the start zone comes back only when the client changed it.
    QVERIFY(m_controller->change_time_zone("Tokyo Standard Time")); // the start zone itself
    // "Tokyo Standard Time" sets Asia/Tokyo, the start zone, so restoring at exit sends nothing
    // and the count is unchanged. After Pacific it must send Asia/Tokyo.
    const int calls = serviceCalls();
    m_controller->restoreTimeZoneAtExit();
    QCOMPARE(serviceCalls(), calls);
    QVERIFY(m_controller->change_time_zone("Pacific Standard Time"));
    m_controller->restoreTimeZoneAtExit();
    QCOMPARE(serviceZone(), QString(kStartZone));
}

// An empty place fails with any error text. An unknown Windows name fails with "unknown time zone"
// before the service. "Romance Standard Time" reaches the service, which refuses it.
void TestControllerBrowser::zoneRefusals_data()
{
    QTest::addColumn<QString>("place");
    QTest::addColumn<QString>("error");
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("not a zone") << "Nowhere Standard Time"
                                << "unknown time zone";
    QTest::newRow("no rights") << "Romance Standard Time"
                               << "InteractiveAuthorizationRequired";
}

void TestControllerBrowser::zoneRefusals()
{
    QFETCH(QString, place);
    QFETCH(QString, error);
    if (!m_bus)
        QSKIP("no private bus");
    const QString before = serviceZone();
    const int calls = serviceCalls();
    QVERIFY(!m_controller->change_time_zone(place));
    QCOMPARE(serviceZone(), before);
    QVERIFY2(m_controller->timeZoneError().contains(error), qPrintable(m_controller->timeZoneError()));
    // Only what names a zone reaches the service.
    QCOMPARE(serviceCalls(), calls + (error.isEmpty() || error.startsWith("unknown") ? 0 : 1));
}

void TestControllerBrowser::zoneWithoutService()
{
    if (!m_bus)
        QSKIP("no private bus");
    // The bus stays up but the service is gone, so the call fails with ServiceUnknown. A bus name
    // with no connection then gives some error text. The name is set back last.
    m_bus->stopServices();
    QVERIFY(!m_controller->change_time_zone("Pacific Standard Time"));
    QVERIFY(m_controller->timeZoneError().contains("ServiceUnknown"));
    m_controller->setTimeDateBus("kavoli-no-such-connection");
    QVERIFY(!m_controller->get_now_time_zone());
    QVERIFY(!m_controller->timeZoneError().isEmpty());
    m_controller->setTimeDateBus(kBusName);
}

QTEST_MAIN(TestControllerBrowser)
#include "tst_controller_browser.moc"
