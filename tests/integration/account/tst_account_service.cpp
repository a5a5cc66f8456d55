// Sign-in, account operations, configuration, balance and IP check against the local service.
#include "client_fixture.h"
#include "log_capture.h"

#include "controller/controller.h"
#include "model/icon_info.h"
#include "model/user_info.h"
#include "store/encryptor.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QtTest>

using Op = std::function<void(Controller *)>;
// Lets a callable that drives the Controller travel as a QTest data column in
// accountOperation_data.
Q_DECLARE_METATYPE(Op)

static QJsonObject errorFault(const QString &path, int code, const QString &msg)
{
    // With count 1, only one request on the path gets this error code and message.
    return { { "path", path }, { "mode", "error" }, { "code", code }, { "msg", msg }, { "count", 1 } };
}

// Affects every request on the path until the reset after the test: Qt resends a request once when a
// kept-alive connection is dropped.
static QJsonObject modeFault(const QString &path, const QString &mode, int ms = 0)
{
    // ms is the delay for the "delay" mode. The tests use 4000, longer than the 1500 ms watchdog
    // that setUp gives the Controller.
    return { { "path", path }, { "mode", mode }, { "ms", ms } };
}

// All slots share the one Controller of m_client. cleanup resets the service's faults after every
// test, but the Controller's own state carries over between tests, so tests that need a session
// sign in first.
class TestAccountService : public QObject
{
    Q_OBJECT
    ClientFixture m_client;
    Controller *c() { return m_client.controller; }

private slots:
    void initTestCase();
    void cleanup();

    void signIn_data();
    void signIn();
    void signInSendsScrambledEmail();
    void secretsStayOutOfTheLog();
    void signedInRequestsCarrySession();
    void accountOperation_data();
    void accountOperation();
    void signOut_data();
    void signOut();
    void config_data();
    void config();
    void configLinksAndIcons();
    void balance_data();
    void balance();
    void checkIp_data();
    void checkIp();
    void regExp_data();
    void regExp();
    void logoutForgetsSession();
};

// Fails the whole run if the service cannot start or no Controller is created.
void TestAccountService::initTestCase()
{
    QVERIFY(m_client.setUp());
}

// Clears the faults a test set, including the modeFault ones that last until a reset.
void TestAccountService::cleanup()
{
    QVERIFY(m_client.service.reset());
}

// Each row gives the password typed, a fault set beforehand (empty for none), and whether only the
// time-out is expected. It then gives the expected loginStatus arguments: status, message and
// popup time. A message starting with * is matched by its ending only, because the accepted
// sign-in reports the path of the cached level picture, and that path's folder varies.
void TestAccountService::signIn_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<bool>("timesOut");
    QTest::addColumn<bool>("status");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("popupTime");
    QTest::newRow("accepted") << "demo1234" << QJsonObject() << false << true << "*level_popup_2.png"
                              << "10";
    QTest::newRow("wrong password") << "nope" << QJsonObject() << false << false
                                    << "Incorrect e-mail or password"
                                    << "1200";
    QTest::newRow("service refuses") << "demo1234" << errorFault("/client/user/login", 5, "Account locked")
                                     << false << false << "Account locked"
                                     << "1200";
    QTest::newRow("connection dropped")
        << "demo1234" << modeFault("/client/user/login", "drop") << false << false << "Error"
        << "1200";
    // A 4000 ms delay outlasts the 1500 ms watchdog, so the time-out fires before any answer.
    QTest::newRow("hangs") << "demo1234" << modeFault("/client/user/login", "delay", 4000) << true << false
                           << ""
                           << "";
}

