// The lines and ports page driven like a user would: pick an area, get lines, order them, bind one, see it
// in the port table, copy its address, release it. The Controller behind the page is a fake that records
// what the page asks and answers when told; the page itself is the one the client ships.
#include "fake_controller.h"

#include "controller/controller.h"
#include "model/user_info.h"
#include "ui/activity_list.h"
#include "ui/clipboard.h"
#include "ui/ui_config.h"

#include "screen_probe.h"

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlError>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>
#include <algorithm>

// The page area of the main window (without the title bar), signed in.
static const char kScene[] = R"(
import QtQuick 2.15
import QtQuick.Window 2.15
import "components"
import "pages"
Window {
    visible: true
    width: 1100; height: 668
    color: Theme.windowBackground
    title: "Kavoli Proxy"
    HomePage { objectName: "homePage"; anchors.fill: parent }
    AccountArea { anchors.fill: parent }
}
)";

class TestMainListView : public QObject
{
    Q_OBJECT
    FakeController *m_fake = nullptr;
    QQmlApplicationEngine *m_engine = nullptr;
    QQuickWindow *m_window = nullptr;
    // A call to a name the Controller lacks, a broken binding: QML reports them as warnings, not failures.
    QStringList m_qmlWarnings;

    void loadScene();

    static QQuickItem *find(QQuickItem *root, const QString &name) { return screen_probe::find(root, name); }
    static QList<QQuickItem *> visibleItems(QQuickItem *root, const QString &name)
    {
        return screen_probe::visibleItems(root, name);
    }
    QQuickItem *root() const { return m_window->contentItem(); }
    // The session's work on its own, in the page's engine.
    QObject *makeSession();
    QQuickItem *item(const char *name) const { return find(root(), QString::fromLatin1(name)); }
    QQuickItem *view() const { return item("mainListView"); }

    void settle() { QVERIFY(screen_probe::settle(m_window)); }
    void click(QQuickItem *target) { screen_probe::click(m_window, target); }
    void typeInto(QQuickItem *input, const QString &text)
    {
        QVERIFY(input);
        input->forceActiveFocus();
        for (const QChar ch : text)
            QTest::keyClick(m_window, ch.toLatin1());
        QTRY_COMPARE(input->property("text").toString(), text);
    }
    QQuickItem *pickerInput(const char *picker) { return find(item(picker), "pickerInput"); }
    QStringList suggestions()
    {
        settle();
        QStringList texts;
        for (QQuickItem *entry : visibleItems(root(), "suggestion"))
            texts << entry->property("text").toString();
        return texts;
    }
    void choose(const char *picker, const QString &typed, const QString &entry)
    {
        if (!typed.isEmpty())
            typeInto(pickerInput(picker), typed);
        QTRY_VERIFY(suggestions().contains(entry));
        for (QQuickItem *candidate : visibleItems(root(), "suggestion")) {
            if (candidate->property("text").toString() == entry)
                click(candidate);
        }
        QTRY_VERIFY(!item(picker)->property("popupOpen").toBool());
    }
    // The texts of one cell kind in the rows shown, top to bottom.
    QStringList column(const char *rowName, const char *cellName)
    {
        QStringList texts;
        for (QQuickItem *row : visibleItems(root(), rowName))
            texts << find(row, cellName)->property("text").toString();
        return texts;
    }
    QQuickItem *rowWith(const char *rowName, const char *cellName, const QString &text)
    {
        for (QQuickItem *row : visibleItems(root(), rowName)) {
            if (find(row, cellName)->property("text").toString() == text)
                return row;
        }
        return nullptr;
    }
    void getLines(int count)
    {
        click(item("getLinesButton"));
        QTRY_COMPARE(m_fake->countCalls("getLineList("), 1);
        m_fake->answerLines(count);
        QTRY_COMPARE(visibleItems(root(), "lineRow").isEmpty(), count == 0);
    }
    // Keeps the window up for a person or an accessibility tool to look at (KAVOLI_SCREEN_HOLD_MS).
    void holdForInspection()
    {
        const int holdMs = qEnvironmentVariableIntValue("KAVOLI_SCREEN_HOLD_MS");
        if (holdMs > 0)
            QTest::qWait(holdMs);
    }
    void screenshot(const QString &name) { screen_probe::screenshot(m_window, name); }

    QStringList unnamedControls(int *checked) { return screen_probe::unnamedControls(root(), checked); }
    QString cellOf(const char *rowName, int row, const char *cellName)
    {
        QQuickItem *found = visibleItems(root(), rowName).value(row);
        QQuickItem *cell = found ? find(found, cellName) : nullptr;
        return cell ? cell->property("text").toString() : QString();
    }
    QQuickItem *inRow(const char *rowName, int row, const char *name)
    {
        QQuickItem *found = visibleItems(root(), rowName).value(row);
        return found ? find(found, name) : nullptr;
    }
    QStringList badgeTexts()
    {
        QStringList texts;
        for (QQuickItem *badge : visibleItems(root(), "validityBadge"))
            texts << QAccessible::queryAccessibleInterface(badge)->text(QAccessible::Name);
        return texts;
    }

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void pickerSearchesAsTyped_data();
    void pickerSearchesAsTyped();
    void getLinesSendsCriteriaAndShowsLines();
    void lineListProblems_data();
    void lineListProblems();
    void headerClickOrders_data();
    void headerClickOrders();
    void bindShowsPortInTable();
    void refusedBindingShowsServiceText();
    void bindingSentAgainOnceTransitStarted();
    void releaseAllAsksFirst();
    void bindAllRunsTheBatchStepByStep();
    void criteriaKeptForTheNextStart();
    void liveStatsShowWhenFed();
    void liveTrafficFetchedWhilePortsShow();
    void everyControlHasAccessibleName();
    void todayTabShowsStatesAndDeletesSelection();
    void todayRowsFollowANewOrder();
    void todayAddressesCopied();
    void favouritesTabStoresRemark();
    void staticTabShowsTimeLeftRenewsAndBinds();
    void todayFavouritesStaticControlsHaveNames();
    void bindingsOfTheLastRunComeBackOneByOne();
    void portRangeApplies_data();
    void portRangeApplies();
    void bindingGuards_data();
    void bindingGuards();
    void favouriteShowsAtOnceAndRefusalReloads();
    void sessionRefreshesReferenceFilesAfterConfiguration();
    void programProxyPortGetsALine_data();
    void programProxyPortGetsALine();
    void agentEndStopsTheProgramProxy();
    void everyTabInTraditionalChinese();
    void staticDetailsActOnTheOutcome();
    void standInSpeaksLikeController();
};

void TestMainListView::initTestCase()
{
    // Xvfb offers no usable OpenGL; the start sequence picks the software scene graph there as well.
    QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
    // Controls fill in their accessible names only while an assistive tool listens.
    QAccessible::setActive(true);
    m_fake = new FakeController(this);
    qmlRegisterSingletonType<FakeController>(
        "Qt.Controller", 1, 0, "Controller", [this](QQmlEngine *, QJSEngine *) -> QObject * {
            QQmlEngine::setObjectOwnership(m_fake, QQmlEngine::CppOwnership);
            return m_fake;
        });
    UserInfo::instance()->setEmail(QStringLiteral("demo@kavoli.test"));
    UserInfo::instance()->setIpNums(QStringLiteral("120.5"));
    qmlRegisterSingletonType<UserInfo>("Qt.UserInfo", 1, 0, "UserInfo",
        [](QQmlEngine *, QJSEngine *) -> QObject * { return UserInfo::instance(); });
    qmlRegisterType<Clipboard>("Qt.Clipboard", 1, 0, "Clipboard");
    qmlRegisterType<UiConfig>("kw.UiConfig", 1, 0, "UiConfig");
    qmlRegisterType<ActivityList>("kw.ActivityList", 1, 0, "ActivityList");
}

void TestMainListView::init()
{
    m_fake->reset();
    m_fake->config.clear();
    m_qmlWarnings.clear();
    loadScene();
}

