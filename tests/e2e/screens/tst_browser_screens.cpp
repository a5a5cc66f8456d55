// The fingerprint-browser screen and the settings screen driven like a user would: list the windows, mark
// one as configured, copy and release ports, give a port to a window, switch the browser preparations. The
// Controller behind them is a stand-in that records what the screens ask and answers when told.
#include "fake_browser_controller.h"

#include "controller/controller.h"
#include "model/bit_window_info.h"
#include "ui/activity_list.h"
#include "ui/clipboard.h"
#include "ui/ui_config.h"

#include "screen_probe.h"

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQmlError>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest>

class TestBrowserScreens : public QObject
{
    Q_OBJECT
    FakeBrowserController *m_fake = nullptr;
    // Created by open() and deleted by cleanup(); m_window is its root object and goes with it.
    QQmlApplicationEngine *m_engine = nullptr;
    QQuickWindow *m_window = nullptr;
    // Collected from the engine's warnings signal; any entry fails the test in cleanup().
    QStringList m_qmlWarnings;

    static QList<QQuickItem *> visibleItems(QQuickItem *root, const QString &name)
    {
        return screen_probe::visibleItems(root, name);
    }
    QQuickItem *root() const { return m_window->contentItem(); }
    // Searches every top-level window, including ones a screen opens outside the test window.
    // Returns nullptr when no window has that name or it is not a Quick window.
    static QQuickWindow *topLevelWindow(const QString &name)
    {
        for (QWindow *window : QGuiApplication::topLevelWindows()) {
            if (window->objectName() == name)
                return qobject_cast<QQuickWindow *>(window);
        }
        return nullptr;
    }
    // The first visible item of that name, else the first one (pages of other tabs stay loaded).
    QQuickItem *item(const char *name) const
    {
        const QList<QQuickItem *> shown = visibleItems(root(), QString::fromLatin1(name));
        return shown.isEmpty() ? screen_probe::find(root(), QString::fromLatin1(name)) : shown.first();
    }
    // Reads the text property of each visible item with that name, in the order screen_probe
    // returns them; the tests compare those lists row by row.
    QStringList texts(const char *name) const
    {
        QStringList out;
        for (QQuickItem *cell : visibleItems(root(), name))
            out << cell->property("text").toString();
        return out;
    }
    void settle() { QVERIFY(screen_probe::settle(m_window)); }
    void click(QQuickItem *target) { screen_probe::click(m_window, target); }
    void open(const char *document)
    {
        m_engine = new QQmlApplicationEngine(this);
        // Connected before anything loads, so warnings raised while the document loads are caught
        // too.
        connect(m_engine, &QQmlEngine::warnings, this, [this](const QList<QQmlError> &warnings) {
            for (const QQmlError &warning : warnings)
                m_qmlWarnings << warning.toString();
        });
        // Windows open on their own; a sheet opens over the main window, here a plain one.
        if (QByteArray(document) == "Setting.qml")
            m_engine->loadData(
                QByteArrayLiteral("import QtQuick 2.15\nimport QtQuick.Window 2.15\nimport \"components\"\n"
                                  "Window { width: 1100; height: 720; visible: true;"
                                  " Loader { anchors.fill: parent; source: \"qrc:/Setting.qml\" } }"),
                QUrl("qrc:/settings_scene.qml"));
        else
            m_engine->load(QUrl(QString("qrc:/") + document));
        // The document must yield exactly one root object, the window; anything else stops the
        // test here.
        QCOMPARE(m_engine->rootObjects().size(), 1);
        m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().first());
        QVERIFY(m_window);
        m_window->show();
        // Waiting for exposure lets clicks and screenshots land on a drawn window.
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        // The settings open on their general tab; these tests start from the ports.
        if (QByteArray(document) == "Setting.qml") {
            QTRY_VERIFY(item("portsTab"));
            click(item("portsTab"));
            QTRY_VERIFY(item("portsPage") && item("portsPage")->isVisible());
        }
    }
    void screenshot(const QString &name) { screen_probe::screenshot(m_window, name); }
    static QString languageFile(const QString &code)
    {
        // The language file for a code, read from the Language folder under the build's bin
        // directory.
        return qEnvironmentVariable("KAVOLI_BUILD_DIR") + "/bin/Language/" + code + "_20240826.json";
    }
    // Switches the open screen's language as the language chooser does.
    void useLanguage(const QString &code)
    {
        // Evaluated in the window's own QML context, so Lang resolves as it does in the screens;
        // the path is pasted into the script between quotes.
        QQmlExpression load(qmlContext(m_window), m_window, "Lang.load(\"" + languageFile(code) + "\")");
        load.evaluate();
        QVERIFY2(!load.hasError(), qPrintable(load.error().toString()));
    }
    QStringList unnamedControls() { return screen_probe::unnamedControls(root()); }

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void windowsListedWhenTheBrowsersAnswer();
    void markingAWindowConfiguredWritesItsNote();
    void noWindowsSaysWhatToDo();
    void windowsOpenedClosedAndCleared();
    void portsCopiedAndReleased();
    void portGivenToAConfiguredWindow();
    void allocationNeedsConfiguredWindows();
    void fingerprintBrowsersOpenFromThePorts();
    void browserPreparations();
    void windowSizeRecommendsTheLargestThatFits_data();
    void windowSizeRecommendsTheLargestThatFits();
    void everyTextInTraditionalChinese_data();
    void everyTextInTraditionalChinese();
    void everyControlHasAccessibleName_data();
    void everyControlHasAccessibleName();
    void standInSpeaksLikeController();
};

