/*
 * Exercises the UI types: FramelessWindow's static helpers regionAt, cursorFor and resizedGeometry
 * against tables of numbers, then real frameless windows driven by mouse events; MyAction, MyMenu
 * and MySeparator built from inline QML; SystemTrayIcon through its activation signal, its exit
 * slot and, when one can be had, a real system tray; and Clipboard writing to the system
 * clipboard. initTestCase must register the QML types before createQml compiles any snippet, since
 * the snippets import them by those module names. All snippets share m_engine, and m_trayHost
 * holds a tray host that only trayInRealTray starts and cleanupTestCase stops.
 */
#include "ui/clipboard.h"
#include "ui/frameless_window.h"
#include "ui/my_action.h"
#include "ui/my_menu.h"
#include "ui/my_separator.h"
#include "ui/system_tray_icon.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using Region = FramelessWindow::Region;

class TestUiTypes : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void regionAt_data();
    void regionAt();
    void resizedGeometry_data();
    void resizedGeometry();
    void dragResizesRealWindow();
    void hoverSetsEdgeCursor();
    void notResizable();
    void actionIconFromUrl_data();
    void actionIconFromUrl();
    void menuFromQmlChildren();
    void trayActivation_data();
    void trayActivation();
    void trayExitEndsEventLoop();
    void trayInRealTray();
    void clipboard();

private:
    QObject *createQml(const QByteArray &qml);
    QQmlEngine m_engine;
    QProcess m_trayHost;
};

// The URIs and versions must match the import lines of the snippets, and this must run before any
// createQml call.
void TestUiTypes::initTestCase()
{
    qmlRegisterType<FramelessWindow>("Qt.qWindow", 1, 0, "FramelessWindow");
    qmlRegisterType<SystemTrayIcon>("Nb.utility", 1, 0, "SystemTrayIcon");
    qmlRegisterType<MyMenu>("Nb.utility", 1, 0, "MyMenu");
    qmlRegisterType<MyAction>("Nb.utility", 1, 0, "MyAction");
    qmlRegisterType<MySeparator>("Nb.utility", 1, 0, "MySeparator");
}

// Kills a tray host still running so it does not outlive the test process; waitForFinished reaps
// it.
void TestUiTypes::cleanupTestCase()
{
    if (m_trayHost.state() != QProcess::NotRunning) {
        m_trayHost.kill();
        m_trayHost.waitForFinished();
    }
}

// Compiles a snippet under a made-up qrc URL that names it in error messages; on failure the
// errors are printed and null is returned. The caller owns the returned object.
QObject *TestUiTypes::createQml(const QByteArray &qml)
{
    QQmlComponent component(&m_engine);
    component.setData(qml, QUrl("qrc:/test.qml"));
    QObject *object = component.create();
    if (!object)
        qWarning() << component.errors();
    return object;
}

// Regions form a 3x3 grid read row by row, 1 top-left to 9 bottom-right, with 10 for the inside
// and for points outside. The band includes its bound: (8, 8) is still the corner and (9, 8) is
// already top; x = 400 still counts as right, x = -1 is outside. Far bands start at size minus
// band, so 392 = 400 - 8 and 292 = 300 - 8.
void TestUiTypes::regionAt_data()
{
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<int>("region");
    QTest::addColumn<int>("cursor");
    // A 400x300 window with an 8-pixel band.
    QTest::newRow("top-left corner") << QPoint(0, 0) << 1 << int(Qt::SizeFDiagCursor);
    QTest::newRow("top-left band end") << QPoint(8, 8) << 1 << int(Qt::SizeFDiagCursor);
    QTest::newRow("top") << QPoint(9, 8) << 2 << int(Qt::SizeVerCursor);
    QTest::newRow("top-right") << QPoint(392, 0) << 3 << int(Qt::SizeBDiagCursor);
    QTest::newRow("left") << QPoint(0, 9) << 4 << int(Qt::SizeHorCursor);
    QTest::newRow("right") << QPoint(400, 150) << 6 << int(Qt::SizeHorCursor);
    QTest::newRow("bottom-left") << QPoint(8, 292) << 7 << int(Qt::SizeBDiagCursor);
    QTest::newRow("bottom") << QPoint(200, 300) << 8 << int(Qt::SizeVerCursor);
    QTest::newRow("bottom-right") << QPoint(399, 299) << 9 << int(Qt::SizeFDiagCursor);
    QTest::newRow("inside") << QPoint(9, 9) << 10 << int(Qt::ArrowCursor);
    QTest::newRow("outside") << QPoint(-1, 150) << 10 << int(Qt::ArrowCursor);
}