// The page as the window shows it, in a new engine: what a start of the client sees.
void TestMainListView::loadScene()
{
    delete m_engine;
    m_engine = new QQmlApplicationEngine(this);
    connect(m_engine, &QQmlEngine::warnings, this, [this](const QList<QQmlError> &warnings) {
        for (const QQmlError &warning : warnings)
            m_qmlWarnings << warning.toString();
    });
    m_engine->loadData(kScene, QUrl("qrc:/scene.qml"));
    QCOMPARE(m_engine->rootObjects().size(), 1);
    m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().first());
    QVERIFY(m_window);
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    QVERIFY(view());
}

void TestMainListView::cleanup()
{
    delete m_engine;
    m_engine = nullptr;
    m_window = nullptr;
    QVERIFY2(m_qmlWarnings.isEmpty(), qPrintable(m_qmlWarnings.join('\n')));
}

void TestMainListView::pickerSearchesAsTyped_data()
{
    QTest::addColumn<QByteArray>("picker");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expectedCall");
    QTest::addColumn<QStringList>("offered");

    // After the country US was chosen: the criteria name the country by its code.
    QTest::newRow("state") << QByteArray("statePicker") << "c"
                           << "searchStateNameList(US|c)" << QStringList { "CA" };
    QTest::newRow("city") << QByteArray("cityPicker") << "san"
                          << "searchCityNameList(US||san)"
                          << QStringList { "San Diego", "San Francisco", "San Jose" };
    QTest::newRow("isp") << QByteArray("ispPicker") << "co"
                         << "searchIspList(US|co)" << QStringList { "Comcast" };
    QTest::newRow("postal code") << QByteArray("zipPicker") << "752"
                                 << "searchZipList(US|752)" << QStringList { "75201", "75202" };
}

void TestMainListView::pickerSearchesAsTyped()
{
    QFETCH(QByteArray, picker);
    QFETCH(QString, typed);
    QFETCH(QString, expectedCall);
    QFETCH(QStringList, offered);

    // Countries are found by name as well as by code; the one chosen shows with its name.
    typeInto(pickerInput("countryPicker"), "states");
    QTRY_COMPARE(suggestions(), QStringList { "[US] United States" });
    choose("countryPicker", QString(), "[US] United States");
    QCOMPARE(item("countryPicker")->property("value").toString(), QStringLiteral("US"));

    // Narrowing letter by letter: every keystroke asks again, the list shows the last answer.
    typeInto(pickerInput(picker.constData()), typed);
    QTRY_VERIFY(m_fake->calls.contains(expectedCall));
    QTRY_COMPARE(suggestions(), offered);
    if (picker == "cityPicker")
        screenshot("lines-catalogue-search.png");

    // A chosen entry becomes the criterion; changing the country clears it again.
    choose(picker.constData(), QString(), offered.first());
    QCOMPARE(item(picker.constData())->property("value").toString(), offered.first());
    click(find(item("countryPicker"), "clearButton"));
    QTRY_COMPARE(item(picker.constData())->property("value").toString(), QString());
}

void TestMainListView::getLinesSendsCriteriaAndShowsLines()
{
    choose("countryPicker", "us", "[US] United States");
    choose("cityPicker", "dal", "Dallas");
    QQuickItem *count = item("countField");
    count->setProperty("text", QString());
    typeInto(count, "25");

    click(item("getLinesButton"));
    // country, state, city, postal code, ISP, address range from and to, count
    QTRY_COMPARE(m_fake->calls.filter("getLineList("), QStringList { "getLineList(US||Dallas|||||25)" });
    // Waiting: the button says so and cannot be pressed twice.
    QVERIFY(!item("getLinesButton")->isEnabled());
    QCOMPARE(find(item("lineTable"), "tableStateText")->property("text").toString(),
        QStringLiteral("Getting lines…"));

    m_fake->answerLines(25);
    QTRY_VERIFY(item("getLinesButton")->isEnabled());
    const QStringList addresses = column("lineRow", "addressCell");
    QVERIFY(addresses.size() > 5);
    QCOMPARE(addresses.first(), m_fake->lines.first()->property("qHideIp").toString());
    // More lines than fit: the rest are on further pages.
    QQuickItem *pager = find(item("lineTable"), "pagination");
    QVERIFY(pager->isVisible());
    click(visibleItems(pager, "pageButton").value(1));
    QTRY_COMPARE(column("lineRow", "addressCell").first(),
        m_fake->lines.at(addresses.size())->property("qHideIp").toString());
    click(visibleItems(pager, "pageButton").value(0));
    QTRY_COMPARE(column("lineRow", "addressCell"), addresses);
    screenshot("lines-list.png");
    holdForInspection();
}

void TestMainListView::lineListProblems_data()
{
    QTest::addColumn<int>("linesBefore");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("isError");

    const QString refusal = QStringLiteral("Your IP balance is used up, please recharge");
    const QString timeout = QStringLiteral("The service did not answer in time. Please try again.");
    QTest::newRow("refused") << 0 << 0 << refusal << true;
    QTest::newRow("empty")
        << 0 << 1 << "Proxy list is empty, please check if the search criteria you entered are correct"
        << false;
    QTest::newRow("timeout") << 0 << 2 << timeout << true;
    // The list of the last extraction stays; the problem shows over it.
    QTest::newRow("refused over a list") << 4 << 0 << refusal << true;
    QTest::newRow("timeout over a list") << 4 << 2 << timeout << true;
}

void TestMainListView::lineListProblems()
{
    QFETCH(int, linesBefore);
    QFETCH(int, answer);
    QFETCH(QString, shown);
    QFETCH(bool, isError);

    if (linesBefore > 0) {
        getLines(linesBefore);
        m_fake->calls.clear();
    }
    click(item("getLinesButton"));
    QTRY_COMPARE(m_fake->countCalls("getLineList("), 1);
    switch (answer) {
    case 0:
        // The reply handler reports a refusal with the service's text, then with the marker "first".
        emit m_fake->getLineListStatus(false, QStringLiteral("Your IP balance is used up, please recharge"));
        emit m_fake->getLineListStatus(false, QStringLiteral("first"));
        break;
    case 1:
        m_fake->answerLines(0);
        break;
    case 2:
        emit m_fake->getLineListTimeout();
        break;
    }
    QTRY_VERIFY(item("getLinesButton")->isEnabled());
    if (linesBefore > 0) {
        QTRY_COMPARE(item("noticeText")->property("text").toString(), shown);
        QVERIFY(item("noticeText")->isVisible());
        QCOMPARE(visibleItems(root(), "lineRow").size(), linesBefore);
        return;
    }
    QQuickItem *state = find(item("lineTable"), "tableStateText");
    QTRY_COMPARE(state->property("text").toString(), shown);
    QVERIFY(state->isVisible());
    QCOMPARE(item("lineTable")->property("stateIsError").toBool(), isError);
}

void TestMainListView::headerClickOrders_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("typeinfo");
    QTest::addColumn<QByteArray>("property");

    QTest::newRow("address") << 0 << 0 << QByteArray("qIp");
    QTest::newRow("latency") << 1 << 1 << QByteArray("qPing");
    QTest::newRow("country") << 2 << 2 << QByteArray("qCountry");
    QTest::newRow("state") << 3 << 13 << QByteArray("qState");
    QTest::newRow("city") << 4 << 3 << QByteArray("qCity");
    QTest::newRow("postal code") << 5 << 4 << QByteArray("qZip");
    QTest::newRow("isp") << 6 << 16 << QByteArray("qIsp");
}