void TestAccountService::signIn()
{
    QFETCH(QString, password);
    QFETCH(QJsonObject, fault);
    QFETCH(bool, timesOut);
    QFETCH(bool, status);
    QFETCH(QString, message);
    QFETCH(QString, popupTime);
    // The fault is set before login so it is in place when the request reaches the service.
    if (!fault.isEmpty())
        QVERIFY(m_client.service.fault(fault));

    QSignalSpy login(c(), &Controller::loginStatus);
    QSignalSpy timeout(c(), &Controller::loginTimeout);
    QSignalSpy notice(c(), &Controller::proxyClientMessage);
    c()->login("demo@kavoli.test", password);

    if (timesOut) {
        // A hung request gets its time-out only; the late answer never reaches the screens.
        QVERIFY(timeout.wait(5000));
        // Waits three more seconds so the answer delayed to 4000 ms has had time to arrive. A
        // loginStatus emitted by then would fail the count check below.
        QTest::qWait(3000);
        QCOMPARE(login.count(), 0);
        QCOMPARE(timeout.count(), 1);
        return;
    }
    QVERIFY(login.wait(5000));
    QCOMPARE(login.count(), 1);
    QCOMPARE(login.first().at(0).toBool(), status);
    // For the accepted row, only the text after * is compared, so any folder before that file name
    // passes.
    if (message.startsWith('*'))
        QVERIFY2(login.first().at(1).toString().endsWith(message.mid(1)),
            qPrintable(login.first().at(1).toString()));
    else
        QCOMPARE(login.first().at(1).toString(), message);
    QCOMPARE(login.first().at(2).toString(), popupTime);
    QCOMPARE(c()->getIsLogin(), status);
    QCOMPARE(timeout.count(), 0);
    if (status) {
        // The level picture is cached beside the data and the welcome text follows the sign-in.
        QVERIFY(QFileInfo(login.first().at(1).toString()).size() > 0);
        // The settings file is saved (notice 2), then the welcome text follows (notice 110).
        QTRY_COMPARE(notice.count(), 2);
        QCOMPARE(notice.at(0).at(0).toInt(), 2);
        QCOMPARE(notice.at(0).at(1).toBool(), true);
        QCOMPARE(notice.at(1).at(0).toInt(), 110);
        QCOMPARE(
            notice.at(1).at(2).toString(), QStringLiteral("Welcome back. Your residential lines are ready."));
        // The IP balance is already set by the sign-in alone, with no separate balance query in
        // this test.
        QCOMPARE(UserInfo::instance()->getIpNums(), QStringLiteral("120.5"));
        QVERIFY(!UserInfo::instance()->getSessionId().isEmpty());
        QVERIFY(UserInfo::instance()->getUid() > 0);
        QVERIFY(!c()->getRechargeUrl().isEmpty());
    }
}

// Reads the fields of the last login request the service received. The email must arrive scrambled
// and decode back with Encryptor, while the password is sent as typed.
void TestAccountService::signInSendsScrambledEmail()
{
    QVERIFY(m_client.signIn());
    const QJsonObject fields = m_client.service.last("/client/user/login").value("fields").toObject();
    const QString email = fields.value("email").toString();
    QVERIFY(!email.isEmpty());
    QVERIFY(!email.contains("demo@kavoli.test"));
    QCOMPARE(Encryptor().decryptText(email), QStringLiteral("demo@kavoli.test"));
    QCOMPARE(fields.value("password").toString(), QStringLiteral("demo1234"));
}

// After a sign-in, a balance query and a pattern check that all handle the secrets, the captured
// log must hold the sign-in trace but neither the password nor the session id.
void TestAccountService::secretsStayOutOfTheLog()
{
    LogCapture log;
    QVERIFY(m_client.signIn());
    QSignalSpy done(c(), &Controller::getUserIpNumsStatus);
    c()->getUesrIpNumber();
    QVERIFY(done.wait(5000));
    QVERIFY(c()->checkRegExpIsMatch("^\\w{6,}$", "demo1234")); // password rules checked by the screens
    const QString session = UserInfo::instance()->getSessionId();
    QVERIFY(!session.isEmpty());
    QVERIFY(log.contains("dealLoginInfo:"));
    QVERIFY(!log.contains("demo1234")); // the typed password, also the account's proxy password here
    QVERIFY(!log.contains(session));
}

// The balance request serves as a sample signed-in request. Its headers must carry the session id,
// uid and user name that sign-in stored in UserInfo.
void TestAccountService::signedInRequestsCarrySession()
{
    QVERIFY(m_client.signIn());
    QSignalSpy done(c(), &Controller::getUserIpNumsStatus);
    c()->getUesrIpNumber();
    QVERIFY(done.wait(5000));
    const QJsonObject headers = m_client.service.last("/client/user/balance").value("headers").toObject();
    QCOMPARE(headers.value("session-id").toString(), UserInfo::instance()->getSessionId());
    QCOMPARE(headers.value("uid").toString(), QString::number(UserInfo::instance()->getUid()));
    QCOMPARE(headers.value("username").toString(), UserInfo::instance()->getUserName());
}

