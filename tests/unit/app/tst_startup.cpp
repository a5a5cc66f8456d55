/*
 * Unit tests for the startup helpers. They cover command-line parsing and how its result is
 * applied to the Controller singleton, the high-DPI threshold and the OpenGL usability rule. They
 * also cover copying the agent program and the reference JSON files from the install folder, the
 * install bookkeeping that reports an operation code and writes INI defaults, and QML type
 * registration. init gives each test function and each data row a fresh temporary tree with a data
 * folder and an install folder reached through DataPaths. Standard paths run in test mode for the
 * whole run.
 */
#include "app/opengl_probe.h"
#include "app/startup.h"
#include "controller/controller.h"
#include "model/update_info.h"
#include "model/user_info.h"
#include "store/data_paths.h"
#include "store/ini_store.h"
#include "ui/clipboard.h"
#include "ui/frameless_window.h"
#include "ui/my_menu.h"

#include <QQmlComponent>
#include <QQmlEngine>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using startup::CommandLine;

class TestStartup : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void commandLine_data();
    void commandLine();
    void commandLineReachesController();
    void highDpi_data();
    void highDpi();
    void openGlUsable_data();
    void openGlUsable();
    void agentFiles();
    void installBookkeeping_data();
    void installBookkeeping();
    void autoProxyDefaults();
    void referenceFiles();
    void qmlTypes();

private:
    static void writeFile(const QString &path, const QByteArray &bytes);
    static QByteArray readFile(const QString &path);
    // Recreated in init, so deleting the previous QTemporaryDir removes the files the last row
    // left behind.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Data lies under "<tmp>/data" and the install folder under "<tmp>/install", both inside
    // m_dir.
    std::unique_ptr<DataPaths> m_paths;
};

// Runs once, before any test can make the Controller or a store resolve a standard location.
void TestStartup::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void TestStartup::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_paths = std::make_unique<DataPaths>(m_dir->path() + "/data", m_dir->path() + "/install");
    // The install layout gets its config folder even in tests that write no reference file.
    QDir().mkpath(m_paths->installFolder() + "/config");
}

// Parent folders are created first. A QVERIFY inside a void helper returns only from the helper,
// so a failed open is recorded but the caller goes on.
void TestStartup::writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray TestStartup::readFile(const QString &path)
{
    QFile file(path);
    // An absent file reads as "<missing>" rather than empty, so it never matches an expected empty
    // content.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Each row gives argv with the program name first. "--td" and "--dt" both set console. A trailing
// "--version" sets versionGiven with an empty value. In "--version --test", "--test" becomes the
// version and also sets test. Matching is case-sensitive, and single-dash "-td" is ignored.
void TestStartup::commandLine_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("expected"); // the fields that were set, in a fixed order
    QTest::newRow("none") << QStringList { "KavoliProxy" } << "";
    QTest::newRow("console --td") << QStringList { "KavoliProxy", "--td" } << "console";
    QTest::newRow("console --dt") << QStringList { "KavoliProxy", "--dt" } << "console";
    QTest::newRow("version") << QStringList { "KavoliProxy", "--version", "130" } << "version=130";
    QTest::newRow("version last") << QStringList { "KavoliProxy", "--version" } << "version=";
    QTest::newRow("value is a switch too")
        << QStringList { "KavoliProxy", "--version", "--test" } << "version=--test test";
    QTest::newRow("all flags") << QStringList { "KavoliProxy", "--tlangue", "--test", "--limit", "--crash" }
                               << "language test limit crash";
    QTest::newRow("show") << QStringList { "KavoliProxy", "--show", "1.5" } << "scale=1.5";
    QTest::newRow("case matters") << QStringList { "KavoliProxy", "--TD", "--Test", "-td" } << "";
}

// The parsed struct is rebuilt into the same ordered list as the rows, so any extra field that was
// set shows up in the mismatch.
void TestStartup::commandLine()
{
    QFETCH(QStringList, args);
    QFETCH(QString, expected);
    const CommandLine o = startup::parseCommandLine(args);
    QStringList set;
    if (o.console)
        set << "console";
    if (o.versionGiven)
        set << "version=" + o.version;
    if (o.changeLanguage)
        set << "language";
    if (o.test)
        set << "test";
    if (o.limit)
        set << "limit";
    if (o.crash)
        set << "crash";
    if (o.scaleGiven)
        set << "scale=" + QString::fromLatin1(o.scaleFactor);
    QCOMPARE(set.join(' '), expected);
}