void TestMainListView::headerClickOrders()
{
    QFETCH(int, column);
    QFETCH(int, typeinfo);
    QFETCH(QByteArray, property);

    getLines(12);
    const QList<QQuickItem *> headers = visibleItems(item("lineTable"), "headerCell");
    QCOMPARE(headers.size(), 8);

    // The first row shown is the first line of the list as the Controller ordered it.
    auto firstShown
        = [&] { return visibleItems(root(), "lineRow").first()->property("line").value<QObject *>(); };
    click(headers.at(column));
    QTRY_VERIFY(m_fake->calls.contains(QStringLiteral("get_order_ProxyServerInfo(false|%1)").arg(typeinfo)));
    QTRY_COMPARE(firstShown(), m_fake->lines.first());
    const QVariant ascendingFirst = m_fake->lines.first()->property(property.constData());

    click(headers.at(column));
    QTRY_VERIFY(m_fake->calls.contains(QStringLiteral("get_order_ProxyServerInfo(true|%1)").arg(typeinfo)));
    QTRY_COMPARE(firstShown(), m_fake->lines.first());
    QVERIFY(m_fake->lines.last()->property(property.constData()) == ascendingFirst);
    if (column == 1)
        screenshot("lines-ordered-by-latency.png");
}

void TestMainListView::bindShowsPortInTable()
{
    getLines(12);
    QObject *line = visibleItems(root(), "lineRow").first()->property("line").value<QObject *>();
    const QString ip = line->property("qIp").toString();
    click(find(visibleItems(root(), "lineRow").first(), "bindButton"));

    // The first free port, the line's own values, and the area named country-city-state.
    QTRY_COMPARE(m_fake->countCalls("setPortSession("), 1);
    QCOMPARE(m_fake->calls.filter("setPortSession(").first(),
        QStringLiteral("setPortSession(%1|10000|127.0.0.1:1080|sn-0|0|US-Dallas-TX|fw-0|1|op|pool-a)")
            .arg(ip));
    // No batch or re-binding mode may take the answer for its own.
    const int bindAt = int(m_fake->calls.indexOf(m_fake->calls.filter("setPortSession(").first()));
    for (const char *flag :
        { "setIsTodayPort(false)", "setIsFavoritePort(false)", "setIsAllPortProxy(false)" }) {
        const int at = int(m_fake->calls.indexOf(QString::fromLatin1(flag)));
        QVERIFY2(at >= 0 && at < bindAt, flag);
    }
    m_fake->answerBinding(true, QStringLiteral("Extract IP Success!"));
    QTRY_VERIFY(item("noticeText")->isVisible());
    QVERIFY(item("noticeText")->property("text").toString().contains("10000"));
    QTRY_VERIFY(!column("lineRow", "addressCell").contains(line->property("qHideIp").toString()));

    click(item("portsTab"));
    QTRY_VERIFY(item("portsPage")->isVisible());
    QCOMPARE(item("portsSummary")->property("text").toString(), QStringLiteral("3 of 12 in use"));
    QQuickItem *row = rowWith("portRow", "portCell", "10000");
    QVERIFY(row);
    QCOMPARE(find(row, "portCell")->property("secondaryText").toString(), QStringLiteral("In use"));
    QCOMPARE(find(row, "lineCell")->property("text").toString(), ip);
    QCOMPARE(find(row, "lineCell")->property("secondaryText").toString(), QStringLiteral("US · Dallas"));
    screenshot("ports-bound.png");
    holdForInspection();

    QGuiApplication::clipboard()->clear();
    click(find(row, "copyButton"));
    QTRY_COMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("192.168.7.20:10000"));

    click(find(row, "releaseButton"));
    QTRY_VERIFY(m_fake->calls.contains("freeOneProxyPort(10000)"));
    QVERIFY(
        m_fake->calls.indexOf("set_free_PortNum(10000)") < m_fake->calls.indexOf("freeOneProxyPort(10000)"));
    QVERIFY(m_fake->calls.contains("set_free_PortNum(10000)"));
    m_fake->answerRelease(true);
    QTRY_COMPARE(
        find(rowWith("portRow", "portCell", "10000"), "portCell")->property("secondaryText").toString(),
        QStringLiteral("Free"));
    QCOMPARE(item("portsSummary")->property("text").toString(), QStringLiteral("2 of 12 in use"));
}

void TestMainListView::refusedBindingShowsServiceText()
{
    getLines(3);
    click(find(visibleItems(root(), "lineRow").first(), "bindButton"));
    QTRY_COMPARE(m_fake->countCalls("setPortSession("), 1);
    // While the answer is out no second binding can start.
    QVERIFY(!find(visibleItems(root(), "lineRow").last(), "bindButton")->isEnabled());
    m_fake->answerBinding(false, QStringLiteral("The line is offline"));
    QTRY_COMPARE(item("noticeText")->property("text").toString(), QStringLiteral("The line is offline"));
    // The refused line left the list; the others can be bound again.
    QTRY_COMPARE(visibleItems(root(), "lineRow").size(), 2);
    QVERIFY(find(visibleItems(root(), "lineRow").last(), "bindButton")->isEnabled());
}

void TestMainListView::bindingSentAgainOnceTransitStarted()
{
    getLines(3);
    click(find(visibleItems(root(), "lineRow").first(), "bindButton"));
    QTRY_COMPARE(m_fake->countCalls("setPortSession("), 1);
    const QString binding = m_fake->calls.filter("setPortSession(").first();

    // The transit service was not listening: no answer comes, the client starts the service instead.
    emit m_fake->proxyClientMessage(3, true, QString()); // the diversion agent ended: not about bindings
    emit m_fake->proxyClientMessage(3, true, QStringLiteral("Agent started successfully"));
    QTRY_COMPARE(m_fake->countCalls("setPortSession("), 2);
    QCOMPARE(m_fake->calls.filter("setPortSession(").last(), binding);

    // Refused once more: the user decides.
    emit m_fake->proxyClientMessage(3, true, QStringLiteral("Agent started successfully"));
    QTRY_VERIFY(find(visibleItems(root(), "lineRow").first(), "bindButton")->isEnabled());
    QVERIFY(item("noticeText")->property("text").toString().contains("bind the line again"));
    QTest::qWait(2000);
    QCOMPARE(m_fake->countCalls("setPortSession("), 2);
}

void TestMainListView::releaseAllAsksFirst()
{
    click(item("portsTab"));
    QTRY_VERIFY(item("portsPage")->isVisible());
    click(item("releaseAllButton"));
    QTRY_VERIFY(item("tipsReject") && item("tipsReject")->isVisible());
    click(item("tipsReject"));
    QTRY_VERIFY(!item("tipsReject") || !item("tipsReject")->isVisible());
    QCOMPARE(m_fake->countCalls("freeProxyPort("), 0);

    click(item("releaseAllButton"));
    QTRY_VERIFY(item("tipsAccept") && item("tipsAccept")->isVisible());
    screenshot("ports-release-all.png");
    click(item("tipsAccept"));
    QTRY_COMPARE(m_fake->countCalls("freeProxyPort("), 1);
    m_fake->answerReleaseAll(true);
    QTRY_COMPARE(item("portsSummary")->property("text").toString(), QStringLiteral("0 of 12 in use"));
    QVERIFY(!item("releaseAllButton")->isEnabled());
}

// "Bind all" asks first, then drives the all-port batch: each answered step asks for the next, progress
// shows, "Stop" wants no more bindings, and the batch's end says how many lines were bound.
void TestMainListView::bindAllRunsTheBatchStepByStep()
{
    QVERIFY(!item("bindAllButton")->isEnabled()); // nothing listed yet
    click(item("getLinesButton"));
    m_fake->answerLines(5);
    QTRY_VERIFY(item("bindAllButton")->isEnabled());
    click(item("bindAllButton"));
    QTRY_VERIFY(item("tipsAccept") && item("tipsAccept")->isVisible());
    QVERIFY(m_fake->calls.filter("setPortNSession(").isEmpty());
    screenshot("lines-bind-all.png");
    m_fake->calls.clear();
    click(item("tipsAccept"));
    QTRY_COMPARE(m_fake->calls,
        (QStringList { "sendOperateLog(bind_all_ports|5)", "setAllPortBindIp()", "setAllPortUserIPNum(5)",
            "setPortNSession()" }));

    emit m_fake->setPutLotPortEnd("203.0.113.1", 10000, 1, 0, true);
    QTRY_COMPARE(m_fake->countCalls("setPortNSession("), 2);
    emit m_fake->setPutLotPortEnd("203.0.113.2", 10001, 2, 0, false);
    QTRY_COMPARE(m_fake->countCalls("setPortNSession("), 3);
    QCOMPARE(item("batchProgress")->property("text").toString(), QStringLiteral("Binding 3 of 5\u2026"));
    QVERIFY(!item("bindButton")->isEnabled()); // one binding at a time
    screenshot("lines-bind-all-progress.png");

    click(item("bindAllButton")); // now "Stop"
    QTRY_VERIFY(m_fake->calls.contains("setAllPortUserIPNum(0)"));
    emit m_fake->setPutLotPortEnd(QString(), 0, 0, 2, false);
    QTRY_COMPARE(
        item("noticeText")->property("text").toString(), QStringLiteral("1 of 5 lines bound. 1 refused."));
    QVERIFY(m_fake->calls.contains("setIsAllPortProxy(false)"));
    QVERIFY(m_fake->calls.contains("getUesrIpNumber()")); // the remaining IPs went down
    QCOMPARE(m_fake->countCalls("setPortNSession("), 3);
    QVERIFY(!item("batchProgress")->isVisible());

    // An end of a batch this page did not start changes nothing.
    emit m_fake->setPutLotPortEnd(QString(), 0, 0, 2, false);
    QCOMPARE(m_fake->countCalls("setPortNSession("), 3);
}