void TestUiTypes::regionAt()
{
    QFETCH(QPoint, pos);
    QFETCH(int, region);
    QFETCH(int, cursor);
    const Region found = FramelessWindow::regionAt(pos, QSize(400, 300), 8);
    QCOMPARE(int(found), region);
    QCOMPARE(int(FramelessWindow::cursorFor(found)), cursor);
}

// Left and top moves shift that edge and keep the opposite one, right and bottom change only the
// size, and a side edge ignores the other axis (top drops x = 5). Past the minimum the size clamps
// with the fixed edge kept: left by 350 would leave width 50, so it becomes 200 at x = 100 + 400 -
// 200 = 300.
void TestUiTypes::resizedGeometry_data()
{
    QTest::addColumn<int>("region");
    QTest::addColumn<QPoint>("delta");
    QTest::addColumn<QRect>("expected");
    // Start at (100, 100) with 400x300, minimum 200x150, window currently at (100, 100).
    QTest::newRow("top-left out") << 1 << QPoint(-20, -10) << QRect(80, 90, 420, 310);
    QTest::newRow("top") << 2 << QPoint(5, 30) << QRect(100, 130, 400, 270);
    QTest::newRow("top-right") << 3 << QPoint(10, -10) << QRect(100, 90, 410, 310);
    QTest::newRow("left") << 4 << QPoint(50, 0) << QRect(150, 100, 350, 300);
    QTest::newRow("right") << 6 << QPoint(-50, 7) << QRect(100, 100, 350, 300);
    QTest::newRow("bottom-left") << 7 << QPoint(-10, 10) << QRect(90, 100, 410, 310);
    QTest::newRow("bottom") << 8 << QPoint(3, -20) << QRect(100, 100, 400, 280);
    QTest::newRow("bottom-right") << 9 << QPoint(30, 40) << QRect(100, 100, 430, 340);
    QTest::newRow("inside") << 10 << QPoint(30, 40) << QRect(100, 100, 400, 300);
    QTest::newRow("left beyond minimum keeps right edge") << 4 << QPoint(350, 0) << QRect(300, 100, 200, 300);
    QTest::newRow("top beyond minimum keeps bottom edge") << 2 << QPoint(0, 500) << QRect(100, 250, 400, 150);
    QTest::newRow("top-left beyond both") << 1 << QPoint(390, 290) << QRect(300, 250, 200, 150);
    QTest::newRow("right beyond minimum") << 6 << QPoint(-390, 0) << QRect(100, 100, 200, 300);
    QTest::newRow("bottom-left beyond minimum") << 7 << QPoint(300, -200) << QRect(300, 100, 200, 150);
}

void TestUiTypes::resizedGeometry()
{
    QFETCH(int, region);
    QFETCH(QPoint, delta);
    QFETCH(QRect, expected);
    QCOMPARE(FramelessWindow::resizedGeometry(
                 Region(region), QPoint(100, 100), QSize(400, 300), delta, QPoint(100, 100), QSize(200, 150)),
        expected);
}