// Each row pairs a service path with the Controller call that reaches it. It also gives the signal
// that reports the result, the form fields the service should receive, and the expected status and
// message.
void TestAccountService::accountOperation_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<Op>("call");
    QTest::addColumn<QByteArray>("signal");
    QTest::addColumn<QJsonObject>("sent");
    QTest::addColumn<bool>("status");
    QTest::addColumn<QString>("message");

    // This row's call sets the code mode, then asks for a code. accountOperation expects
    // "register" as the signal's first argument.
    const Op code = [](Controller *c) {
        c->setEmailCode("register");
        c->sendCodeUrl("new.user@kavoli.test", "register");
    };
    QTest::newRow("code sent") << "/client/user/send_code" << code
                               << QByteArray(SIGNAL(qml_getEmailCode(QString, bool, QString)))
                               << QJsonObject { { "type", "register" } } << true
                               << "The verification code has been sent";
    // Expects the service to turn down code 000000 with the wrong-code message.
    QTest::newRow("register, wrong code") << "/client/user/register" << Op([](Controller *c) {
        c->registerUrl("new.user@kavoli.test", "secret12", "secret12", "000000", "INV1");
    }) << QByteArray(SIGNAL(qml_register_status(bool, QString)))
                                          << QJsonObject { { "password", "secret12" },
                                                 { "re_password", "secret12" }, { "code", "000000" },
                                                 { "inviter_code", "INV1" } }
                                          << false << "The verification code is wrong or has expired";
    QTest::newRow("reset, unknown account")
        << "/client/user/forget" << Op([](Controller *c) {
               c->forgetPasswordUrl("nobody@kavoli.test", "secret12", "secret12", "123456");
           })
        << QByteArray(SIGNAL(qml_forgetPasswd_status(bool, QString)))
        << QJsonObject { { "password", "secret12" }, { "re_password", "secret12" }, { "code", "123456" } }
        << false << "This e-mail is not registered";
    QTest::newRow("freeze") << "/client/user/set_frozen" << Op([](Controller *c) { c->setFrozenTime("24"); })
                            << QByteArray(SIGNAL(qml_frozen_time(bool, QString)))
                            << QJsonObject { { "hour", "24" } } << true << "Saved";
    // An hour count outside the 0 to 720 range is expected to be refused with the range message.
    QTest::newRow("freeze refused") << "/client/user/set_frozen"
                                    << Op([](Controller *c) { c->setFrozenTime("9999"); })
                                    << QByteArray(SIGNAL(qml_frozen_time(bool, QString)))
                                    << QJsonObject { { "hour", "9999" } } << false
                                    << "Please choose between 0 and 720 hours";
}