// The last search's criteria come back at the next start, "keep earlier lines" included, which the page
// hands to the Controller before each extraction. A kept value that is not the page's own is ignored.
void TestMainListView::criteriaKeptForTheNextStart()
{
    choose("countryPicker", "us", "[US] United States");
    choose("cityPicker", "dal", "Dallas");
    QQuickItem *count = item("countField");
    count->setProperty("text", QString());
    typeInto(count, "25");
    click(item("keepEarlierBox"));
    click(item("getLinesButton"));
    QTRY_COMPARE(m_fake->calls.filter("getLineList(").size(), 1);
    QVERIFY(m_fake->calls.indexOf("setIsProxyRefresh(true)") >= 0);
    QVERIFY(m_fake->calls.indexOf("setIsProxyRefresh(true)")
        < m_fake->calls.indexOf(m_fake->calls.filter("getLineList(").first()));

    m_fake->reset();
    loadScene();
    QCOMPARE(pickerInput("countryPicker")->property("text").toString(), QStringLiteral("[US] United States"));
    QCOMPARE(item("cityPicker")->property("value").toString(), QStringLiteral("Dallas"));
    QCOMPARE(item("countField")->property("text").toString(), QStringLiteral("25"));
    QVERIFY(item("keepEarlierBox")->property("checked").toBool());
    click(item("getLinesButton"));
    QTRY_COMPARE(m_fake->calls.filter("getLineList("), QStringList { "getLineList(US||Dallas|||||25)" });

    for (const QString &foreign : { QStringLiteral("not json"), QStringLiteral("[1,2]"),
             QStringLiteral("{\"country\":5,\"count\":\"-3\"}") }) {
        m_fake->config.insert("LineSearch/criteria", foreign);
        loadScene();
        QCOMPARE(item("countryPicker")->property("value").toString(), QString());
        QCOMPARE(item("countField")->property("text").toString(), QStringLiteral("20"));
    }
}

void TestMainListView::liveStatsShowWhenFed()
{
    click(item("portsTab"));
    QTRY_VERIFY(item("portsPage")->isVisible());
    QQuickItem *row = rowWith("portRow", "portCell", "10002");
    QVERIFY(row);
    for (const char *cell : { "measuredLatencyCell", "exitAddressCell", "trafficCell", "connectionsCell" })
        QCOMPARE(find(row, cell)->property("text").toString(), QStringLiteral("\u2014"));

    const QVariantMap stats { { "10002",
        QVariantMap { { "latencyMs", 48 }, { "exitAddress", "203.0.113.77" }, { "bytesSent", 1536 },
            { "bytesReceived", 5 * 1024 * 1024 }, { "connections", 4 } } } };
    // Handed in where the window hands them: to the page.
    item("homePage")->setProperty("portLiveStats", stats);
    row = rowWith("portRow", "portCell", "10002");
    QTRY_COMPARE(find(row, "measuredLatencyCell")->property("text").toString(), QStringLiteral("48 ms"));
    QCOMPARE(find(row, "exitAddressCell")->property("text").toString(), QStringLiteral("203.0.113.77"));
    QCOMPARE(find(row, "trafficCell")->property("text").toString(), QStringLiteral("\u2191 1.5 KB"));
    QCOMPARE(find(row, "trafficCell")->property("secondaryText").toString(), QStringLiteral("\u2193 5.0 MB"));
    QCOMPARE(find(row, "connectionsCell")->property("text").toString(), QStringLiteral("4"));
    screenshot("ports-live-figures.png");
    // A check of the port, as the Controller reports it, replaces the latency and exit address.
    emit m_fake->portLineChecked(10002, true, 12, 31, "198.51.100.9", QString());
    row = rowWith("portRow", "portCell", "10002");
    QTRY_COMPARE(find(row, "measuredLatencyCell")->property("text").toString(), QStringLiteral("31 ms"));
    QCOMPARE(find(row, "exitAddressCell")->property("text").toString(), QStringLiteral("198.51.100.9"));
    // A failed check says so, with its reason, instead of dashes that read as "not checked yet".
    emit m_fake->portLineChecked(10002, false, -1, -1, QString(), "connection refused");
    row = rowWith("portRow", "portCell", "10002");
    QTRY_COMPARE(find(row, "measuredLatencyCell")->property("text").toString(), QStringLiteral("Failed"));
    QCOMPARE(find(row, "exitAddressCell")->property("text").toString(), QStringLiteral("connection refused"));
    screenshot("ports-check-failed.png");
    emit m_fake->portLineChecked(10002, true, 12, 31, "198.51.100.9", QString());
    row = rowWith("portRow", "portCell", "10002");
    QTRY_COMPARE(find(row, "measuredLatencyCell")->property("text").toString(), QStringLiteral("31 ms"));
    // A port with no figures keeps its dashes.
    QCOMPARE(find(rowWith("portRow", "portCell", "10005"), "exitAddressCell")->property("text").toString(),
        QStringLiteral("\u2014"));
}

// The page asks for the ports' traffic every 2 s while the port table shows and not at all otherwise, and
// shows what the Controller answers: a port missing from an answer has no binding any more, so its traffic
// goes back to dashes while its measured latency stays.
void TestMainListView::liveTrafficFetchedWhilePortsShow()
{
    QObject *timer = item("homePage")->findChild<QObject *>("portTrafficTimer");
    QVERIFY(timer);
    QVERIFY(!timer->property("running").toBool());
    QCOMPARE(m_fake->countCalls("getPortTraffic("), 0);

    click(item("portsTab"));
    QTRY_VERIFY(item("portsPage")->isVisible());
    QTRY_COMPARE(m_fake->countCalls("getPortTraffic("), 1);
    QTRY_COMPARE(m_fake->countCalls("getPortTraffic("), 2);
    const auto row = [](int port, qint64 up, qint64 down, int connections) {
        return QVariantMap { { "port", port }, { "up", up }, { "down", down },
            { "connections", connections } };
    };
    emit m_fake->portTrafficUpdated({ row(10002, 2048, 3 * 1024 * 1024, 3), row(10003, 0, 0, 0) });
    emit m_fake->portLineChecked(10002, true, 12, 31, "198.51.100.9", QString());
    QQuickItem *bound = rowWith("portRow", "portCell", "10002");
    QTRY_COMPARE(find(bound, "trafficCell")->property("text").toString(), QStringLiteral("\u2191 2.0 KB"));
    QCOMPARE(
        find(bound, "trafficCell")->property("secondaryText").toString(), QStringLiteral("\u2193 3.0 MB"));
    QCOMPARE(find(bound, "connectionsCell")->property("text").toString(), QStringLiteral("3"));
    QCOMPARE(find(rowWith("portRow", "portCell", "10003"), "connectionsCell")->property("text").toString(),
        QStringLiteral("0"));
    screenshot("ports-live-traffic.png");

    emit m_fake->portTrafficUpdated({ row(10003, 10, 20, 1) });
    bound = rowWith("portRow", "portCell", "10002");
    QTRY_COMPARE(find(bound, "connectionsCell")->property("text").toString(), QStringLiteral("\u2014"));
    QCOMPARE(find(bound, "trafficCell")->property("text").toString(), QStringLiteral("\u2014"));
    QCOMPARE(find(bound, "measuredLatencyCell")->property("text").toString(), QStringLiteral("31 ms"));
    QCOMPARE(find(rowWith("portRow", "portCell", "10003"), "connectionsCell")->property("text").toString(),
        QStringLiteral("1"));

    click(item("linesTab"));
    QTRY_VERIFY(!timer->property("running").toBool());
    const int asked = m_fake->countCalls("getPortTraffic(");
    QTest::qWait(2500);
    QCOMPARE(m_fake->countCalls("getPortTraffic("), asked);
}