void TestBrowserScreens::initTestCase()
{
    // The software scene graph draws and captures screenshots without a GPU; accessibility is
    // switched on so queryAccessibleInterface() returns interfaces later.
    QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
    QAccessible::setActive(true);
    m_fake = new FakeBrowserController(this);
    qmlRegisterSingletonType<FakeBrowserController>(
        "Qt.Controller", 1, 0, "Controller", [this](QQmlEngine *, QJSEngine *) -> QObject * {
            QQmlEngine::setObjectOwnership(m_fake, QQmlEngine::CppOwnership);
            return m_fake;
        });
    // Program types the screens create themselves are registered for QML under these module names.
    qmlRegisterType<Clipboard>("Qt.Clipboard", 1, 0, "Clipboard");
    qmlRegisterType<UiConfig>("kw.UiConfig", 1, 0, "UiConfig");
    qmlRegisterType<ActivityList>("kw.ActivityList", 1, 0, "ActivityList");
}

void TestBrowserScreens::init()
{
    m_fake->reset();
    m_qmlWarnings.clear();
}

void TestBrowserScreens::cleanup()
{
    // Deleting the engine also destroys the window it loaded, so both pointers are cleared.
    delete m_engine;
    m_engine = nullptr;
    m_window = nullptr;
    // Checked after teardown, so warnings raised while the screen is destroyed also fail the test.
    QVERIFY2(m_qmlWarnings.isEmpty(), qPrintable(m_qmlWarnings.join('\n')));
}

void TestBrowserScreens::windowsListedWhenTheBrowsersAnswer()
{
    open("FingerBrowser.qml");
    // Opening the screen asks once; the request stays unanswered until the test calls
    // answerWindows().
    QTRY_COMPARE(m_fake->countCalls("getBitWindowInfo("), 1);
    // Waiting: it says so, and refreshing twice is not possible.
    QTRY_COMPARE(
        item("stateText")->property("text").toString(), QString("Looking for fingerprint browser windows…"));
    QVERIFY(!item("refreshButton")->isEnabled());

    m_fake->answerWindows();
    QTRY_COMPARE(
        texts("nameCell"), (QStringList { "Shop US 1", "Shop US 2", "Social DE", "Market FR", "Market JP" }));
    QVERIFY(!item("stateText")->isVisible());
    QCOMPARE(texts("typeCell").mid(2, 2), (QStringList { "Browser A", "Browser B" }));
    // Unbound windows show a dash instead of a port.
    QCOMPARE(texts("portCell"), (QStringList { "—", "10000", "—", "10001", "—" }));
    QCOMPARE(texts("countryCell").at(3), QString("France"));
    QList<QQuickItem *> boxes = visibleItems(root(), "configuredBox");
    QCOMPARE(boxes.size(), 5);
    QVERIFY(boxes.at(1)->property("checked").toBool());
    QVERIFY(!boxes.at(0)->property("checked").toBool());
    screenshot("finger-browser.png");

    click(item("refreshButton"));
    // Refresh is enabled again once the answer arrives and asks a second time.
    QTRY_COMPARE(m_fake->countCalls("getBitWindowInfo("), 2);
    click(item("helpButton"));
    // The help address is opened with the screen's language attached as a query.
    QTRY_VERIFY(m_fake->calls.contains("jumpUrl(https://kavoli.test/help?lang=en)"));
}