// Press at (4, 4) and drag by (-20, -10): the window moves by the drag and grows by it.
void TestUiTypes::dragResizesRealWindow()
{
    FramelessWindow window;
    QVERIFY(window.flags() & Qt::FramelessWindowHint);
    // The window sets the frameless flag itself and starts with an 8-pixel drag band.
    QCOMPARE(window.dragArea(), 8);
    window.setMinimumSize(QSize(200, 150));
    window.setGeometry(300, 200, 400, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The retrying compare waits for the window system to apply the position the drag starts from.
    QTRY_COMPARE(window.position(), QPoint(300, 200));

    QTest::mouseMove(&window, QPoint(4, 4));
    QCOMPARE(int(window.region()), 1);
    QTest::mousePress(&window, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    // The move is built by hand with the left button held; its positions are the press point plus
    // the drag, (-16, -6) locally and (284, 194) on screen, and the expected geometry is the start
    // moved by (-20, -10) and grown by (20, 10).
    QMouseEvent move(QEvent::MouseMove, QPointF(-16, -6), QPointF(300 + 4 - 20, 200 + 4 - 10), Qt::NoButton,
        Qt::LeftButton, Qt::NoModifier);
    QGuiApplication::sendEvent(&window, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(4, 4), QPointF(284, 194), Qt::LeftButton,
        Qt::NoButton, Qt::NoModifier);
    QGuiApplication::sendEvent(&window, &release);
    QTRY_COMPARE(window.geometry(), QRect(280, 190, 420, 310));
}

void TestUiTypes::hoverSetsEdgeCursor()
{
    FramelessWindow window;
    window.setGeometry(100, 100, 400, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Hovering alone sets the cursor: (200, 298) lies in the bottom band, (398, 2) in the
    // top-right corner, (200, 150) inside.
    QTest::mouseMove(&window, QPoint(200, 298));
    QCOMPARE(window.cursor().shape(), Qt::SizeVerCursor);
    QTest::mouseMove(&window, QPoint(398, 2));
    QCOMPARE(window.cursor().shape(), Qt::SizeBDiagCursor);
    QTest::mouseMove(&window, QPoint(200, 150));
    QCOMPARE(window.cursor().shape(), Qt::ArrowCursor);
}

void TestUiTypes::notResizable()
{
    // With resizable off, the corner hover keeps the arrow, press and drag leave the geometry
    // unchanged, and the press still reaches the MouseArea, which counts exactly one.
    std::unique_ptr<QObject> root(createQml(R"(
        import QtQuick 2.15
        import Qt.qWindow 1.0
        FramelessWindow {
            resizable: false
            width: 400; height: 300; x: 100; y: 100
            property int presses: 0
            MouseArea { anchors.fill: parent; onPressed: presses++ }
        })"));
    auto *window = qobject_cast<FramelessWindow *>(root.get());
    QVERIFY(window);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    const QRect before = window->geometry();
    QTest::mouseMove(window, QPoint(2, 2));
    QCOMPARE(window->cursor().shape(), Qt::ArrowCursor);
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    QMouseEvent move(QEvent::MouseMove, QPointF(-30, -30), window->mapToGlobal(QPoint(-30, -30)),
        Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QGuiApplication::sendEvent(window, &move);
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    QCOMPARE(window->geometry(), before);
    QCOMPARE(window->property("presses").toInt(), 1);
}

void TestUiTypes::actionIconFromUrl_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("path");
    QTest::newRow("resource") << "qrc:/image/logoMini.png"
                              << ":/image/logoMini.png";
    QTest::newRow("file") << "file:///tmp/x.png"
                          << "/tmp/x.png";
}

void TestUiTypes::actionIconFromUrl()
{
    QFETCH(QString, url);
    QFETCH(QString, path);
    // iconPathForUrl maps a qrc URL to a ':' resource path and a file URL to its local path.
    QCOMPARE(iconPathForUrl(QUrl(url)), path);

    MyAction action;
    QCOMPARE(action.objectName(), QStringLiteral("MyAction"));
    QSignalSpy changed(&action, &MyAction::iconChanged);
    // The resource branch needs the image built into the test's resources; the file branch writes
    // a red 16x16 PNG and reads back its centre pixel, showing the icon came from that file.
    if (path.startsWith(':')) {
        action.setIcon(QUrl(url));
        QVERIFY(!action.QAction::icon().isNull());
        QCOMPARE(action.QAction::icon().pixmap(16).isNull(), false);
    } else {
        QTemporaryDir dir;
        const QString file = dir.path() + "/icon.png";
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(file));
        action.setIcon(QUrl::fromLocalFile(file));
        QCOMPARE(action.QAction::icon().pixmap(16).toImage().pixelColor(8, 8), QColor(Qt::red));
    }
    // One iconChanged per new URL; setting the URL the action already holds emits nothing more.
    QCOMPARE(changed.count(), 1);
    action.setIcon(action.iconUrl());
    QCOMPARE(changed.count(), 1);
}

void TestUiTypes::menuFromQmlChildren()
{
    std::unique_ptr<QObject> root(createQml(R"(
        import QtQuick 2.15
        import Nb.utility 1.0
        MyMenu {
            width: 160
            MyAction { text: "Show" }
            MySeparator {}
            MyMenu { objectName: "MyMenu"; MyAction { text: "Inner" } }
            MyAction { text: "Exit" }
        })"));
    auto *menu = qobject_cast<MyMenu *>(root.get());
    QVERIFY(menu);
    // The QML children become actions of the underlying QMenu in declaration order: the separator
    // as a separator action and the nested MyMenu as an action carrying a submenu; width is passed
    // on to the QMenu.
    const QList<QAction *> actions = menu->menu()->actions();
    QCOMPARE(actions.size(), 4);
    QCOMPARE(actions.at(0)->text(), QStringLiteral("Show"));
    QVERIFY(actions.at(1)->isSeparator());
    QVERIFY(actions.at(2)->menu());
    QCOMPARE(actions.at(2)->menu()->actions().at(0)->text(), QStringLiteral("Inner"));
    QCOMPARE(actions.at(3)->text(), QStringLiteral("Exit"));
    QCOMPARE(menu->menu()->width(), 160);
}

void TestUiTypes::trayActivation_data()
{
    QTest::addColumn<int>("reason");
    QTest::addColumn<int>("triggered");
    QTest::newRow("click") << int(QSystemTrayIcon::Trigger) << 1;
    QTest::newRow("double click") << int(QSystemTrayIcon::DoubleClick) << 1;
    QTest::newRow("context menu") << int(QSystemTrayIcon::Context) << 0;
    QTest::newRow("middle click") << int(QSystemTrayIcon::MiddleClick) << 0;
}

void TestUiTypes::trayActivation()
{
    QFETCH(int, reason);
    QFETCH(int, triggered);
    SystemTrayIcon tray;
    QVERIFY(!tray.isVisible());
    QSignalSpy spy(&tray, &SystemTrayIcon::triggered);
    // Emitting activated on the wrapped QSystemTrayIcon drives the handler without a real click,
    // so no tray is needed.
    emit tray.trayIcon()->activated(QSystemTrayIcon::ActivationReason(reason));
    QCOMPARE(spy.count(), triggered);

    QSignalSpy tipChanged(&tray, &SystemTrayIcon::toolTipChanged);
    tray.setToolTip("Kavoli Proxy");
    // The repeated identical tooltip emits no second change.
    tray.setToolTip("Kavoli Proxy");
    QCOMPARE(tipChanged.count(), 1);
    QCOMPARE(tray.trayIcon()->toolTip(), QStringLiteral("Kavoli Proxy"));
}

void TestUiTypes::trayExitEndsEventLoop()
{
    SystemTrayIcon tray;
    tray.setVisible(true);
    QVERIFY(tray.trayIcon()->isVisible());
    QEventLoop loop;
    // onExit runs once the loop is running; the 5-second guard exits with 7, so 0 shows onExit
    // ended the loop itself, after which the icon is hidden.
    QTimer::singleShot(0, &tray, &SystemTrayIcon::onExit);
    QTimer::singleShot(5000, &loop, [&] { loop.exit(7); });
    QCOMPARE(loop.exec(), 0);
    QVERIFY(!tray.trayIcon()->isVisible());
}

// With a real tray host on the display: the icon docks, a left click triggers, a right click opens the menu.
void TestUiTypes::trayInRealTray()
{
    // Without a system tray the test starts its own tray host, a 64x32 panel at the top right, and
    // waits up to 10 s for the tray to appear; it is skipped when either program is absent.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        if (QStandardPaths::findExecutable("trayer").isEmpty()
            || QStandardPaths::findExecutable("xdotool").isEmpty())
            QSKIP("trayer and xdotool are needed");
        m_trayHost.start("trayer",
            { "--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "64", "--height", "32",
                "--SetDockType", "false" });
        QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 10000);
    }
    // A binding on the icon's place, as a screen would put a pop-up beside the tray.
    std::unique_ptr<QObject> root(createQml(R"(
        import QtQuick 2.15
        import Nb.utility 1.0
        Item {
            property alias tray: trayIcon
            property int seenX: trayIcon.x
            property int seenY: trayIcon.y
            SystemTrayIcon {
                id: trayIcon
                visible: true
                icon: "qrc:/image/logoMini.png"
                toolTip: "Kavoli Proxy"
                menu: MyMenu { MyAction { text: "Show" } MySeparator {} MyAction { text: "Exit" } }
            }
        })"));
    auto *tray = qobject_cast<SystemTrayIcon *>(root->property("tray").value<QObject *>());
    QVERIFY(tray);
    QVERIFY(tray->trayIcon()->isVisible());
    // A positive x is taken as the sign that the icon has docked somewhere real.
    QTRY_VERIFY_WITH_TIMEOUT(tray->trayIcon()->geometry().x() > 0, 10000);
    const QRect where = tray->trayIcon()->geometry();
    // SystemTrayIcon's x and y mirror the icon's geometry, and the QML bindings on them catch up
    // through their change signals.
    QCOMPARE(tray->property("x").toInt(), where.x());
    QCOMPARE(tray->property("y").toInt(), where.y());
    QTRY_COMPARE_WITH_TIMEOUT(root->property("seenX").toInt(), where.x(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(root->property("seenY").toInt(), where.y(), 5000);
    QSignalSpy triggered(tray, &SystemTrayIcon::triggered);
    const QPoint centre = where.center();
    qDebug() << "tray icon at" << where;
    // Moves the real pointer to the icon's centre and clicks the given button, 1 left and 3 right.
    auto click = [&](const char *button) {
        QProcess::execute("xdotool",
            { "mousemove", QString::number(centre.x()), QString::number(centre.y()), "click", button });
    };
    click("1");
    QTRY_COMPARE_WITH_TIMEOUT(triggered.count(), 1, 5000);
    // A left click triggers once without opening the menu; a right click opens the menu without
    // another trigger.
    QVERIFY(!tray->menu()->menu()->isVisible());
    click("3");
    QTRY_VERIFY_WITH_TIMEOUT(tray->menu()->menu()->isVisible(), 5000);
    QTest::qWait(300); // a double-click interval, so no stray activation is pending
    QCOMPARE(triggered.count(), 1);
    tray->menu()->menu()->hide();

    // Only a host started here is moved: its windows are found by process id, one per output line
    // with empty lines skipped, each is moved to (300, 400), and the icon's place and the bindings
    // must follow.
    if (m_trayHost.state() == QProcess::Running) {
        // The tray moves: the binding follows.
        QProcess search;
        search.start("xdotool", { "search", "--pid", QString::number(m_trayHost.processId()) });
        QVERIFY(search.waitForFinished(5000));
        for (const QByteArray &window : search.readAllStandardOutput().split('\n')) {
            if (!window.isEmpty())
                QProcess::execute("xdotool", { "windowmove", QString::fromLatin1(window), "300", "400" });
        }
        QTRY_VERIFY_WITH_TIMEOUT(tray->trayIcon()->geometry().topLeft() != where.topLeft(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(root->property("seenX").toInt(), tray->trayIcon()->geometry().x(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(root->property("seenY").toInt(), tray->trayIcon()->geometry().y(), 5000);
        qDebug() << "tray icon moved to" << tray->trayIcon()->geometry();
    }
}

void TestUiTypes::clipboard()
{
    Clipboard clipboard;
    clipboard.setText("203.0.113.7:10001");
    QCOMPARE(QGuiApplication::clipboard()->text(QClipboard::Clipboard), QStringLiteral("203.0.113.7:10001"));
}

// QTEST_MAIN creates the full application the menus and tray need; the window tests also need a
// display.
QTEST_MAIN(TestUiTypes)
#include "tst_ui_types.moc"
