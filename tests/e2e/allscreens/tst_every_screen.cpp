// Each sheet opened over a window the size of the main one, signed in with data from the local service,
// in each shipped language. Any QML warning (a missing property, a failed binding, a type error) fails.
#include "client_fixture.h"

#include "app/startup.h"
#include "controller/controller.h"
#include "ui/my_menu.h"
#include "ui/system_tray_icon.h"

#include <QAccessible>
#include <QDir>
#include <QGuiApplication>
#include <QMenu>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QtTest>

namespace {

// Filled by collect(), cleared at the start of each check, and required to be empty at its end.
QStringList g_warnings;
// collect() passes every message on to this handler, so the test's output still shows them;
// cleanupTestCase() puts it back.
QtMessageHandler g_previous = nullptr;

void collect(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Anything above debug or info in a category starting with "qml" counts, as does a plain
    // warning that mentions a resource path or QML.
    if (type != QtDebugMsg && type != QtInfoMsg && QByteArray(context.category).startsWith("qml"))
        g_warnings << message;
    else if (type == QtWarningMsg && (message.contains("qrc:/") || message.contains("QML")))
        g_warnings << message;
    g_previous(type, context, message);
}

// The C++ side drives this window only through its three functions, invoked by name: a language
// file is loaded before a sheet so the sheet starts with its texts, and close() empties the loader
// between rows.
const char kHost[] = "import QtQuick 2.15\n"
                     "import QtQuick.Window 2.15\n"
                     "import \"components\"\n"
                     "Window {\n"
                     "    function useLanguage(path) { Lang.load(path) }\n"
                     "    function open(url, properties) { loader.setSource(url, properties) }\n"
                     "    function close() { loader.source = \"\" }\n"
                     "    visible: true; width: 1100; height: 668\n"
                     "    color: Theme.windowBackground\n"
                     "    Loader { id: loader; objectName: \"loader\"; anchors.fill: parent }\n"
                     "}\n";

} // namespace

// The same depth-first search by objectName, for windows other than the host.
QQuickItem *findItem(QQuickItem *root, const QString &name)
{
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}