void TestBrowserScreens::markingAWindowConfiguredWritesItsNote()
{
    open("FingerBrowser.qml");
    m_fake->answerWindows();
    QTRY_COMPARE(visibleItems(root(), "configuredBox").size(), 5);
    // Ticking the third row stores 1 under its id; unticking the second stores 0.
    click(visibleItems(root(), "configuredBox").at(2));
    QTRY_VERIFY(m_fake->calls.contains("setconfigdata(finger|b03|1)"));
    click(visibleItems(root(), "configuredBox").at(1));
    QTRY_VERIFY(m_fake->calls.contains("setconfigdata(finger|b02|0)"));
    // The list is asked again, so the screens show what is stored.
    QTRY_COMPARE(m_fake->countCalls("getBitWindowInfo("), 3);

    m_fake->answerWindows();
    click(item("forgetNotesButton"));
    QTRY_VERIFY(m_fake->calls.contains("deleteconfignodedata(finger)"));
}

void TestBrowserScreens::noWindowsSaysWhatToDo()
{
    // With the window list emptied before opening, the first answer lists nothing.
    qDeleteAll(m_fake->windows);
    m_fake->windows.clear();
    open("FingerBrowser.qml");
    m_fake->answerWindows();
    QTRY_COMPARE(item("stateText")->property("text").toString(),
        QString("No windows found. Start a fingerprint browser and refresh."));
    QVERIFY(item("stateText")->isVisible());
    // After an empty answer the message stays visible and refresh can be used again.
    QVERIFY(item("refreshButton")->isEnabled());
}

void TestBrowserScreens::windowsOpenedClosedAndCleared()
{
    open("FingerBrowser.qml");
    m_fake->answerWindows();
    QTRY_COMPARE(visibleItems(root(), "openButton").size(), 5);
    // Only the first browser's windows can have their cache cleared.
    QCOMPARE(visibleItems(root(), "clearCacheButton").size(), 3);

    click(visibleItems(root(), "openButton").at(3));
    // Opening logs the window id with two true flags; a type 102 failure then shows its text as
    // the notice.
    QTRY_VERIFY(m_fake->calls.contains("openBitBrowserWindow(a01|true|true)"));
    emit m_fake->proxyClientMessage(102, false, "User does not exist");
    QTRY_COMPARE(item("noticeText")->property("text").toString(), QString("User does not exist"));
    // Other notices are not this screen's.
    emit m_fake->proxyClientMessage(13, true, "Browser cache cleared successfully");
    // A fixed wait is used because the check is that nothing changes, which QTRY cannot wait for.
    QTest::qWait(50);
    QCOMPARE(item("noticeText")->property("text").toString(), QString("User does not exist"));

    click(visibleItems(root(), "closeButton").at(1));
    QTRY_VERIFY(m_fake->calls.contains("closeBitBrowserWindow(b02)"));
    // A successful close has its own signal and a fixed notice text.
    emit m_fake->qml_close_window_success();
    QTRY_COMPARE(item("noticeText")->property("text").toString(), QString("The window was closed."));

    click(visibleItems(root(), "clearCacheButton").at(2));
    QTRY_VERIFY(m_fake->calls.contains("clearBitWindowCache(b03)"));
    click(visibleItems(root(), "openButton").at(0));
    QTRY_VERIFY(m_fake->calls.contains("openBitBrowserWindow(b01|true|true)"));
    emit m_fake->proxyClientMessage(102, true, "browser opened");
    QTRY_COMPARE(item("noticeText")->property("text").toString(), QString("browser opened"));
    screenshot("finger-browser-opened.png");
}