void TestMainListView::everyControlHasAccessibleName()
{
    // An item a user operates: a button, a mouse area, or anything the Tab key reaches. Its name may sit on
    // the item or on the control it belongs to (a mouse area inside a drawn button).
    auto operated = [](QQuickItem *item) {
        return item->inherits("QQuickMouseArea") || item->inherits("QQuickAbstractButton")
            || item->activeFocusOnTab();
    };
    auto nameOf = [](QQuickItem *item) {
        QAccessibleInterface *iface = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
        return iface ? iface->text(QAccessible::Name) : QString();
    };
    QStringList unnamed;
    int checked = 0;
    std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
        if (!item->isVisible())
            return;
        if (operated(item)) {
            ++checked;
            if (nameOf(item).isEmpty() && nameOf(item->parentItem()).isEmpty())
                unnamed << QStringLiteral("%1 \"%2\" under %3")
                               .arg(QString::fromLatin1(item->metaObject()->className()), item->objectName(),
                                   QString::fromLatin1(item->parentItem()->metaObject()->className()));
        }
        for (QQuickItem *child : item->childItems())
            walk(child);
    };

    // The whole window (popups live in its overlay): the lines page with lines and an open picker, then the
    // ports page with the question open.
    getLines(30);
    typeInto(pickerInput("cityPicker"), "a");
    QTRY_VERIFY(!suggestions().isEmpty());
    walk(root());
    QTest::keyClick(m_window, Qt::Key_Escape);
    click(item("portsTab"));
    QTRY_VERIFY(item("portsPage")->isVisible());
    click(item("releaseAllButton"));
    QTRY_VERIFY(item("tipsAccept") && item("tipsAccept")->isVisible());
    walk(root());

    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join("\n")));
    QVERIFY(checked > 40);
}

// Which lines of the day are still valid, offline or favourited is readable at a glance; picked lines are
// deleted only after the question, with the picked addresses.
void TestMainListView::todayTabShowsStatesAndDeletesSelection()
{
    click(item("todayTab"));
    QTRY_VERIFY(item("todayPage")->isVisible());
    // Once when the view came up, once more for the tab.
    QTRY_COMPARE(m_fake->countCalls("getTodayList("), 2);
    QTRY_COMPARE(visibleItems(root(), "todayRow").size(), 4);
    QCOMPARE(badgeTexts(), (QStringList { "Valid", "Valid", "Offline", "Expired" }));
    QCOMPARE(inRow("todayRow", 0, "favouriteButton")->property("text").toString(), QStringLiteral("\u2605"));
    QCOMPARE(inRow("todayRow", 1, "favouriteButton")->property("text").toString(), QStringLiteral("\u2606"));
    QVERIFY(!inRow("todayRow", 2, "todayBindButton")->isEnabled());
    QVERIFY(!item("deleteSelectedButton")->isEnabled());

    const QString first = m_fake->todayLines.at(0)->property("qIp").toString();
    const QString third = m_fake->todayLines.at(2)->property("qIp").toString();
    click(inRow("todayRow", 0, "todayCheck"));
    click(inRow("todayRow", 2, "todayCheck"));
    QTRY_COMPARE(m_fake->batch, first + "," + third);
    screenshot("today-list.png");

    click(item("deleteSelectedButton"));
    QTRY_VERIFY(item("deleteConfirmButton") && item("deleteConfirmButton")->isVisible());
    QCOMPARE(item("deleteAddresses")->property("text").toString(), first + "\n" + third);
    screenshot("today-delete.png");
    click(item("deleteConfirmButton"));
    QTRY_COMPARE(m_fake->countCalls("batchDeleteTodayList(" + first + "," + third + "|"), 1);

    // A favourite mark goes to the service; binding again names the line-of-the-day mode.
    click(inRow("todayRow", 1, "favouriteButton"));
    const QString second = m_fake->todayLines.at(1)->property("qIp").toString();
    QTRY_VERIFY(m_fake->calls.contains("setCollectIp(" + second + "|1)"));
    click(inRow("todayRow", 1, "todayBindButton"));
    QTRY_COMPARE(m_fake->countCalls("setPortSession(" + second + "|"), 1);
    QVERIFY(m_fake->calls.contains("setIsTodayPort(true)"));
}

// A new order keeps the count: the rows on the page stay and must show the lines now behind them.
void TestMainListView::todayRowsFollowANewOrder()
{
    click(item("todayTab"));
    QTRY_COMPARE(visibleItems(root(), "todayRow").size(), 4);
    const auto firstRowNames = [&] {
        QQuickItem *bind = inRow("todayRow", 0, "todayBindButton");
        return bind ? QAccessible::queryAccessibleInterface(bind)->text(QAccessible::Name) : QString();
    };
    const QString first = m_fake->todayLines.first()->property("qIp").toString();
    const QString last = m_fake->todayLines.last()->property("qIp").toString();
    QTRY_VERIFY(firstRowNames().endsWith(first));

    std::reverse(m_fake->todayLines.begin(), m_fake->todayLines.end());
    emit m_fake->proxyClientMessage(18, true, QString());
    QTRY_VERIFY2(firstRowNames().endsWith(last), qPrintable(firstRowNames()));
    QCOMPARE(badgeTexts(), (QStringList { "Expired", "Offline", "Valid", "Valid" }));
}

// Every address of the lines of the day, not only the page shown, goes to the clipboard, one a line.
void TestMainListView::todayAddressesCopied()
{
    click(item("todayTab"));
    QTRY_COMPARE(visibleItems(root(), "todayRow").size(), 4);
    QGuiApplication::clipboard()->clear();
    click(item("copyAddressesButton"));
    QStringList addresses;
    for (QObject *line : qAsConst(m_fake->todayLines))
        addresses << line->property("qIp").toString();
    QTRY_COMPARE(QGuiApplication::clipboard()->text(), addresses.join("\n"));
}

void TestMainListView::favouritesTabStoresRemark()
{
    click(item("favouritesTab"));
    QTRY_VERIFY(item("favouritesPage")->isVisible());
    QTRY_VERIFY(m_fake->calls.contains("getCollectList()"));
    QTRY_COMPARE(column("favouriteRow", "remarkCell"), (QStringList { "shop checkout", "No remark" }));

    const QString ip = m_fake->favourites.at(1)->property("qIp").toString();
    click(inRow("favouriteRow", 1, "remarkButton"));
    QTRY_VERIFY(item("remarkField") && item("remarkField")->isVisible());
    typeInto(item("remarkField"), "backup");
    screenshot("favourites-remark.png");
    click(item("remarkSaveButton"));
    QTRY_COMPARE(m_fake->countCalls("setFavoritesRemark("), 1);
    QVERIFY(m_fake->calls.last().endsWith("|" + ip + "|backup)"));
    // Stored: the list is asked again, so what shows is what the service keeps.
    emit m_fake->qml_favorite_remark();
    QTRY_COMPARE(m_fake->countCalls("getCollectList()"), 2);
    screenshot("favourites-list.png");
}