void screenshot(QQuickWindow *window, const QString &name)
{
    const QString dir = qEnvironmentVariable("KAVOLI_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    // The spy is made before update() so the next frame is caught; a missing frame does not fail
    // here, since wait()'s result is ignored.
    QSignalSpy drawn(window, &QQuickWindow::frameSwapped);
    window->update();
    drawn.wait(3000);
    QTest::qWait(200); // pictures load asynchronously
    QDir().mkpath(dir);
    // A failed save only warns and does not fail the check.
    if (!window->grabWindow().save(dir + "/" + name))
        qWarning("cannot write %s", qPrintable(name));
}

// initTestCase() signs in and fetches every kind of service data once; all sheets, controls and
// the main window then draw from it.
class TestEveryScreen : public QObject
{
    Q_OBJECT
    ClientFixture m_client;
    QQmlEngine *m_engine = nullptr;
    QQuickWindow *m_window = nullptr;

    // Taken from the first set_vip_user_popup signal: argument 0 is the image, argument 2 the
    // link.
    QString m_popupImage;
    QString m_popupLink;

    QString installFolder() const { return qEnvironmentVariable("KAVOLI_BUILD_DIR") + "/bin"; }

    // Started only when no tray exists already, and terminated in cleanupTestCase().
    QProcess m_trayHost;

    // A real tray host on the display, so the client's icon docks and its menu opens as a user sees it.
    bool startTrayHost()
    {
        if (QSystemTrayIcon::isSystemTrayAvailable())
            return true;
        // Without both tools the tray checks are skipped rather than failed.
        if (QStandardPaths::findExecutable("trayer").isEmpty()
            || QStandardPaths::findExecutable("xdotool").isEmpty())
            return false;
        m_trayHost.start("trayer",
            { "--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "64", "--height", "32",
                "--SetDockType", "false" });
        // Qt may take a while to see the new tray; up to 10 seconds.
        return QTest::qWaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10000);
    }
    // Opens the tray menu with a right click on the icon, checks its first entry, pictures the screen.
    void showTrayMenu(QQuickWindow *window, const QString &firstEntry, const QString &picture)
    {
        SystemTrayIcon *tray = nullptr;
        QTRY_VERIFY((tray = findTray(window->contentItem())) != nullptr);
        // An x above 0 is taken to mean the icon has docked and has a place on the screen.
        QTRY_VERIFY_WITH_TIMEOUT(tray->trayIcon()->geometry().x() > 0, 10000);
        QMenu *menu = tray->menu()->menu();
        // value(0) gives nullptr for an empty action list, so the comparison reads an empty text
        // instead of crashing.
        QTRY_COMPARE(menu->actions().value(0) ? menu->actions().first()->text() : QString(), firstEntry);
        const QPoint centre = tray->trayIcon()->geometry().center();
        // Button 3 is the right button; the click lands at the icon's screen position, as a user's
        // would.
        QProcess::execute("xdotool",
            { "mousemove", QString::number(centre.x()), QString::number(centre.y()), "click", "3" });
        QTRY_VERIFY_WITH_TIMEOUT(menu->isVisible(), 5000);
        QTest::qWait(300);
        const QString dir = qEnvironmentVariable("KAVOLI_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            // The margins keep the menu and the icon whole in the picture; grabWindow(0) captures
            // the whole screen.
            const QRect area
                = menu->geometry().united(tray->trayIcon()->geometry()).adjusted(-300, -20, 20, 20);
            QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).copy(area).save(dir + "/" + picture));
        }
        menu->hide();
    }
    static SystemTrayIcon *findTray(QQuickItem *root)
    {
        if (auto *tray = qobject_cast<SystemTrayIcon *>(root))
            return tray;
        for (QQuickItem *child : root->childItems()) {
            if (SystemTrayIcon *found = findTray(child))
                return found;
        }
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        // The backend is chosen before any window exists, since it cannot change once the scene
        // graph is running.
        QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
        QAccessible::setActive(true);
        QVERIFY(m_client.setUp(5000));
        m_client.controller->setInstallFolder(installFolder());
        QVERIFY(m_client.signIn());
        Controller *c = m_client.controller;
        c->getMsgNoticeList();
        // The notice list fills asynchronously, so its result is polled.
        QTRY_VERIFY_WITH_TIMEOUT(!c->getMsgCenterListInfo().isEmpty(), 10000);
        QSignalSpy update(c, &Controller::updateStatus);
        c->checkUpdate();
        QVERIFY(update.wait(10000));
        QSignalSpy config(c, &Controller::getConfigStatus);
        c->getConfig();
        QVERIFY(config.wait(10000));
        QSignalSpy popup(c, &Controller::set_vip_user_popup);
        c->get_v1_popup("index");
        QVERIFY(popup.wait(10000));
        m_popupImage = popup.first().at(0).toString();
        m_popupLink = popup.first().at(2).toString();
        startup::registerQmlTypes();
        // Installed only after sign-in and the data fetches, so only warnings raised while screens
        // load are counted.
        g_previous = qInstallMessageHandler(collect);
        m_engine = new QQmlEngine(this);
        QQmlComponent host(m_engine);
        host.setData(kHost, QUrl("qrc:/host.qml"));
        // create() returns the root object; on failure the cast gives nullptr and the component's
        // errors are shown.
        m_window = qobject_cast<QQuickWindow *>(host.create());
        QVERIFY2(m_window, qPrintable(host.errorString()));
    }
    void cleanupTestCase()
    {
        if (m_trayHost.state() == QProcess::Running) {
            m_trayHost.terminate();
            m_trayHost.waitForFinished(3000);
        }
        // create() hands the window to the caller, so it is deleted here before the old handler
        // comes back.
        delete m_window;
        qInstallMessageHandler(g_previous);
    }

    void sheetLoads_data()
    {
        QTest::addColumn<QString>("document");
        QTest::addColumn<QString>("language");
        // Nine sheets in two languages make 18 rows.
        const QStringList documents { "Register", "ForgotPasswd", "Update", "MsgCenterForm", "Feedback",
            "LevelInfo", "Tips", "VipUserPopup", "Setting" };
        for (const QString &language : { QString("en"), QString("zh") }) {
            for (const QString &document : documents)
                QTest::newRow(qPrintable(document + "_" + language)) << document << language;
        }
    }
    void sheetLoads()
    {
        QFETCH(QString, document);
        QFETCH(QString, language);
        g_warnings.clear();
        QMetaObject::invokeMethod(m_window, "useLanguage",
            Q_ARG(QVariant, installFolder() + "/Language/" + language + "_20240826.json"));
        QVariantMap properties;
        // The popup sheet gets the service's image, as a file URL, and its link, so it draws as it
        // does when signed in.
        if (document == "VipUserPopup")
            properties = { { "imagePath", QUrl::fromLocalFile(m_popupImage).toString() },
                { "jumpUrl", m_popupLink } };
        QMetaObject::invokeMethod(
            m_window, "open", Q_ARG(QVariant, "qrc:/" + document + ".qml"), Q_ARG(QVariant, properties));
        auto *loader = m_window->findChild<QQuickItem *>("loader");
        QVERIFY(loader);
        // Polled, because the loader may finish its item after open() returns.
        QTRY_VERIFY(loader->property("item").value<QObject *>() != nullptr);
        QObject *sheet = loader->property("item").value<QObject *>();
        QVERIFY(sheet->findChild<QQuickItem *>("sheetCard"));
        auto *title = sheet->findChild<QQuickItem *>("sheetTitle");
        QVERIFY(title);
        QVERIFY2(!title->property("text").toString().isEmpty(), "the sheet has a title in this language");
        QSignalSpy drawn(m_window, &QQuickWindow::frameSwapped);
        m_window->update();
        QVERIFY(drawn.wait(3000));
        QTest::qWait(150); // pictures load asynchronously
        // Warnings from loading through the first drawn frame and the short wait all count.
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join("\n")));
        const QString dir = qEnvironmentVariable("KAVOLI_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            QVERIFY(m_window->grabWindow().save(dir + "/" + document + "_" + language + ".png"));
        }
        QMetaObject::invokeMethod(m_window, "close");
    }

    // The shared controls and the general settings section, each on its own over the main window's area,
    // signed in, in both shipped languages: each loads and draws without a QML warning.
    void controlLoads_data()
    {
        QTest::addColumn<QString>("document");
        QTest::addColumn<QString>("language");
        const QStringList documents { "Radio/RadioRecommend", "Radio/CheckButtonDefault",
            "Radio/ScrolbarViewVertical", "Combox/DTCombox3", "Combox/ResolutionCombox", "DTRadioButton",
            "DTExclusiveButton", "DTSwitchButton", "MainRec/General" };
        for (const QString &language : { QString("en"), QString("zh") }) {
            for (const QString &document : documents)
                QTest::newRow(qPrintable(document + "_" + language)) << document << language;
        }
    }
    void controlLoads()
    {
        QFETCH(QString, document);
        QFETCH(QString, language);
        g_warnings.clear();
        QMetaObject::invokeMethod(m_window, "useLanguage",
            Q_ARG(QVariant, installFolder() + "/Language/" + language + "_20240826.json"));
        // Each control is given this objectName so the check below proves the loaded item is the
        // one requested.
        const QVariantMap properties { { "objectName", "control" } };
        QMetaObject::invokeMethod(
            m_window, "open", Q_ARG(QVariant, "qrc:/" + document + ".qml"), Q_ARG(QVariant, properties));
        auto *loader = m_window->findChild<QQuickItem *>("loader");
        QVERIFY(loader);
        QTRY_VERIFY(loader->property("item").value<QObject *>() != nullptr);
        QCOMPARE(loader->property("item").value<QObject *>()->objectName(), QString("control"));
        QSignalSpy drawn(m_window, &QQuickWindow::frameSwapped);
        m_window->update();
        QVERIFY(drawn.wait(3000));
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join("\n")));
        QMetaObject::invokeMethod(m_window, "close");
    }

    // The main window signed in, with the service's banners, then switched to Traditional Chinese through
    // the language list as a user does it: the texts change without a restart.
    void mainWindowSwitchesLanguage()
    {
        Controller *c = m_client.controller;
        const bool tray = startTrayHost();
        g_warnings.clear();
        // A separate main window, created and freed within this check.
        QQmlComponent main(m_engine, QUrl("qrc:/main.qml"));
        QScopedPointer<QQuickWindow> window(qobject_cast<QQuickWindow *>(main.create()));
        QVERIFY2(window, qPrintable(main.errorString()));
        QSignalSpy banners(c, &Controller::qmlSign_bool_initActivityList);
        c->getBanner();
        QVERIFY(banners.wait(10000));
        // Languages are chosen by their listed names, so the list must be filled first.
        QTRY_VERIFY_WITH_TIMEOUT(!c->getLanguageList().isEmpty(), 10000);
        // The title-bar buttons are made again for each language: look the button up each time.
        const auto messagesText = [&window] {
            QQuickItem *button = findItem(window->contentItem(), "messagesButton");
            return button ? button->property("text").toString() : QString();
        };
        QCOMPARE(messagesText(), QString("Messages"));
        QTRY_VERIFY(findItem(window->contentItem(), "bannerItem"));
        screenshot(window.data(), "main_en.png");
        if (tray)
            showTrayMenu(window.data(), "Show Kavoli Proxy", "tray_en.png");

        c->choiceLanguageList("繁體中文");
        QTRY_COMPARE(messagesText(), QString("訊息"));
        screenshot(window.data(), "main_zh.png");
        if (tray)
            showTrayMenu(window.data(), "顯示 Kavoli Proxy", "tray_zh.png");
        // A served language is fetched from the service first, then shown (in its own script's font).
        c->choiceLanguageList("ไทย");
        // A longer timeout, because this language file is fetched from the service before the
        // texts change.
        QTRY_COMPARE_WITH_TIMEOUT(messagesText(), QString("ข้อความ"), 10000);
        screenshot(window.data(), "main_th.png");
        // Switching back checks the return path.
        c->choiceLanguageList("English");
        QTRY_COMPARE(messagesText(), QString("Messages"));
        // Covers every switch and tray menu opened in this check.
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join("\n")));
    }
};

QTEST_MAIN(TestEveryScreen)
#include "tst_every_screen.moc"