void TestBrowserScreens::portsCopiedAndReleased()
{
    open("Setting.qml");
    QTRY_COMPARE(m_fake->countCalls("getPortForwordList("), 1);
    // The settings screen asks for the port list on opening; cells show host and port.
    m_fake->answerPorts();
    QTRY_COMPARE(texts("portCell"),
        (QStringList { "127.0.0.1:10000", "127.0.0.1:10001", "127.0.0.1:10002", "127.0.0.1:10003" }));
    QCOMPARE(texts("lineCell"), (QStringList { "203.0.113.7", "203.0.113.8", "free", "free" }));
    // Only bound ports can be copied or released.
    QCOMPARE(visibleItems(root(), "copyButton").size(), 2);

    click(visibleItems(root(), "copyButton").at(1));
    // Copying the second bound row puts its address on the system clipboard.
    QTRY_COMPARE(QGuiApplication::clipboard()->text(), QString("127.0.0.1:10001"));

    click(visibleItems(root(), "releaseButton").at(0));
    // Releasing the first bound port makes three calls, each carrying that port.
    QTRY_VERIFY(m_fake->calls.contains("freeOneProxyPort(10000)"));
    QVERIFY(m_fake->calls.contains("set_free_PortNum(10000)"));
    QVERIFY(m_fake->calls.contains("setFreeOwnIp(10000)"));
    // After the reply the notice names the port, and the list is asked for again.
    emit m_fake->freeOnePortStatus(true, QString());
    QTRY_COMPARE(item("noticeText")->property("text").toString(), QString("Port 10000 was released."));
    QTRY_COMPARE(m_fake->countCalls("getPortForwordList("), 2);
    m_fake->answerPorts();
    QTRY_COMPARE(texts("lineCell"), (QStringList { "free", "203.0.113.8", "free", "free" }));
    screenshot("settings-ports.png");

    click(item("releaseAllButton"));
    QTRY_VERIFY(m_fake->calls.contains("freeProxyPort()"));
    QVERIFY(m_fake->calls.contains("setFreeOwnIp(9999)"));
    // A failed release-all shows the service's message as the notice.
    emit m_fake->freePortStatus(false, QString("The transit service does not answer"));
    QTRY_COMPARE(
        item("noticeText")->property("text").toString(), QString("The transit service does not answer"));
}

void TestBrowserScreens::portGivenToAConfiguredWindow()
{
    open("Setting.qml");
    // With configured windows available, the port screen also asks for the browser windows on
    // opening.
    QTRY_COMPARE(m_fake->countCalls("getBitWindowInfo("), 1);
    m_fake->answerPorts();
    m_fake->answerWindows();
    QTRY_COMPARE(visibleItems(root(), "windowChoice").size(), 2);
    QQuickItem *choice = visibleItems(root(), "windowChoice").at(0);
    QCOMPARE(choice->property("count").toInt(), 2); // the configured windows only
    // Picks the second configured window by index and checks its name.
    choice->setProperty("currentIndex", 1);
    QCOMPARE(choice->property("currentText").toString(), QString("Market FR"));

    click(visibleItems(root(), "allocateButton").at(0));
    // The allocation call carries the chosen window's id, the port and the local IP.
    QTRY_VERIFY(m_fake->calls.contains("setBitBrowser(a01|10000|192.168.7.20|socks5|2)"));
    // One allocation at a time until the browser answered.
    QTRY_VERIFY(!visibleItems(root(), "allocateButton").at(1)->isEnabled());
    // The browser's finishing signal leads to the allocation call and to a fresh port list.
    emit m_fake->qml_update_bitsetting_finished();
    QTRY_VERIFY(m_fake->calls.contains("setPortListAllocate(203.0.113.7|Market FR)"));
    QTRY_COMPARE(m_fake->countCalls("getPortForwordList("), 2);
    m_fake->answerPorts();
    // Only the allocated row shows the window's name.
    QTRY_COMPARE(texts("allocateCell").at(0), QString("Market FR"));
    QCOMPARE(texts("allocateCell").at(1), QString());
    QCOMPARE(item("noticeText")->property("text").toString(),
        QString("Market FR now browses through 203.0.113.7."));
    screenshot("settings-allocation.png");
}