// The whole command line is applied to the process-wide Controller. An empty --version value gives
// an empty version, --test sets debug, --limit sets a limit timer of 60, and --show writes
// QT_SCALE_FACTOR into the environment.
void TestStartup::commandLineReachesController()
{
    Controller *controller = Controller::getInstance();
    // applyCommandLine changes QT_SCALE_FACTOR for the whole process, so the old value is kept to
    // put back.
    const QByteArray savedScale = qgetenv("QT_SCALE_FACTOR");
    startup::applyCommandLine(startup::parseCommandLine({ "KavoliProxy", "--td", "--version", "", "--tlangue",
                                  "--test", "--limit", "--show", "1.25" }),
        controller);
    QCOMPARE(controller->getIsTD(), true);
    QCOMPARE(controller->getVersion(), QString());
    QCOMPARE(controller->getIsChangeLan(), true);
    QCOMPARE(controller->getIsDebug(), true);
    QCOMPARE(controller->getLimitTimer(), 60);
    QCOMPARE(qgetenv("QT_SCALE_FACTOR"), QByteArray("1.25"));
    // The Controller and the environment outlive this test, so the scale, version and debug flag
    // are reset to fixed values for the tests that follow.
    qputenv("QT_SCALE_FACTOR", savedScale);
    controller->setVersion("122");
    controller->setIsDebug(false);
}

// Scaling is wanted only when both logical dimensions exceed 1920x1080. 1921x1081 gives true, but
// 1921x1080 gives false because one side over the limit is not enough. A zero-size screen gives
// false.
void TestStartup::highDpi_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("expected");
    QTest::newRow("1920x1080") << 1920 << 1080 << false;
    QTest::newRow("1921x1081") << 1921 << 1081 << true;
    QTest::newRow("1921x1080") << 1921 << 1080 << false;
    QTest::newRow("2560x1440") << 2560 << 1440 << true;
    QTest::newRow("no display") << 0 << 0 << false;
}

void TestStartup::highDpi()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(bool, expected);
    // Only the logical size is filled in; every other ScreenInfo field keeps its default.
    startup::ScreenInfo screen;
    screen.logicalWidth = width;
    screen.logicalHeight = height;
    QCOMPARE(startup::wantsHighDpiScaling(screen), expected);
}

// Only major versions 3 and 4 pass, and only with a hardware renderer name. llvmpipe, softpipe and
// the GDI generic rasterizer are refused even at 3 or 4. Version 5 and major 0 with an empty name
// are refused.
void TestStartup::openGlUsable_data()
{
    QTest::addColumn<int>("major");
    QTest::addColumn<QString>("renderer");
    QTest::addColumn<bool>("usable");
    QTest::newRow("GL 4 hardware") << 4 << "Mesa Intel(R) UHD Graphics 620" << true;
    QTest::newRow("GL 3 hardware") << 3 << "AMD Radeon RX 580" << true;
    QTest::newRow("GL 2") << 2 << "Mesa Intel(R) HD Graphics" << false;
    QTest::newRow("GL 5") << 5 << "Future GPU" << false;
    QTest::newRow("no context") << 0 << "" << false;
    QTest::newRow("llvmpipe") << 4 << "llvmpipe (LLVM 15.0.6, 256 bits)" << false;
    QTest::newRow("softpipe") << 3 << "softpipe" << false;
    QTest::newRow("Windows software") << 3 << "GDI Generic Software Rasterizer" << false;
}

void TestStartup::openGlUsable()
{
    QFETCH(int, major);
    QFETCH(QString, renderer);
    QFETCH(bool, usable);
    QCOMPARE(OpenGlProbe::isUsable(major, renderer), usable);
}

