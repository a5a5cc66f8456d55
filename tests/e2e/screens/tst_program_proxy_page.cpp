// The program proxy page under Xvfb with the real Controller: the stored programs with their icons, the
// domain lists, the prompts, and an accessible name on every control.
#include "app/startup.h"
#include "controller/controller.h"
#include "screen_probe.h"

#include <QAccessible>
#include <QFile>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

class TestProgramProxyPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void showsStoredPrograms();
    void addsAndRemovesDomains();
    void refusedDomainPrompts();
    void startPromptsOfferTheNextStep();
    void readsInTraditionalChinese();
    void everyControlHasAccessibleName();
    void cleanupTestCase();

private:
    Controller *c() { return Controller::getInstance(); }
    QQuickItem *item(const QString &name) { return screen_probe::find(m_window->contentItem(), name); }
    void click(QQuickItem *target) { screen_probe::click(m_window, target); }
    int count(const QString &list) { return item(list)->property("count").toInt(); }
    void screenshot(const QString &name) { screen_probe::screenshot(m_window, name); }

    QTemporaryDir m_home;
    QQmlApplicationEngine *m_engine = nullptr;
    QQuickWindow *m_window = nullptr;
    QStringList m_qmlWarnings;
};

void TestProgramProxyPage::initTestCase()
{
    QAccessible::setActive(true);
    qputenv("HOME", m_home.path().toUtf8());
    qputenv("KAVOLI_API_BASE", "http://127.0.0.1:9");
    QStandardPaths::setTestModeEnabled(true);
    // Two programs the user picked earlier (copies of a real program), stored the way the page stores them.
    QFile::remove(c()->dataFolder() + "/ProgramList.json");
    c()->init_start_exe();
    c()->setStart_Exe_name("Click to add program");
    for (const char *name : { "firefox", "mytool" }) {
        QVERIFY(QFile::copy("/bin/true", m_home.filePath(name)));
        c()->getUser_Exe_Ico(QUrl::fromLocalFile(m_home.filePath(name)).toString(), 1);
    }
    QVERIFY(c()->addDomain(1, "shop.example"));

    // The screen's texts come from the language files of the built install folder.
    c()->setInstallFolder(qEnvironmentVariable("KAVOLI_BUILD_DIR") + "/bin");
    startup::registerQmlTypes();
    m_engine = new QQmlApplicationEngine(this);
    connect(m_engine, &QQmlEngine::warnings, this, [this](const QList<QQmlError> &warnings) {
        for (const QQmlError &warning : warnings)
            m_qmlWarnings << warning.toString();
    });
    m_engine->loadData("import QtQuick 2.15\nimport QtQuick.Window 2.15\nimport \"components\"\n"
                       "Window { width: 900; height: 620; visible: true; color: \"#F3F5FA\"\n"
                       "  function useLanguage(path) { Lang.load(path) }\n"
                       "  Loader { anchors.fill: parent; source: \"qrc:/pages/ProgramProxyPage.qml\" } }",
        QUrl("qrc:/program_scene.qml"));
    QCOMPARE(m_engine->rootObjects().size(), 1);
    m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().first());
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    QTRY_VERIFY2(item("programProxyPage"), qPrintable(m_qmlWarnings.join(QLatin1Char(10))));
}

void TestProgramProxyPage::cleanupTestCase()
{
    QVERIFY2(m_qmlWarnings.isEmpty(), qPrintable(m_qmlWarnings.join('\n')));
}

void TestProgramProxyPage::showsStoredPrograms()
{
    QTRY_COMPARE(count("programList"), 3); // the add tile and the two programs
    QCOMPARE(item("startStopButton")->property("text").toString(), QString("Start"));
    QVERIFY(QFile::exists(c()->dataFolder() + "/icon/mytool.png"));
    screenshot("program_proxy_page.png");
}

void TestProgramProxyPage::addsAndRemovesDomains()
{
    QTRY_COMPARE(count("domainList"), 1);
    QQuickItem *field = item("domainField");
    field->setProperty("text", "video.example.org");
    click(item("addDomainButton"));
    QTRY_COMPARE(count("domainList"), 2);
    QCOMPARE(c()->getDomainListSize("domain_w"), 2);
    QVERIFY(field->property("text").toString().isEmpty());
    screenshot("program_proxy_domains.png");
}

void TestProgramProxyPage::refusedDomainPrompts()
{
    item("domainField")->setProperty("text", "not a domain");
    click(item("addDomainButton"));
    QQuickItem *message = nullptr;
    QTRY_VERIFY((message = item("tipsMessage")) && message->isVisible());
    QVERIFY(message->property("text").toString().contains("is not a domain name"));
    QCOMPARE(c()->getDomainListSize("domain_w"), 2);
    screenshot("program_proxy_prompt.png");
    click(item("tipsOk"));
    QTRY_VERIFY(!message->isVisible());
}