void TestBrowserScreens::allocationNeedsConfiguredWindows()
{
    // With no configured windows, the port screen never asks for windows and offers no choice.
    m_fake->configured = false;
    open("Setting.qml");
    m_fake->answerPorts();
    QTRY_COMPARE(visibleItems(root(), "copyButton").size(), 2);
    QCOMPARE(m_fake->countCalls("getBitWindowInfo("), 0);
    QVERIFY(visibleItems(root(), "windowChoice").isEmpty());
    QVERIFY(visibleItems(root(), "allocateButton").isEmpty());
}

// The ports lead to the fingerprint-browser windows, where windows are marked as configured; closing that
// window asks for the configured windows again, so the ports offer them at once.
void TestBrowserScreens::fingerprintBrowsersOpenFromThePorts()
{
    m_fake->configured = false;
    open("Setting.qml");
    m_fake->answerPorts();
    QTRY_COMPARE(visibleItems(root(), "copyButton").size(), 2);
    click(item("openFingerBrowsersButton"));
    // The fingerprint-browser screen opens as its own top-level window, found by object name.
    QQuickWindow *browsers = nullptr;
    QTRY_VERIFY((browsers = topLevelWindow("fingerBrowserWindow")) && browsers->isVisible());
    QTRY_COMPARE(m_fake->countCalls("getBitWindowInfo("), 1);
    m_fake->answerWindows();
    QTRY_COMPARE(visibleItems(browsers->contentItem(), "configuredBox").size(), 5);

    // Flipped before closing, so the request made on close gets configured windows back.
    m_fake->configured = true;
    browsers->close();
    QTRY_VERIFY(!browsers->isVisible());
    QTRY_COMPARE(m_fake->countCalls("getBitWindowInfo("), 2);
    m_fake->answerWindows();
    QTRY_COMPARE(visibleItems(root(), "windowChoice").size(), 2);
}

void TestBrowserScreens::browserPreparations()
{
    open("Setting.qml");
    click(item("browsersTab"));
    QTRY_VERIFY(item("browsersPage")->isVisible());
    // The stored switches show as they are.
    QVERIFY(item("chromeBox")->property("checked").toBool());
    QVERIFY(item("timeZoneSwitch")->property("checked").toBool());
    QVERIFY(!item("webRtcSwitch")->property("checked").toBool());
    QCOMPARE(item("resolutionBox")->property("currentText").toString(), QString("1024 x 768"));

    // Turning WebRTC off logs the setting, sends it and saves the config.
    click(item("webRtcSwitch"));
    QTRY_VERIFY(m_fake->calls.contains("setAutoDisableWebRtc(true)"));
    QVERIFY(m_fake->calls.contains("sendWebRtc()"));
    QVERIFY(m_fake->calls.contains("saveConfigToFile()"));

    click(item("edgeBox"));
    QTRY_VERIFY(m_fake->calls.contains("setClearEdge(true)"));
    click(item("clearNowButton"));
    // Clear-now passes the current boxes, including the Edge box ticked just before.
    QTRY_VERIFY(m_fake->calls.contains("clear_browser_cache(true|false|false|true)"));
    emit m_fake->proxyClientMessage(13, true, "Browser cache cleared successfully");
    QTRY_COMPARE(
        item("noticeText")->property("text").toString(), QString("Browser cache cleared successfully"));

    // Index 3 of the size list is the 1280 x 720 entry expected below.
    item("resolutionBox")->setProperty("currentIndex", 3);
    click(item("applySizeButton"));
    QTRY_VERIFY(m_fake->calls.contains("setBrowserScreenResolution()"));
    // filter() keeps every call whose text contains "Resolution"; the last three must come in this
    // order: choose, read back, apply.
    const QStringList order = m_fake->calls.filter("Resolution");
    QCOMPARE(order.mid(order.size() - 3),
        (QStringList { "setselectedBrowser_Resolution(1280 x 720)", "getBrowser_Resolution()",
            "setBrowserScreenResolution()" }));
    screenshot("settings-browsers.png");

    click(item("restoreZoneButton"));
    QTRY_VERIFY(m_fake->calls.contains("get_now_time_zone()"));
}