// Only the agent program exists here; the Windows driver and capture files are skipped even when present.
void TestStartup::agentFiles()
{
    // deployAgentFiles returns the paths it copied into the tmp folder. Only KavoliDivert is
    // expected, although the Windows-named files exist in the install folder too.
    const QString install = m_paths->installFolder();
    writeFile(install + "/KavoliDivert", "agent v1");
    // The source is made owner-executable so the deployed copy can be checked for the execute bit.
    QFile::setPermissions(install + "/KavoliDivert", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    for (const char *name : { "zelt.dll", "zelt64.sys", "npf.sys", "win64/Packet.dll", "win64/npcap.inf" })
        writeFile(install + "/" + name, "windows only");

    QCOMPARE(startup::deployAgentFiles(*m_paths), QStringList { m_paths->tmpFile("KavoliDivert") });
    const QString agent = m_paths->tmpFile("KavoliDivert");
    QCOMPARE(readFile(agent), QByteArray("agent v1"));
    QVERIFY(QFileInfo(agent).isExecutable());
    // The tmp folder must hold nothing but the agent.
    QCOMPARE(QDir(m_paths->tmpFolder()).entryList(QDir::Files), QStringList { "KavoliDivert" });

    // Unchanged: the deployed file is left alone; changed: it is replaced.
    struct stat before;
    // The same inode after a redeploy from an identical source shows the copy was neither
    // rewritten nor replaced by a new file. A changed source ("agent v2") must then replace the
    // content.
    QCOMPARE(stat(QFile::encodeName(agent).constData(), &before), 0);
    startup::deployAgentFiles(*m_paths);
    struct stat after;
    QCOMPARE(stat(QFile::encodeName(agent).constData(), &after), 0);
    QCOMPARE(after.st_ino, before.st_ino);
    writeFile(install + "/KavoliDivert", "agent v2");
    startup::deployAgentFiles(*m_paths);
    QCOMPARE(readFile(agent), QByteArray("agent v2"));

    // A missing source leaves the deployed copy in place.
    QFile::remove(install + "/KavoliDivert");
    // With the source gone, nothing is reported and the old copy stays.
    QCOMPARE(startup::deployAgentFiles(*m_paths), QStringList());
    QCOMPARE(readFile(agent), QByteArray("agent v2"));
}

// "sent" lists the operation codes reported through the callback. With no INI store, "1" is
// reported when no settings exist and "2" when they survived, and the marker stays unset. With an
// INI store, "2" is reported unless the marker already reads "true", and the marker ends as "true"
// either way.
void TestStartup::installBookkeeping_data()
{
    QTest::addColumn<bool>("iniExists");
    QTest::addColumn<bool>("settingsExist");
    QTest::addColumn<QString>("marker"); // install marker's "install" before the start
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QString>("markerAfter");
    QTest::newRow("first start") << false << false << "" << QStringList { "1" } << "";
    QTest::newRow("INI store deleted, settings kept") << false << true << "" << QStringList { "2" } << "";
    QTest::newRow("installed, marker unset") << true << true << "" << QStringList { "2" } << "true";
    QTest::newRow("installed, marker false") << true << false << "false" << QStringList { "2" } << "true";
    QTest::newRow("installed, marked") << true << true << "true" << QStringList() << "true";
}

void TestStartup::installBookkeeping()
{
    QFETCH(bool, iniExists);
    QFETCH(bool, settingsExist);
    QFETCH(QString, marker);
    QFETCH(QStringList, sent);
    QFETCH(QString, markerAfter);
    if (iniExists)
        writeFile(m_paths->iniStore(), "");
    if (settingsExist)
        writeFile(m_paths->settingsFile(), "{}");
    // An empty marker row writes nothing, so the key is absent rather than empty.
    if (!marker.isEmpty())
        QVERIFY(IniStore(m_paths->installMarker()).write("Tamselini", "install", marker));

    QStringList logs;
    // The callback collects every reported code, so both the count and the order are compared.
    startup::installBookkeeping(*m_paths, [&](const QString &operate) { logs << operate; });
    QCOMPARE(logs, sent);
    QCOMPARE(IniStore(m_paths->installMarker()).read("Tamselini", "install"), markerAfter);
    if (!iniExists)
        QCOMPARE(IniStore(m_paths->iniStore()).read("Tamselini", "install"), QStringLiteral("true"));
    // Every branch leaves limithours at "1".
    QCOMPARE(IniStore(m_paths->iniStore()).read("AutoProxy", "limithours"), QStringLiteral("1"));
}

// An empty autoCloseprogram is treated as missing and gets "1". delay_start 15 and the unknown key
// "custom" are kept. The absent keys get autorunprogram "0", limithours "1" and delay_end "120".
void TestStartup::autoProxyDefaults()
{
    IniStore ini(m_paths->iniStore());
    QVERIFY(ini.write("AutoProxy", "autoCloseprogram", ""));
    QVERIFY(ini.write("AutoProxy", "delay_start", "15"));
    QVERIFY(ini.write("AutoProxy", "custom", "kept"));
    startup::installBookkeeping(*m_paths, [](const QString &) {});
    const QStringList keys { "autoCloseprogram", "autorunprogram", "limithours", "delay_start", "delay_end",
        "custom" };
    QStringList values;
    for (const QString &key : keys)
        values << ini.read("AutoProxy", key);
    QCOMPARE(values, (QStringList { "1", "0", "1", "15", "120", "kept" }));
}

// Each JSON file in install/config is mirrored into the data folder. areaList differs, so it is
// overwritten. time_zone is new, so it is created. postalList has no source, so the user's copy is
// kept. ispList is identical, so it is left untouched.
void TestStartup::referenceFiles()
{
    const QString config = m_paths->installFolder() + "/config/";
    writeFile(config + "areaList.json", "{\"area\":2}");
    writeFile(config + "ispList.json", "{\"isp\":1}");
    writeFile(config + "time_zone.json", "{\"tz\":1}");
    // postalList.json is missing from the install folder; the user's copy must survive.
    writeFile(m_paths->dataFile("postalList.json"), "{\"postal\":\"user\"}");
    writeFile(m_paths->dataFile("areaList.json"), "{\"area\":1}");
    writeFile(m_paths->dataFile("ispList.json"), "{\"isp\":1}");
    struct stat before;
    QCOMPARE(stat(QFile::encodeName(m_paths->dataFile("ispList.json")).constData(), &before), 0);

    startup::refreshReferenceFiles(*m_paths);
    QCOMPARE(readFile(m_paths->dataFile("areaList.json")), QByteArray("{\"area\":2}"));
    QCOMPARE(readFile(m_paths->dataFile("time_zone.json")), QByteArray("{\"tz\":1}"));
    QCOMPARE(readFile(m_paths->dataFile("postalList.json")), QByteArray("{\"postal\":\"user\"}"));
    struct stat after;
    QCOMPARE(stat(QFile::encodeName(m_paths->dataFile("ispList.json")).constData(), &after), 0);
    QCOMPARE(after.st_ino, before.st_ino);
    // The nanosecond mtime also catches an in-place rewrite that keeps the same inode.
    QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

// Every module the screens import resolves; the singletons are the process's own objects and survive the
// engine.
void TestStartup::qmlTypes()
{
    // Registration must come before the engine exists. The inline document imports every module
    // and instantiates each creatable type, so a missing registration makes create() fail and the
    // failure reports errorString.
    startup::registerQmlTypes();
    auto engine = std::make_unique<QQmlEngine>();
    QQmlComponent component(engine.get());
    component.setData(R"(
        import QtQuick 2.15
        import Qt.Controller 1.0
        import Qt.UserInfo 1.0
        import Qt.UpdateInfo 1.0
        import Qt.qWindow 1.0
        import Qt.Clipboard 1.0
        import Nb.utility 1.0
        QtObject {
            property var controller: Controller
            property var user: UserInfo
            property var update: UpdateInfo
            property var clipboard: Clipboard {}
            property var window: FramelessWindow {}
            property var tray: SystemTrayIcon { menu: MyMenu { MyAction { text: "Show" } MySeparator {} } }
        })",
        QUrl("qrc:/types.qml"));
    std::unique_ptr<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));
    // The singletons must resolve to the existing process-wide instances, not to copies made by
    // the engine.
    QCOMPARE(
        root->property("controller").value<QObject *>(), static_cast<QObject *>(Controller::getInstance()));
    QCOMPARE(root->property("user").value<QObject *>(), static_cast<QObject *>(UserInfo::instance()));
    QCOMPARE(root->property("update").value<QObject *>(), static_cast<QObject *>(UpdateInfo::instance()));
    QVERIFY(qobject_cast<Clipboard *>(root->property("clipboard").value<QObject *>()));
    QVERIFY(qobject_cast<FramelessWindow *>(root->property("window").value<QObject *>()));
    // The QPointer goes null if the Controller is deleted. Destroying the root and the engine and
    // flushing deferred deletes must leave it alive, so the engine must not own the singleton.
    QPointer<Controller> controller = Controller::getInstance();
    root.reset();
    engine.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(controller);
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
