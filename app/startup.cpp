/*
 * Runs the client's start sequence. The screen size decides high-DPI scaling before the
 * application object exists. A second copy asks the running one to raise its window and then ends.
 * Otherwise the switches go to the Controller singleton, data folders and logging are set up, the
 * crash filter gets this run's switches, and the QML main screen loads before the event loop.
 * runCrashReport is the entry of the process the crash filter starts, and it rebuilds the crashed
 * run's switches through the same parse and apply pair.
 */
#include "app/startup.h"
#include "app/app_log.h"

#include "app/crash_handler.h"
#include "app/message_handler.h"
#include "app/opengl_probe.h"
#include "app/qt_single_application.h"
#include "controller/controller.h"
#include "platform/platform.h"
#include "store/data_paths.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFont>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

namespace startup {

ScreenInfo measureScreen()
{
    const platform::ScreenMetrics metrics = platform::primaryScreenMetrics();
    ScreenInfo screen;
    screen.logicalWidth = metrics.logicalWidth;
    screen.logicalHeight = metrics.logicalHeight;
    screen.physicalWidth = metrics.physicalWidth;
    screen.physicalHeight = metrics.physicalHeight;
    // The ratios stay 1.0 when no logical size is reported, which avoids a division by zero; e.g.
    // 3840 physical pixels over 2560 logical pixels gives 1.5.
    if (screen.logicalWidth > 0 && screen.logicalHeight > 0) {
        screen.horzScale = double(screen.physicalWidth) / screen.logicalWidth;
        screen.vertScale = double(screen.physicalHeight) / screen.logicalHeight;
    }
    qCDebug(lcApp) << "cxLogical:" << screen.logicalWidth;
    qCDebug(lcApp) << "cyLogical:" << screen.logicalHeight;
    qCDebug(lcApp) << "cxPhysical:" << screen.physicalWidth;
    qCDebug(lcApp) << "cyPhysical:" << screen.physicalHeight;
    qCDebug(lcApp) << "horzScalea:" << screen.horzScale;
    qCDebug(lcApp) << "vertScale:" << screen.vertScale;
    return screen;
}

bool wantsHighDpiScaling(const ScreenInfo &screen)
{
    // Both sides must exceed the limit: 2560x1440 qualifies, but 1920x1200 does not because its
    // width is not above 1920.
    return screen.logicalWidth > 1920 && screen.logicalHeight > 1080;
}

void logScaling(const ScreenInfo &screen)
{
    qCDebug(lcApp) << (wantsHighDpiScaling(screen) && screen.horzScale >= 1.5 ? "L TRT" : "R III");
    qCDebug(lcApp) << "cxPhysical:" << screen.physicalWidth;
    qCDebug(lcApp) << "cyPhysical:" << screen.physicalHeight;
    const double horz = screen.logicalWidth > 0 ? double(screen.physicalWidth) / screen.logicalWidth : 1.0;
    const double vert = screen.logicalHeight > 0 ? double(screen.physicalHeight) / screen.logicalHeight : 1.0;
    qCDebug(lcApp) << "horzScalea:" << horz;
    qCDebug(lcApp) << "vertScale:" << vert;
}

CommandLine parseCommandLine(const QStringList &arguments)
{
    CommandLine options;
    // Index 0 is the program path and matches no switch. Unknown arguments are ignored, and a
    // repeated switch overwrites the earlier one, so the last one wins.
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        // The value after a switch is read but not skipped, so it is also tested as a switch:
        // "--version --test" sets the version to "--test" and turns on test mode as well.
        const QString next = i + 1 < arguments.size() ? arguments.at(i + 1) : QString();
        qCDebug(lcApp).noquote() << QStringLiteral("<参数启动>检测启动参数：") + arg;
        if (arg == QLatin1String("--td") || arg == QLatin1String("--dt")) {
            options.console = true;
        } else if (arg == QLatin1String("--version")) {
            options.versionGiven = true;
            options.version = next;
        } else if (arg == QLatin1String("--tlangue")) {
            options.changeLanguage = true;
        } else if (arg == QLatin1String("--test")) {
            options.test = true;
        } else if (arg == QLatin1String("--limit")) {
            options.limit = true;
        } else if (arg == QLatin1String("--crash")) {
            options.crash = true;
        } else if (arg == QLatin1String("--show")) {
            options.scaleGiven = true;
            options.scaleFactor = next.toLocal8Bit();
        }
    }
    return options;
}