// The size list marks the largest size that fits the screen (the test screen is 1920x1080) as recommended;
// it is chosen while no size is stored, a stored size stays chosen.
void TestBrowserScreens::windowSizeRecommendsTheLargestThatFits_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    QTest::newRow("stored size kept") << "1024 x 768"
                                      << "1024 x 768";
    QTest::newRow("nothing stored") << ""
                                    << "1920 x 1080";
}

void TestBrowserScreens::windowSizeRecommendsTheLargestThatFits()
{
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    // Makes sure the test screen really is 1920 x 1080, so the expected recommendation holds.
    QCOMPARE(QGuiApplication::primaryScreen()->availableSize(), QSize(1920, 1080));
    m_fake->setselectedBrowser_Resolution(stored);
    open("Setting.qml");
    click(item("browsersTab"));
    QTRY_VERIFY(item("browsersPage")->isVisible());
    QCOMPARE(item("resolutionBox")->property("currentText").toString(), shown);

    // Opening the box shows the entries, and with them the single badge.
    click(item("resolutionBox"));
    QTRY_COMPARE(visibleItems(root(), "recommendedBadge").size(), 1);
    QQuickItem *entry = visibleItems(root(), "recommendedBadge").first();
    // The badge sits inside an entry; walking up to the first ancestor with a recommended property
    // finds the entry whose text is checked.
    while (entry && !entry->property("recommended").isValid())
        entry = entry->parentItem();
    QVERIFY(entry);
    QCOMPARE(entry->property("text").toString(), QString("1920 x 1080"));
    screenshot("settings-window-size.png");
}

namespace {

QJsonObject readJson(const QString &path)
{
    QFile file(path);
    // Gives an empty object when the file can't be opened or its JSON is not an object.
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

// Visible texts and placeholders of items under root that are one of `texts`.
QStringList shownTexts(QQuickItem *root, const QSet<QString> &texts)
{
    QStringList out;
    // Held in a std::function so the lambda can call itself.
    std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
        // A hidden item skips its whole subtree, so texts of pages on other tabs don't count.
        if (!item->isVisible())
            return;
        for (const char *property : { "text", "placeholderText", "title" }) {
            const QVariant value = item->property(property);
            // Only string values are compared; properties of other types are ignored.
            if (value.type() == QVariant::String && texts.contains(value.toString()))
                out << value.toString();
        }
        for (QQuickItem *child : item->childItems())
            walk(child);
    };
    walk(root);
    return out;
}

} // namespace

// In Traditional Chinese no text of these screens is left in English: every English text of their sections
// that Chinese words differently must be gone from the screen.
void TestBrowserScreens::everyTextInTraditionalChinese_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("tab");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("chinese");
    QTest::newRow("fingerprint browsers") << "FingerBrowser.qml"
                                          << ""
                                          << "refreshButton"
                                          << "重新整理";
    QTest::newRow("settings, general") << "Setting.qml"
                                       << "generalTab"
                                       << "settingReleaseAll"
                                       << "釋放";
    QTest::newRow("settings, ports") << "Setting.qml"
                                     << ""
                                     << "releaseAllButton"
                                     << "釋放所有連接埠";
    QTest::newRow("settings, browsers") << "Setting.qml"
                                        << "browsersTab"
                                        << "clearNowButton"
                                        << "立即清除";
}