// Runs each operation twice while signed in. The first run gets the normal answer and checks both
// the signal and the fields the service received. The second run meets a one-time error fault, and
// the signal must report the service's own text.
void TestAccountService::accountOperation()
{
    QFETCH(QString, path);
    QFETCH(Op, call);
    QFETCH(QByteArray, signal);
    QFETCH(QJsonObject, sent);
    QFETCH(bool, status);
    QFETCH(QString, message);
    QVERIFY(m_client.signIn());

    // The spy is built from a SIGNAL() signature string, because that is what the data column
    // holds instead of a member pointer.
    QSignalSpy spy(c(), signal.constData());
    call(c());
    QVERIFY(spy.wait(5000));
    const QList<QVariant> args = spy.first();
    // Example: qml_getEmailCode(mode, status, message) has three arguments, so status sits at
    // index 1. The two-argument signals put it at 0.
    const int statusAt = args.size() == 3 ? 1 : 0; // qml_getEmailCode leads with the code mode
    if (args.size() == 3)
        QCOMPARE(args.at(0).toString(), QStringLiteral("register"));
    QCOMPARE(args.at(statusAt).toBool(), status);
    QCOMPARE(args.at(statusAt + 1).toString(), message);

    const QJsonObject fields = m_client.service.last(path).value("fields").toObject();
    // Only the fields named in the row are compared, each as text. Any other fields the service
    // received are ignored.
    for (auto it = sent.begin(); it != sent.end(); ++it)
        QCOMPARE(fields.value(it.key()).toString(), it.value().toString());
    // Every operation except freezing sends an email, which must arrive scrambled: no @ in what
    // was sent, but one after decoding.
    if (path != "/client/user/set_frozen") {
        const QString email = fields.value("email").toString();
        QVERIFY(!email.contains('@'));
        QVERIFY(Encryptor().decryptText(email).contains('@'));
    }

    // The same operation refused by the service reports the service's text.
    QVERIFY(m_client.service.fault(errorFault(path, 7, "Try later")));
    // Clears the first answer so that spy.first() below is the refused one.
    spy.clear();
    call(c());
    QVERIFY(spy.wait(5000));
    QCOMPARE(spy.first().at(statusAt).toBool(), false);
    QCOMPARE(spy.first().at(statusAt + 1).toString(), QStringLiteral("Try later"));
}

void TestAccountService::signOut_data()
{
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<int>("outcome"); // 1 success, 0 failure, -1 time-out
    QTest::newRow("accepted") << QJsonObject() << 1;
    // The service's code 2 is expected to be reported as success, not failure.
    QTest::newRow("already signed out (code 2)")
        << errorFault("/client/user/logout", 2, "Not signed in") << 1;
    QTest::newRow("refused") << errorFault("/client/user/logout", 3, "No") << 0;
    QTest::newRow("hangs") << modeFault("/client/user/logout", "delay", 4000) << -1;
}

// Signs in first so the logout has a session to end. On success or failure, the second argument is
// expected to be empty, whatever message the fault carried.
void TestAccountService::signOut()
{
    QFETCH(QJsonObject, fault);
    QFETCH(int, outcome);
    QVERIFY(m_client.signIn());
    if (!fault.isEmpty())
        QVERIFY(m_client.service.fault(fault));
    QSignalSpy status(c(), &Controller::loginOutStatus);
    QSignalSpy timeout(c(), &Controller::loginOutTimeout);
    c()->loginOut();
    // By the time the time-out arrives, no status may have been sent.
    if (outcome < 0) {
        QVERIFY(timeout.wait(5000));
        QCOMPARE(status.count(), 0);
        return;
    }
    QVERIFY(status.wait(5000));
    QCOMPARE(status.first().at(0).toBool(), outcome == 1);
    QCOMPARE(status.first().at(1).toString(), QString());
}

void TestAccountService::config_data()
{
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<int>("outcome");
    QTest::newRow("applied") << QJsonObject() << 1;
    QTest::newRow("refused") << errorFault("/client/conf/config", 9, "No config") << 0;
    QTest::newRow("hangs") << modeFault("/client/conf/config", "delay", 4000) << -1;
}

// A refused config must leave the official web site unchanged; it is compared with the value read
// before the request.
void TestAccountService::config()
{
    QFETCH(QJsonObject, fault);
    QFETCH(int, outcome);
    QVERIFY(m_client.signIn());
    if (!fault.isEmpty())
        QVERIFY(m_client.service.fault(fault));
    const QString websiteBefore = c()->getOfficalWebSit();
    QSignalSpy status(c(), &Controller::getConfigStatus);
    QSignalSpy timeout(c(), &Controller::getConfigTimeout);
    c()->getConfig();
    if (outcome < 0) {
        QVERIFY(timeout.wait(5000));
        QCOMPARE(status.count(), 0);
        return;
    }
    QVERIFY(status.wait(5000));
    QCOMPARE(status.first().at(0).toBool(), outcome == 1);
    QCOMPARE(status.first().at(1).toString(), QString());
    if (outcome == 0)
        QCOMPARE(c()->getOfficalWebSit(), websiteBefore);
}

