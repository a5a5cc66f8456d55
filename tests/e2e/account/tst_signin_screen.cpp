// The sign-in screen and the account panel driven like a user would, against the local service.
#include "../../integration/account/client_fixture.h"

#include "app/startup.h"
#include "controller/controller.h"
#include "model/user_info.h"

#include <QQmlApplicationEngine>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>

// The account area as the main window holds it, on a page of its own size.
static const char kScene[] = R"(
import QtQuick 2.15
import QtQuick.Window 2.15
Window {
    visible: true
    width: 1000; height: 640
    title: "Kavoli Proxy"
    AccountArea { objectName: "area"; anchors.fill: parent }
}
)";

// Its slots run in declaration order and share one window: the e-mail typed in
// wrongPasswordShowsServiceText is still in its field when signInShowsAccount types only the
// password.
class TestSigninScreen : public QObject
{
    Q_OBJECT
    ClientFixture m_client;
    QQmlApplicationEngine *m_engine = nullptr;
    QQuickWindow *m_window = nullptr;

    // Items of a QML component are found through the visual tree, not through QObject children.
    static QQuickItem *find(QQuickItem *root, const QString &name)
    {
        // Depth-first over the visual tree: returns the first item with that objectName, or
        // nullptr.
        if (root->objectName() == name)
            return root;
        for (QQuickItem *child : root->childItems()) {
            if (QQuickItem *found = find(child, name))
                return found;
        }
        return nullptr;
    }
    // Searches from the window's content item on each call, so it finds items made after start-up.
    QQuickItem *item(const char *name) { return find(m_window->contentItem(), QString::fromLatin1(name)); }
    void typeInto(const char *field, const QString &text)
    {
        QQuickItem *input = item(field);
        QVERIFY(input);
        // Clearing first makes the typed text replace the field's text; the second test types
        // "demo1234" over the earlier "wrong-one".
        input->setProperty("text", QString());
        input->forceActiveFocus();
        // Each character goes through the window as a key event, so the field's own key handling
        // runs. toLatin1() limits this to Latin-1 text.
        for (const QChar ch : text)
            QTest::keyClick(m_window, ch.toLatin1());
        QCOMPARE(input->property("text").toString(), text);
    }
    void clickSignIn()
    {
        QQuickItem *button = item("signInButton");
        QVERIFY(button);
        // QTest::mouseClick() takes window coordinates, so the button's centre is mapped from item
        // to scene coordinates.
        const QPointF centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
        QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }
    void screenshot(const QString &name)
    {
        const QString dir = qEnvironmentVariable("KAVOLI_SCREENSHOT_DIR");
        if (!dir.isEmpty())
            m_window->grabWindow().save(dir + "/" + name);
    }

private slots:
    void initTestCase();
    void wrongPasswordShowsServiceText();
    void signInShowsAccount();
    void cleanupTestCase();
};

void TestSigninScreen::initTestCase()
{
    // The text paths and QML types are set up before the scene loads, because AccountArea and its
    // texts are resolved while loadData() runs.
    QVERIFY(m_client.setUp());
    // Xvfb offers no usable OpenGL; the start sequence picks the software scene graph there as well.
    QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
    // The screens' texts come from the shipped language files beside the programs.
    m_client.controller->setInstallFolder(qEnvironmentVariable("KAVOLI_BUILD_DIR") + "/bin");
    startup::registerQmlTypes();
    m_engine = new QQmlApplicationEngine(this);
    // The qrc:/ base URL makes AccountArea resolve as a type beside the scene document.
    m_engine->loadData(kScene, QUrl("qrc:/scene.qml"));
    QCOMPARE(m_engine->rootObjects().size(), 1);
    m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().first());
    QVERIFY(m_window);
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void TestSigninScreen::wrongPasswordShowsServiceText()
{
    typeInto("emailField", "demo@kavoli.test");
    typeInto("passwordField", "wrong-one");
    // The spy is made before the click so a quick reply cannot be missed.
    QSignalSpy status(m_client.controller, &Controller::loginStatus);
    clickSignIn();
    // busy is checked right after the click, while the reply is still pending.
    QVERIFY(item("loginForm")->property("busy").toBool());
    QVERIFY(status.wait(5000));
    // Polled, because the label is set after loginStatus has fired.
    QTRY_COMPARE(
        item("errorLabel")->property("text").toString(), QStringLiteral("Incorrect e-mail or password"));
    QVERIFY(item("errorLabel")->isVisible());
    QVERIFY(!item("loginForm")->property("busy").toBool());
    screenshot("signin-error.png");
}

void TestSigninScreen::signInShowsAccount()
{
    typeInto("passwordField", "demo1234");
    // The form's signal is declared in QML, so there is no C++ member to point at and the string
    // form is used.
    QSignalSpy signedIn(item("loginForm"), SIGNAL(signedIn(QString, QString)));
    QSignalSpy balance(m_client.controller, &Controller::getUserIpNumsStatus);
    QSignalSpy config(m_client.controller, &Controller::getConfigStatus);
    // Focus is still on the password field from typeInto(), so Return submits the form.
    QTest::keyClick(m_window, Qt::Key_Return);
    QVERIFY(signedIn.wait(5000));
    QTRY_VERIFY(!item("loginForm")->isVisible());
    QVERIFY(item("accountPanel")->isVisible());
    QCOMPARE(item("passwordField")->property("text").toString(), QString());
    // Either signal may already have fired during sign-in, and a wait() started after that would
    // time out, so the count is checked first.
    QVERIFY(config.count() > 0 || config.wait(5000));
    QVERIFY(balance.count() > 0 || balance.wait(5000));
    QTRY_COMPARE(item("balanceLabel")->property("text").toString(), QStringLiteral("120.5"));
    QCOMPARE(item("accountLabel")->property("text").toString(), QStringLiteral("demo@kavoli.test"));
    QTest::qWait(300); // let the link list render before the picture
    screenshot("signin-done.png");
    // With a positive value the window stays open that many milliseconds after the checks, so a
    // person can watch.
    const int holdMs = qEnvironmentVariableIntValue("KAVOLI_SCREEN_HOLD_MS");
    if (holdMs > 0)
        QTest::qWait(holdMs);
}

void TestSigninScreen::cleanupTestCase()
{
    // Deleting the engine also destroys the window it created as its root object.
    delete m_engine;
    m_engine = nullptr;
}

QTEST_MAIN(TestSigninScreen)
#include "tst_signin_screen.moc"