// Start without an installed agent: the prompt says so and points to the official site, nothing starts.
// No start report: the prompt offers a new start, which waits for the agent again, and repair while no agent
// runs. The agent is found by its process name, so one started by another test run counts as running: the
// checks that depend on it are made only while none ran before and after.
void TestProgramProxyPage::startPromptsOfferTheNextStep()
{
    // An install folder without the agent; the texts stay those already loaded.
    const QString installed = c()->installFolder();
    c()->setInstallFolder(m_home.path());
    const auto restore = qScopeGuard([&] { c()->setInstallFolder(installed); });
    QVERIFY(!c()->check_IsHaveDriverApp());
    if (!QTest::qWaitFor([this] { return !c()->check_ProgramDriverStatus(); }, 60000))
        QSKIP("a diversion agent of another run stays up");
    click(item("startStopButton"));
    QQuickItem *title = nullptr;
    QTRY_VERIFY(((title = item("tipsTitle")) && title->isVisible()) || c()->check_ProgramDriverStatus());
    if (!title || !title->isVisible())
        QSKIP("a diversion agent of another run came up");
    QCOMPARE(title->property("text").toString(), QString("Diversion agent missing"));
    QVERIFY(item("tipsSite")->isVisible());
    QVERIFY(!item("tipsRetry")->isVisible());
    QCOMPARE(item("startStopButton")->property("text").toString(), QString("Start"));
    QVERIFY(item("startStopButton")->isEnabled());
    click(item("tipsOk"));
    QTRY_VERIFY(!title->isVisible());

    const bool agentBefore = c()->check_ProgramDriverStatus();
    emit c()->proxyClientMessage(6, false, QString());
    QTRY_VERIFY(title->isVisible());
    const bool agentAfter = c()->check_ProgramDriverStatus();
    QCOMPARE(title->property("text").toString(), QString("Program proxy did not start"));
    QVERIFY(item("tipsRetry")->isVisible());
    if (!agentBefore && !agentAfter) {
        QVERIFY(item("tipsRepair")->isVisible());
        QCOMPARE(item("tipsRetry")->property("text").toString(), QString("Try again"));
        screenshot("program_proxy_no_start.png");
    }
    click(item("tipsRetry"));
    QTRY_VERIFY(!title->isVisible());
    QTRY_VERIFY(!item("startStopButton")->isEnabled());
    QCOMPARE(item("statusBadge")->findChildren<QQuickItem *>().value(0)->property("text").toString(),
        QString("Starting the diversion agent…"));
}

// A new language reaches the page at once, its prompts included.
void TestProgramProxyPage::readsInTraditionalChinese()
{
    const QString folder = qEnvironmentVariable("KAVOLI_BUILD_DIR") + "/bin/Language/";
    if (QQuickItem *open = item("tipsOk"); open && open->isVisible())
        click(open); // a prompt left by an earlier case
    QMetaObject::invokeMethod(m_window, "useLanguage", Q_ARG(QVariant, folder + "zh_20240826.json"));
    QTRY_COMPARE(item("addDomainButton")->property("text").toString(), QString("新增"));
    // The status follows too, whichever phase the page is in.
    const QString status
        = item("statusBadge")->findChildren<QQuickItem *>().value(0)->property("text").toString();
    QVERIFY2(QStringList({ "已停止", "正在啟動分流代理程式…" }).contains(status), qPrintable(status));
    item("domainField")->setProperty("text", "not a domain");
    click(item("addDomainButton"));
    QQuickItem *message = nullptr;
    QTRY_VERIFY((message = item("tipsMessage")) && message->isVisible());
    QCOMPARE(message->property("text").toString(), QString("「not a domain」不是網域名稱。"));
    screenshot("program_proxy_zh.png");
    click(item("tipsOk"));
    QTRY_VERIFY(!message->isVisible());
    QMetaObject::invokeMethod(m_window, "useLanguage", Q_ARG(QVariant, folder + "en_20240826.json"));
    QTRY_COMPARE(item("addDomainButton")->property("text").toString(), QString("Add"));
}

void TestProgramProxyPage::everyControlHasAccessibleName()
{
    int checked = 0;
    const QStringList unnamed = screen_probe::unnamedControls(m_window->contentItem(), &checked);
    QVERIFY(checked > 10);
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join('\n')));
}

QTEST_MAIN(TestProgramProxyPage)
#include "tst_program_proxy_page.moc"