void TestBrowserScreens::everyTextInTraditionalChinese()
{
    QFETCH(QString, document);
    QFETCH(QString, tab);
    QFETCH(QString, button);
    QFETCH(QString, chinese);
    const QJsonObject english = readJson(languageFile("en")), zh = readJson(languageFile("zh"));
    QSet<QString> untranslated;
    for (const char *uid : { "finger", "ports", "browsers", "settings", "choice", "common", "controls" }) {
        const QJsonObject en = english.value(uid).toObject();
        for (auto it = en.begin(); it != en.end(); ++it) {
            // A key missing from the Chinese file reads as an empty string and counts as
            // untranslated; texts that are the same in both files do not.
            if (zh.value(uid).toObject().value(it.key()).toString() != it.value().toString())
                untranslated.insert(it.value().toString());
        }
    }
    // Fails when the English file could not be read, since the set would then be empty and the
    // check below would pass without looking at anything.
    QVERIFY(untranslated.size() > 100);
    open(document.toLatin1().constData());
    m_fake->answerPorts();
    m_fake->answerWindows();
    // The tab is chosen before switching language, so the page checked is the one a user would be
    // looking at.
    if (!tab.isEmpty())
        click(item(tab.toLatin1().constData()));
    useLanguage("zh");
    settle();
    // The page shown stays shown.
    QVERIFY(item(button.toLatin1().constData())->isVisible());
    QCOMPARE(item(button.toLatin1().constData())->property("text").toString(), chinese);
    const QStringList left = shownTexts(root(), untranslated);
    QVERIFY2(left.isEmpty(), qPrintable(left.join('\n')));
    // The data tag becomes the file name: "settings, ports" gives settings-ports_zh.png.
    screenshot(QString(QTest::currentDataTag()).replace(", ", "-").replace(' ', '-') + "_zh.png");
}

void TestBrowserScreens::everyControlHasAccessibleName_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("tab");
    QTest::newRow("fingerprint browsers") << "FingerBrowser.qml"
                                          << "";
    QTest::newRow("settings, ports") << "Setting.qml"
                                     << "";
    QTest::newRow("settings, browsers") << "Setting.qml"
                                        << "browsersTab";
}

void TestBrowserScreens::everyControlHasAccessibleName()
{
    QFETCH(QString, document);
    QFETCH(QString, tab);
    open(document.toLatin1().constData());
    m_fake->answerPorts();
    m_fake->answerWindows();
    if (!tab.isEmpty()) {
        // The tab is chosen as an assistive tool does it: by its press action.
        QAccessibleInterface *tabAccess
            = QAccessible::queryAccessibleInterface(item(tab.toLatin1().constData()));
        QVERIFY(tabAccess && tabAccess->actionInterface());
        QVERIFY(
            tabAccess->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        // Pressing through the accessibility interface proves the tab can be activated without a
        // mouse.
        tabAccess->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_VERIFY(item("browsersPage")->isVisible());
    }
    settle();
    const QStringList unnamed = unnamedControls();
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join('\n')));
}

// Every call the screens make here exists on the real Controller with the same arguments; the one
// exception is named.
void TestBrowserScreens::standInSpeaksLikeController()
{
    const QMetaObject &fake = FakeBrowserController::staticMetaObject;
    const QMetaObject &real = Controller::staticMetaObject;
    const QStringList notYetOnController { "setFreeOwnIp(int)" };
    QStringList missing;
    for (int i = fake.methodOffset(); i < fake.methodCount(); ++i) {
        const QMetaMethod method = fake.method(i);
        const QByteArray signature = method.methodSignature();
        if (notYetOnController.contains(QString::fromLatin1(signature)))
            continue;
        // Lookup is by exact signature, so different argument types count as missing, and the kind
        // (signal, slot or method) must match too.
        const int at = real.indexOfMethod(signature.constData());
        if (at < 0 || real.method(at).methodType() != method.methodType())
            missing << QString::fromLatin1(signature);
    }
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(", ")));
}

QTEST_MAIN(TestBrowserScreens)
#include "tst_browser_screens.moc"