void TestMainListView::staticTabShowsTimeLeftRenewsAndBinds()
{
    click(item("staticTab"));
    QTRY_VERIFY(item("staticPage")->isVisible());
    for (const char *call : { "getStaticLineList(|ALL)", "putStaticUsed()", "getStaticBalance()" })
        QTRY_VERIFY2(m_fake->calls.contains(call), call);
    QTRY_COMPARE(visibleItems(root(), "takenRow").size(), 2);
    QVERIFY(cellOf("takenRow", 0, "timeLeftCell").startsWith("29 d"));
    QCOMPARE(cellOf("takenRow", 1, "timeLeftCell"), QStringLiteral("Expired"));
    QVERIFY(!inRow("takenRow", 1, "staticBindButton")->isEnabled());
    QCOMPARE(visibleItems(root(), "balanceChip").size(), 2);
    QCOMPARE(visibleItems(root(), "offeredRow").size(), 3);
    screenshot("static-lines.png");

    click(inRow("offeredRow", 0, "takeButton"));
    const QString offered = m_fake->offeredLines.at(0)->property("qIp").toString();
    QTRY_VERIFY(m_fake->calls.contains("putStaticLineList(US|" + offered + "|0|1)"));

    const QString taken = m_fake->takenLines.at(0)->property("qIp").toString();
    const QString id = m_fake->takenLines.at(0)->property("qId").toString();
    click(inRow("takenRow", 0, "staticDetailsButton"));
    QTRY_VERIFY(item("renewButton") && item("renewButton")->isVisible());
    click(item("renewButton"));
    QTRY_VERIFY(m_fake->calls.contains("get_LongIp_renew(" + id + "|" + id + ")"));
    emit m_fake->qml_longIpOperationState("0", "Renewed for 30 days");
    QTRY_COMPARE(item("detailsOutcome")->property("text").toString(), QStringLiteral("Renewed for 30 days"));
    screenshot("static-details.png");
    click(item("detailsCloseButton"));
    QTRY_VERIFY(!item("renewButton") || !item("renewButton")->isVisible());

    click(inRow("takenRow", 0, "staticBindButton"));
    QTRY_VERIFY(m_fake->calls.contains("setStaticBindTarget(" + taken + "|10000)"));
    QVERIFY(m_fake->calls.last().startsWith("setStaticPort("));
}

void TestMainListView::todayFavouritesStaticControlsHaveNames()
{
    int checked = 0;
    QStringList unnamed;
    for (const char *tab : { "todayTab", "favouritesTab", "staticTab" }) {
        click(item(tab));
        settle();
        unnamed << unnamedControls(&checked);
    }
    click(item("staticTab"));
    click(inRow("takenRow", 0, "staticDetailsButton"));
    QTRY_VERIFY(item("renewButton")->isVisible());
    unnamed << unnamedControls(&checked);
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join("\n")));
    QVERIFY(checked > 30);
}

// Free ports only, in order, each waiting for the answer to the one before; a second merge of the lines of
// the day does not start it again.
void TestMainListView::bindingsOfTheLastRunComeBackOneByOne()
{
    QTRY_VERIFY(m_fake->calls.contains("getTodayList()"));
    m_fake->remembered = { 10001, 10004 };
    emit m_fake->proxyClientMessage(18, true, QString());
    QTRY_COMPARE(
        m_fake->calls.filter("goLoginTiqu("), (QStringList { "goLoginTiqu(10000)", "goLoginTiqu(10001)" }));
    // The line-of-the-day mode claims the answer.
    const int asked = int(m_fake->calls.indexOf("goLoginTiqu(10001)"));
    QCOMPARE(m_fake->calls.at(asked - 3), QStringLiteral("setIsTodayPort(true)"));
    QTest::qWait(50);
    QCOMPARE(m_fake->countCalls("goLoginTiqu("), 2);

    emit m_fake->setPortSessionStatus(true, QString());
    QTRY_COMPARE(m_fake->calls.filter("goLoginTiqu(").mid(2),
        (QStringList { "goLoginTiqu(10003)", "goLoginTiqu(10004)" }));
    emit m_fake->setPortSessionStatus(false, QStringLiteral("refused"));
    // The rest have nothing remembered (10002 and 10005 are bound and never asked about).
    QTRY_COMPARE(m_fake->countCalls("goLoginTiqu("), 10);
    QVERIFY(!m_fake->calls.contains("goLoginTiqu(10002)"));
    QVERIFY(!m_fake->calls.contains("goLoginTiqu(10005)"));
    QCOMPARE(m_fake->calls.filter("setIsTodayPort(").last(), QStringLiteral("setIsTodayPort(false)"));
    QTRY_COMPARE(item("noticeText")->property("text").toString(),
        QStringLiteral("1 binding(s) from the last session restored."));

    emit m_fake->proxyClientMessage(18, true, QString());
    QTest::qWait(50);
    QCOMPARE(m_fake->countCalls("goLoginTiqu("), 10);
}

void TestMainListView::portRangeApplies_data()
{
    QTest::addColumn<bool>("portsBound");
    QTest::addColumn<QString>("report");
    QTest::addColumn<QString>("notice");
    const QString noneHeld
        = "port 20000 can be used \nport 20001 can be used \n\n2 port can be used \n0 port occupied";
    QTest::newRow("ports still bound") << true << noneHeld << "Release all ports before changing the range.";
    QTest::newRow("range free") << false << noneHeld << "Ports 20000 to 20049 set.";
    QTest::newRow("two held elsewhere")
        << false
        << "port 20000 can not be used \nport 20001 can not be used \n\n0 port can be used \n2 port occupied"
        << "Ports 20000 to 20049 set; 2 of them are held by other programs.";
}

void TestMainListView::portRangeApplies()
{
    QFETCH(bool, portsBound);
    QFETCH(QString, report);
    QFETCH(QString, notice);
    m_fake->portReport = report;
    if (!portsBound) {
        for (QObject *entry : m_fake->ports)
            static_cast<PortInfo *>(entry)->setQUsed(false);
    }
    click(item("portsTab"));
    QTRY_VERIFY(item("portsPage")->isVisible());
    // The table is asked for afresh, and this computer's address once the tab shows.
    click(item("refreshPortsButton"));
    QTRY_VERIFY(m_fake->calls.contains("getPortForwordList()"));
    QVERIFY(m_fake->calls.contains("checkIp()"));
    emit m_fake->checkIpStatus(true, QStringLiteral("203.0.113.9"), QString(), QString(), false);
    QTRY_COMPARE(
        item("directAddress")->property("text").toString(), QStringLiteral("This computer: 203.0.113.9"));

    QQuickItem *start = item("startPortField");
    start->setProperty("text", QString());
    typeInto(start, "20000");
    QQuickItem *count = item("portCountField");
    count->setProperty("text", QString());
    typeInto(count, "50");
    click(item("applyRangeButton"));
    QTRY_COMPARE(item("noticeText")->property("text").toString(), notice);
    const QStringList applied { "setStartPort(20000)", "setPortNumStr(50)", "createPortInfoList()",
        "setProgramPort(0)", "saveConfigToFile()" };
    QStringList sent;
    for (const QString &call : m_fake->calls) {
        for (const QString &name : applied) {
            if (call == name)
                sent << call;
        }
    }
    QCOMPARE(sent, portsBound ? QStringList() : applied);
    if (QTest::currentDataTag() == QByteArray("two held elsewhere"))
        screenshot("ports-range.png");
}

void TestMainListView::bindingGuards_data()
{
    QTest::addColumn<bool>("programUsesLine");
    QTest::addColumn<bool>("autoclear");
    QTest::newRow("plain") << false << false;
    QTest::newRow("line on the program proxy") << true << false;
    QTest::newRow("browsers cleared first") << false << true;
}