// Checks what a successful config leaves behind: eight icon sources, each pointing at the service
// or at a cached file; help and guide links on the service; the refresh times; and the office site
// derived from the web site.
void TestAccountService::configLinksAndIcons()
{
    QVERIFY(m_client.signIn());
    QSignalSpy status(c(), &Controller::getConfigStatus);
    QSignalSpy icons(c(), &Controller::qml_icon_path);
    QSignalSpy browserHelp(c(), &Controller::qml_getBrowserListHelpUrl);
    QSignalSpy downloaded(c(), &Controller::qml_icon_downfinished);
    c()->getConfig();
    QVERIFY(status.wait(5000));
    QCOMPARE(icons.count(), 1);
    QCOMPARE(icons.first().size(), 8);
    const QString base = m_client.service.baseUrl();
    for (const QVariant &source : icons.first())
        QVERIFY2(source.toString().startsWith(base) || source.toString().startsWith("file:///"),
            qPrintable(source.toString()));
    QVERIFY(browserHelp.first().at(0).toString().startsWith(base));
    QCOMPARE(c()->getfeekback_email(), QStringLiteral("support@kavoli.test"));
    QVERIFY(c()->getHelpWeb().startsWith(base));
    QVERIFY(c()->getPortForwardGuideWeb().endsWith("/5.html"));
    QCOMPARE(c()->getProxylist_refresh_time(), 900);
    QCOMPARE(c()->getTodaylist_refresh_time(), 600);
    // Example: for a value starting with a five-letter scheme, indexOf returns 5, so the copy
    // starts at index 8, right after the "://".
    QCOMPARE(c()->getOfficeSite(), c()->getOfficalWebSit().mid(c()->getOfficalWebSit().indexOf("://") + 3));

    // Images not yet cached are fetched in the background; afterwards the icons show from disk.
    const bool allCached = std::all_of(icons.first().cbegin(), icons.first().cend(),
        [](const QVariant &source) { return source.toString().startsWith("file:///"); });
    // Waits for a download only when some icon still came from the service. If a download already
    // finished before this point, its count is enough.
    if (!allCached)
        QVERIFY(downloaded.count() > 0 || downloaded.wait(10000));
    QVERIFY(c()->getHoverIcon(0).startsWith("file:///"));
    QVERIFY(c()->getDefaultIcon(0).startsWith("file:///"));
    QVERIFY(QFileInfo(QUrl(c()->getDefaultIcon(0)).toLocalFile()).size() > 0);
    // A second config request must now offer the cached file for the icon at index 1.
    icons.clear();
    c()->getConfig();
    QVERIFY(status.wait(5000));
    QVERIFY(icons.first().at(1).toString().startsWith("file:///"));
}

// status is the text code in getUserIpNumsStatus: "0" when answered, "2" passed through for
// service code 2, "1" for any other service code. An empty status means a time-out is expected.
// checksIp marks the rows that an IP check must follow.
void TestAccountService::balance_data()
{
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("checksIp");
    QTest::newRow("answered") << QJsonObject() << "0"
                              << "The number of remaining IPs was successfully obtained" << true;
    QTest::newRow("code 2") << errorFault("/client/user/balance", 2, "Session expired") << "2"
                            << "Session expired" << false;
    QTest::newRow("other code") << errorFault("/client/user/balance", 4, "Broken") << "1"
                                << "Failed to get the remaining IP number" << false;
    QTest::newRow("hangs") << modeFault("/client/user/balance", "delay", 4000) << ""
                           << "" << false;
}

void TestAccountService::balance()
{
    QFETCH(QJsonObject, fault);
    QFETCH(QString, status);
    QFETCH(QString, message);
    QFETCH(bool, checksIp);
    QVERIFY(m_client.signIn());
    if (!fault.isEmpty())
        QVERIFY(m_client.service.fault(fault));
    QSignalSpy answered(c(), &Controller::getUserIpNumsStatus);
    QSignalSpy timeout(c(), &Controller::getUserIpNumsTimeout);
    QSignalSpy ip(c(), &Controller::checkIpStatus);
    c()->getUesrIpNumber();
    if (status.isEmpty()) {
        QVERIFY(timeout.wait(5000));
        QCOMPARE(answered.count(), 0);
        return;
    }
    QVERIFY(answered.wait(5000));
    QCOMPARE(answered.first().at(0).toString(), status);
    QCOMPARE(answered.first().at(1).toString(), message);
    if (checksIp) {
        // The IP check that follows a balance query shows no tip.
        QVERIFY(ip.wait(5000));
        QCOMPARE(ip.first().at(0).toBool(), true);
        QCOMPARE(ip.first().at(4).toBool(), false);
        QCOMPARE(UserInfo::instance()->getIpNums(), QStringLiteral("120.5"));
    } else {
        // Without an answered balance, no IP check may follow within half a second.
        QVERIFY(!ip.wait(500));
    }
}