void applyCommandLine(const CommandLine &options, Controller *controller)
{
    if (options.console) {
        platform::attachConsole();
        controller->setIsTD(true);
    }
    if (options.versionGiven) {
        controller->setVersion(options.version);
        qCDebug(lcApp).noquote() << "<参数启动>:更改版本信息,update_version:" + options.version;
    }
    if (options.changeLanguage)
        controller->setIsChangeLan(true);
    if (options.test) {
        qCDebug(lcApp) << "<--test model-->";
        controller->setIsDebug(true);
    }
    if (options.limit)
        controller->setLimitTimer(60);
    if (options.scaleGiven)
        qputenv("QT_SCALE_FACTOR", options.scaleFactor);
}

void applyScaleSwitchEarly(int argc, char **argv)
{
    // Starts at 1 to skip the program path. A trailing "--show" with nothing after it sets an
    // empty value, and the last "--show" wins.
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--show") == 0)
            qputenv("QT_SCALE_FACTOR", i + 1 < argc ? QByteArray(argv[i + 1]) : QByteArray());
    }
}

namespace {

// Reports the first frame of the main window once: the moment the user sees the client.
void logFirstFrame(QQuickWindow *window, const QElapsedTimer &sinceStart)
{
    // The connection lives in a shared pointer captured by the slot, so the slot can disconnect
    // itself on the first swapped frame and report only once.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(window, &QQuickWindow::frameSwapped, window, [=]() {
        QObject::disconnect(*connection);
        qCInfo(lcApp).noquote() << QStringLiteral("main window first frame after %1 ms, scale %2")
                                       .arg(sinceStart.elapsed())
                                       .arg(window->devicePixelRatio());
    });
}

// KAVOLI_MAIN_SCREEN loads another main screen, e.g. a file being edited.
QUrl mainScreenUrl()
{
    const QString other = qEnvironmentVariable("KAVOLI_MAIN_SCREEN");
    return other.isEmpty() ? QUrl(QString::fromLatin1(kMainScreen)) : QUrl::fromUserInput(other);
}

QQuickWindow *loadMainScreen(QQmlApplicationEngine &engine)
{
    QQuickWindow *mainWindow = nullptr;
    const QUrl url = mainScreenUrl();
    // objectCreated fires for each root object the engine creates. Only the one from this url is
    // kept, and mainWindow stays null if that object failed to create or is not a QQuickWindow.
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreated, &engine,
        [&mainWindow, url](QObject *object, const QUrl &objectUrl) {
            if (object && objectUrl == url)
                mainWindow = qobject_cast<QQuickWindow *>(object);
        });
    // For a qrc or local url the engine creates the objects inside load, so mainWindow is already
    // set when it is returned.
    engine.load(url);
    return mainWindow;
}

} // namespace