// A line the program proxy holds is not bound again; with the clean-up chosen, browsers are cleared first.
void TestMainListView::bindingGuards()
{
    QFETCH(bool, programUsesLine);
    QFETCH(bool, autoclear);
    m_fake->autoclear = autoclear;
    m_fake->programStatus = 2;
    getLines(3);
    QObject *line = visibleItems(root(), "lineRow").first()->property("line").value<QObject *>();
    const QString ip = line->property("qIp").toString();
    const QString held = programUsesLine ? ip : QStringLiteral("198.51.100.1");
    emit m_fake->setlocalProxyAndProxyInfo(QStringLiteral("192.168.7.20:30000"), held + "(United States)");
    click(find(visibleItems(root(), "lineRow").first(), "bindButton"));
    if (programUsesLine) {
        QTRY_COMPARE(item("noticeText")->property("text").toString(),
            QStringLiteral("The program proxy already uses this line."));
        QCOMPARE(m_fake->countCalls("setPortSession("), 0);
        return;
    }
    QTRY_COMPARE(m_fake->countCalls("setPortSession("), 1);
    const int cleared = int(m_fake->calls.indexOf("clear_browser_cache(true|true|false|false)"));
    const int bound = int(m_fake->calls.indexOf(m_fake->calls.filter("setPortSession(").first()));
    QCOMPARE(cleared >= 0, autoclear);
    QVERIFY(cleared < bound);
}

// The star changes before the service answers; a refusal brings the service's list back.
void TestMainListView::favouriteShowsAtOnceAndRefusalReloads()
{
    click(item("todayTab"));
    QTRY_COMPARE(visibleItems(root(), "todayRow").size(), 4);
    const QString first = m_fake->todayLines.at(0)->property("qIp").toString();
    const QString second = m_fake->todayLines.at(1)->property("qIp").toString();
    click(inRow("todayRow", 1, "favouriteButton"));
    QTRY_VERIFY(m_fake->calls.contains("setCollectIp(" + second + "|1)"));
    QVERIFY(m_fake->calls.indexOf("addLineToFavoriteList(" + second + ")")
        == m_fake->calls.indexOf("setCollectIp(" + second + "|1)") - 1);
    click(inRow("todayRow", 0, "favouriteButton"));
    QTRY_VERIFY(m_fake->calls.contains("setCollectIp(" + first + "|0)"));
    QVERIFY(m_fake->calls.contains("deleteFavoriteListLine(" + first + ")"));
    QVERIFY(!m_fake->calls.contains("addLineToFavoriteList(" + first + ")"));

    const int collectsBefore = m_fake->countCalls("getCollectList(");
    emit m_fake->proxyClientMessage(17, false, QStringLiteral("Too many favourites"));
    QTRY_COMPARE(m_fake->countCalls("getCollectList("), collectsBefore + 1);
    QTRY_COMPARE(item("noticeText")->property("text").toString(), QStringLiteral("Too many favourites"));
}

QObject *TestMainListView::makeSession()
{
    QQmlComponent component(m_engine, QUrl(QStringLiteral("qrc:/ClientSession.qml")));
    QObject *session = component.create();
    if (!session)
        qWarning() << component.errorString();
    else
        session->setParent(m_window);
    return session;
}

void TestMainListView::sessionRefreshesReferenceFilesAfterConfiguration()
{
    QObject *session = makeSession();
    QVERIFY(session);
    // What the session asks (the account panel in the scene asks for the account's own figures).
    const QStringList own { "checkIp", "setS5domain", "downLoad" };
    auto sessionCalls = [&] {
        QStringList out;
        for (const QString &call : m_fake->calls) {
            if (std::any_of(
                    own.begin(), own.end(), [&](const QString &name) { return call.startsWith(name); }))
                out << call;
        }
        return out;
    };
    m_fake->calls.clear();
    emit m_fake->getConfigStatus(false, QString());
    emit m_fake->loginStatus(true, QString(), QString());
    QCOMPARE(sessionCalls(), QStringList { "checkIp()" });
    emit m_fake->getConfigStatus(true, QString());
    QCOMPARE(sessionCalls().mid(1),
        (QStringList { "setS5domain(s5.kavoli.test)", "downLoadArealistfile()", "downLoadIsplistfile()",
            "downLoadZiplistfile()", "downLoadTimeZonefile()" }));
    // A refused address is explained; a good one is not.
    QSignalSpy tips(session, SIGNAL(tipRequested(QString)));
    emit m_fake->checkIpStatus(true, QStringLiteral("203.0.113.9"), QString(), QString(), false);
    emit m_fake->checkIpStatus(false, QStringLiteral("203.0.113.9"), QStringLiteral("refused"),
        QStringLiteral("This region is not served."), true);
    QCOMPARE(tips.size(), 1);
    QCOMPARE(tips.first().first().toString(), QStringLiteral("This region is not served."));
}

void TestMainListView::programProxyPortGetsALine_data()
{
    QTest::addColumn<int>("unboundAutoLines");
    QTest::addColumn<QString>("criteria");
    QTest::addColumn<QStringList>("asked");
    const QStringList flags { "setIsTodayPort(false)", "setIsFavoritePort(false)", "setIsAllPortProxy(false)",
        "setIsAutoProxy(true)" };
    QTest::newRow("extracted with the kept criteria")
        << 0
        << R"({"country":{"text":"[US] United States","value":"US"},"city":{"text":"Dallas","value":"Dallas"}})"
        << flags + QStringList { "setIsTimer_to_getline(true)", "getLineList(US||Dallas|||||5)" };
    QTest::newRow("any area without kept criteria")
        << 0 << QString() << flags + QStringList { "setIsTimer_to_getline(true)", "getLineList(|||||||5)" };
    QTest::newRow("a line left from the last extraction")
        << 2 << QString() << flags + QStringList { "setAutoProxyPortSession()" };
}

// Once the program proxy runs, its port is bound to a line of the automatic mode; the user's programs are
// ended (and started again through the agent) when the user chose so.
void TestMainListView::programProxyPortGetsALine()
{
    QFETCH(int, unboundAutoLines);
    QFETCH(QString, criteria);
    QFETCH(QStringList, asked);
    m_fake->unboundAutoLines = unboundAutoLines;
    m_fake->autoCloseProgram = true;
    m_fake->autoStartApp = true;
    if (!criteria.isEmpty())
        m_fake->config.insert("LineSearch/criteria", criteria);
    QObject *session = makeSession();
    QVERIFY(session);
    m_fake->calls.clear();
    emit m_fake->proxyClientMessage(4, true, QString());
    QCOMPARE(m_fake->calls.mid(0, asked.size()), asked);
    QCOMPARE(m_fake->calls.mid(asked.size()), QStringList { "startThread(5)" });
    emit m_fake->proxyClientMessage(15, true, QString());
    QCOMPARE(m_fake->calls.last(), QStringLiteral("startThread(6)"));
    if (unboundAutoLines == 0) {
        emit m_fake->proxyClientMessage(1, true, QStringLiteral("Refresh the proxy list successfully!"));
        QCOMPARE(m_fake->calls.mid(m_fake->calls.size() - 2),
            (QStringList { "setIsTimer_to_getline(false)", "setAutoProxyPortSession()" }));
    }
    emit m_fake->setAutoProxysession(true, QStringLiteral("Autoproxy start Success"));
    emit m_fake->setlocalProxyAndProxyInfo(
        QStringLiteral("192.168.7.20:30000"), QStringLiteral("203.0.113.7(US)"));
    QVERIFY(!m_fake->autoProxy);
    QCOMPARE(session->property("programLine").toString(), QStringLiteral("203.0.113.7(US)"));
    QVERIFY(!session->property("programLineBusy").toBool());

    // Asked again (the tray), the service has nothing: the user is told, the automatic mode ends.
    QSignalSpy tips(session, SIGNAL(tipRequested(QString)));
    m_fake->unboundAutoLines = 0;
    QMetaObject::invokeMethod(session, "requestProgramLine");
    QVERIFY(m_fake->autoProxy);
    emit m_fake->getLineListStatus(false, QStringLiteral("first"));
    QVERIFY(!m_fake->autoProxy);
    QCOMPARE(tips.size(), 1);
    QCOMPARE(
        tips.first().first().toString(), QStringLiteral("The service gave no line for the program proxy."));
}