// Outcome 2 expects no checkIpStatus at all: service codes other than -1 stay silent.
void TestAccountService::checkIp_data()
{
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("message");
    QTest::newRow("answered") << QJsonObject() << 1 << "Update local IP successfully";
    QTest::newRow("unsupported region")
        << errorFault("/client/conf/checkip", -1, "Region not supported") << 0 << "Region not supported";
    QTest::newRow("other code is silent") << errorFault("/client/conf/checkip", 3, "x") << 2 << "";
    QTest::newRow("hangs") << modeFault("/client/conf/checkip", "delay", 4000) << -1 << "";
}

// No sign-in happens here; the call runs on the shared Controller in whatever state earlier tests
// left it.
void TestAccountService::checkIp()
{
    QFETCH(QJsonObject, fault);
    QFETCH(int, outcome);
    QFETCH(QString, message);
    if (!fault.isEmpty())
        QVERIFY(m_client.service.fault(fault));
    QSignalSpy status(c(), &Controller::checkIpStatus);
    QSignalSpy timeout(c(), &Controller::checkIpTimeout);
    c()->checkIp();
    if (outcome < 0) {
        QVERIFY(timeout.wait(5000));
        QCOMPARE(status.count(), 0);
        return;
    }
    // Waits one second and expects no status signal for a code other than -1.
    if (outcome == 2) {
        QVERIFY(!status.wait(1000));
        return;
    }
    QVERIFY(status.wait(5000));
    QCOMPARE(status.first().at(0).toBool(), outcome == 1);
    QCOMPARE(status.first().at(2).toString(), message);
    // Argument 4 is true for a direct check, unlike the check that follows a balance query.
    QCOMPARE(status.first().at(4).toBool(), true);
    // On success, argument 1 must carry a non-empty value from the answer.
    if (outcome == 1)
        QVERIFY(!status.first().at(1).toString().isEmpty());
}

// The last row feeds a pattern that does not compile; checkRegExpIsMatch must return false for it
// rather than match the text literally.
void TestAccountService::regExp_data()
{
    QTest::addColumn<QString>("reg");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("match");
    QTest::newRow("e-mail") << "^[^@\\s]+@[^@\\s]+\\.[a-z]{2,}$"
                            << "a@b.io" << true;
    QTest::newRow("e-mail without domain") << "^[^@\\s]+@[^@\\s]+\\.[a-z]{2,}$"
                                           << "a@b" << false;
    // The pattern is not anchored, so a match anywhere in the text counts.
    QTest::newRow("anywhere") << "\\d{6}"
                              << "code 123456 here" << true;
    QTest::newRow("invalid pattern") << "(["
                                     << "([" << false;
}

void TestAccountService::regExp()
{
    QFETCH(QString, reg);
    QFETCH(QString, text);
    QFETCH(bool, match);
    QCOMPARE(c()->checkRegExpIsMatch(reg, text), match);
}

// After logoutAndsaveConfigToFile, UserInfo must hold no session, user name, password or uid.
// Later tests therefore sign in again.
void TestAccountService::logoutForgetsSession()
{
    QVERIFY(m_client.signIn());
    c()->logoutAndsaveConfigToFile();
    QCOMPARE(UserInfo::instance()->getSessionId(), QString());
    QCOMPARE(UserInfo::instance()->getUserName(), QString());
    QCOMPARE(UserInfo::instance()->getPassword(), QString());
    QCOMPARE(UserInfo::instance()->getUid(), 0);
}

// QTEST_MAIN creates the application object and event loop that the Controller's signals and
// network requests rely on.
QTEST_MAIN(TestAccountService)
#include "tst_account_service.moc"