int run(int argc, char **argv)
{
    QElapsedTimer sinceStart;
    sinceStart.start();

    const ScreenInfo screen = measureScreen();
    // Qt reads this attribute only before the application object is built, which is why the screen
    // is measured first.
    if (wantsHighDpiScaling(screen)) {
        qCDebug(lcApp) << "get_dpi true";
        QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    } else {
        qCDebug(lcApp) << "get_dpi false";
    }
    applyScaleSwitchEarly(argc, argv);

    QtSingleApplication app(argc, argv, QString::fromLatin1(kApplicationId));
    OpenGlProbe openGl;
    openGl.start();

    if (app.anotherCopyRunning()) {
        openGl.finish();
        qCDebug(lcApp)
            << "raise_window_noopraise_window_noopraise_window_noopraise_window_noopraise_window_noop";
        // The send result is ignored: this copy returns 0 whether or not the running one answered
        // within one second.
        app.sendMessage(QString::fromLatin1(kRaiseMessage), 1000);
        return 0;
    }

    const CommandLine options = parseCommandLine(app.arguments());
    Controller *controller = Controller::getInstance();
    applyCommandLine(options, controller);
    controller->useTestEndpoint();

    // Without its folders the client still starts, on defaults; each step logs what it could not do.
    const DataPaths paths = DataPaths::system();
    deployAgentFiles(paths);
    installBookkeeping(paths, requestInstallLog);
    refreshReferenceFiles(paths);

    setLogFileSinks(logFileSinksFromEnvironment(paths.installFolder()));
    qInstallMessageHandler(messageHandler);
    QCoreApplication::setOrganizationName(QStringLiteral("Some organization"));
    QCoreApplication::setApplicationName(QStringLiteral("KavoliS5Proxy"));

    controller->initLocalState();
    QGuiApplication::setFont(QFont(QStringLiteral("Microsoft YaHei UI")));
    // The report process receives this run's switches so it can repeat test mode and the version;
    // e.g. test mode with version "122" passes --version 122 --test.
    installCrashFilter(paths.tmpFile(QStringLiteral("crash.dmp")), QCoreApplication::applicationFilePath(),
        crashReportSwitches(controller->getIsDebug(), controller->getVersion()));
    registerQmlTypes();
    openGl.finish();
    // --crash acts only after setup is finished, so the crash filter is already installed when the
    // fault is raised.
    if (options.crash)
        raiseAccessFault();
    logScaling(screen);

    QQmlApplicationEngine engine;
    QQuickWindow *mainWindow = loadMainScreen(engine);
    if (mainWindow) {
        // With followMessages, each message from a later copy raises this window, and
        // windowActivated then asks the controller to show its main apps.
        app.setMainWindow(mainWindow, true);
        QObject::connect(&app, &QtSingleApplication::windowActivated, controller,
            [controller] { emit controller->showMainApps(0, QString(), QString()); });
        logFirstFrame(mainWindow, sinceStart);
    }
    // No root object means the main screen failed to load; run returns -1 without entering the
    // event loop.
    if (engine.rootObjects().isEmpty())
        return -1;

    const int exitCode = app.exec();
    // These run only after exec returns, on the way out of a normal quit.
    controller->stopProxy();
    controller->restoreTimeZoneAtExit();
    qCDebug(lcApp) << "app exited!";
    return exitCode;
}

QStringList crashReportSwitches(bool testMode, const QString &version)
{
    QStringList switches { QStringLiteral("--version"), version };
    if (testMode)
        switches << QStringLiteral("--test");
    return switches;
}

int runCrashReport(int argc, char **argv)
{
    QApplication app(argc, argv);
    qInstallMessageHandler(messageHandler);
    // program, the report switch, the crashed run's switches, then the code and the address.
    const QStringList args = app.arguments();
    // value() gives an empty string for an out-of-range index, so a short argument list yields an
    // empty code and address.
    const QString code = args.value(args.size() - 2);
    const QString address = args.value(args.size() - 1);
    Controller *controller = Controller::getInstance();
    // Only lists with more than four entries hold switches between the report switch and the last
    // two entries; with 7 entries, mid(2, 3) takes entries 2 to 4.
    applyCommandLine(
        parseCommandLine(args.size() > 4 ? args.mid(2, args.size() - 4) : QStringList()), controller);
    controller->useTestEndpoint();
    qCInfo(lcApp).noquote() << QStringLiteral("crash report for code %1 at address %2").arg(code, address);
    showCrashReport(code, address, crashReportAutoCloseMs(), [controller] { controller->checkCrashFile(); });
    return 0;
}

} // namespace startup