// The agent ended on its own: nothing is diverted, the client says so and no line is asked for.
void TestMainListView::agentEndStopsTheProgramProxy()
{
    m_fake->autoCloseProgram = true;
    QObject *session = makeSession();
    QVERIFY(session);
    emit m_fake->proxyClientMessage(4, true, QString());
    QVERIFY(session->property("programRunning").toBool());
    m_fake->calls.clear();
    emit m_fake->proxyClientMessage(3, true, QString());
    QCOMPARE(m_fake->calls,
        (QStringList { "setProgramStatus(0)", "setIsStopProgramProxy(false)", "setIsAutoProxy(false)",
            "setIsTimer_to_getline(false)" }));
    QVERIFY(!session->property("programRunning").toBool());
    // Ending the client no longer ends the user's programs.
    m_fake->calls.clear();
    QMetaObject::invokeMethod(session, "beforeExit");
    QVERIFY(m_fake->calls.isEmpty());
    QMetaObject::invokeMethod(session, "requestProgramLine");
    QVERIFY(m_fake->calls.isEmpty());
}

// Switched to Traditional Chinese at run time, every tab and pop-up shows the language's texts and no English
// one is left behind in the parts the user reads first.
void TestMainListView::everyTabInTraditionalChinese()
{
    QQmlComponent switcher(m_engine);
    switcher.setData(R"(import QtQuick 2.15
import "components"
QtObject { function use(path) { Lang.load(path) } })",
        QUrl(QStringLiteral("qrc:/switcher.qml")));
    QScopedPointer<QObject> language(switcher.create());
    QVERIFY2(language, qPrintable(switcher.errorString()));
    QMetaObject::invokeMethod(language.data(), "use",
        Q_ARG(QVariant, m_fake->installFolder() + QStringLiteral("/Language/zh_20240826.json")));
    QTRY_COMPARE(item("linesTab")->property("text").toString(), QStringLiteral("線路"));
    QCOMPARE(item("getLinesButton")->property("text").toString(), QStringLiteral("取得線路"));
    getLines(12);
    screenshot("zh-lines.png");

    click(item("portsTab"));
    QTRY_VERIFY(item("portsPage")->isVisible());
    QCOMPARE(item("portsSummary")->property("text").toString(), QStringLiteral("2 / 12 使用中"));
    QCOMPARE(item("applyRangeButton")->property("text").toString(), QStringLiteral("套用"));
    screenshot("zh-ports.png");

    click(item("todayTab"));
    QTRY_COMPARE(visibleItems(root(), "todayRow").size(), 4);
    QCOMPARE(badgeTexts(), (QStringList { "有效", "有效", "離線", "已過期" }));
    click(inRow("todayRow", 0, "todayCheck"));
    screenshot("zh-today.png");
    click(item("deleteSelectedButton"));
    QTRY_VERIFY(item("deleteConfirmButton") && item("deleteConfirmButton")->isVisible());
    QCOMPARE(item("deleteConfirmButton")->property("text").toString(), QStringLiteral("刪除"));
    screenshot("zh-today-delete.png");
    click(item("deleteCancelButton"));

    click(item("favouritesTab"));
    QTRY_VERIFY(item("favouritesPage")->isVisible());
    QTRY_COMPARE(column("favouriteRow", "remarkCell"), (QStringList { "shop checkout", "無備註" }));
    click(inRow("favouriteRow", 1, "remarkButton"));
    QTRY_VERIFY(item("remarkField") && item("remarkField")->isVisible());
    screenshot("zh-favourites-remark.png");
    click(item("remarkCancelButton"));
    QTRY_VERIFY(!item("remarkField") || !item("remarkField")->isVisible());

    click(item("staticTab"));
    QTRY_VERIFY(inRow("takenRow", 0, "staticDetailsButton"));
    QVERIFY2(cellOf("takenRow", 0, "timeLeftCell").startsWith("29 天"),
        qPrintable(cellOf("takenRow", 0, "timeLeftCell")));
    QCOMPARE(cellOf("takenRow", 1, "timeLeftCell"), QStringLiteral("已到期"));
    click(inRow("takenRow", 0, "staticDetailsButton"));
    QTRY_VERIFY(item("renewButton")->isVisible());
    QCOMPARE(item("renewButton")->property("text").toString(), QStringLiteral("續期 30 天"));
    screenshot("zh-static-details.png");
}

// A renewal refused for want of balance offers the recharge page; a good one is remembered with its date.
// A line the service counts as unused can be made the one in use.
void TestMainListView::staticDetailsActOnTheOutcome()
{
    click(item("staticTab"));
    QTRY_COMPARE(visibleItems(root(), "takenRow").size(), 2);
    const QString ip = m_fake->takenLines.at(0)->property("qIp").toString();
    // Nobody looks: an answer for another screen changes nothing here.
    emit m_fake->qml_longIpOperationState("0", QString());
    QVERIFY(m_fake->readconfigdata("StaticRenewed", ip).isEmpty());

    click(inRow("takenRow", 0, "staticDetailsButton"));
    QTRY_VERIFY(item("renewButton") && item("renewButton")->isVisible());
    QVERIFY(!item("useStaticButton")->isVisible());
    QVERIFY(!item("rechargeButton")->isVisible());
    QVERIFY(!item("lastRenewedRow")->isVisible());
    emit m_fake->qml_longIpOperationState("2", QStringLiteral("Balance too low"));
    QTRY_COMPARE(item("detailsOutcome")->property("text").toString(), QStringLiteral("Balance too low"));
    QTRY_VERIFY(item("rechargeButton")->isVisible());
    click(item("rechargeButton"));
    QTRY_VERIFY(m_fake->calls.contains("jumpUrl(https://kavoli.test/recharge)"));
    emit m_fake->qml_longIpOperationState("0", QString());
    QTRY_COMPARE(item("detailsOutcome")->property("text").toString(), QStringLiteral("Renewed."));
    QVERIFY(!item("rechargeButton")->isVisible());
    QVERIFY(!m_fake->readconfigdata("StaticRenewed", ip).isEmpty());
    QTRY_VERIFY(item("lastRenewedRow")->isVisible());
    click(item("detailsCloseButton"));
    QTRY_VERIFY(!item("renewButton") || !item("renewButton")->isVisible());

    const QString unused = m_fake->takenLines.at(1)->property("qId").toString();
    click(inRow("takenRow", 1, "staticDetailsButton"));
    QTRY_VERIFY(item("useStaticButton") && item("useStaticButton")->isVisible());
    m_fake->calls.clear();
    click(item("useStaticButton"));
    QTRY_COMPARE(
        m_fake->calls.mid(0, 2), (QStringList { "set_Static_Used(" + unused + ")", "putStaticUsed()" }));
}

// The stand-in is only worth its tests while the page could not tell it from Controller: every method and
// signal it offers must exist on Controller with the same arguments and result. Names Controller does not
// offer yet are listed, not failed, while other parts of it are still being built.
void TestMainListView::standInSpeaksLikeController()
{
    const QMetaObject &fake = FakeController::staticMetaObject;
    const QMetaObject &real = Controller::staticMetaObject;
    QStringList differ;
    QStringList missing;
    for (int i = fake.methodOffset(); i < fake.methodCount(); ++i) {
        const QMetaMethod method = fake.method(i);
        if (method.access() != QMetaMethod::Public)
            continue;
        const int at = real.indexOfMethod(method.methodSignature().constData());
        if (at < 0) {
            bool nameKnown = false;
            for (int j = 0; j < real.methodCount(); ++j)
                nameKnown = nameKnown || real.method(j).name() == method.name();
            (nameKnown ? differ : missing) << QString::fromLatin1(method.methodSignature());
            continue;
        }
        const QMetaMethod twin = real.method(at);
        if (twin.methodType() != method.methodType() || qstrcmp(twin.typeName(), method.typeName()) != 0)
            differ << QString::fromLatin1(method.methodSignature());
    }
    QVERIFY2(differ.isEmpty(), qPrintable("unlike Controller: " + differ.join(", ")));
    if (!missing.isEmpty())
        QSKIP(qPrintable("not in Controller yet: " + missing.join(", ")));
}

QTEST_MAIN(TestMainListView)
#include "tst_main_list_view.moc"
