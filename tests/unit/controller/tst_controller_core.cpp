/*
 * Checks the fixed surface of the Controller singleton with Qt Test: one instance, its local
 * addresses and scale factors, the exact signals and public slots its meta-object exposes, the
 * port expiry timer, the choice of service base URLs, and how a gift-code reply is reported.
 * initTestCase runs before every other slot, so Qt's test paths and the two base URL variables are
 * set before any test first calls getInstance. All tests share one instance and run in declaration
 * order. State set by one test therefore stays for the tests after it, as the debug flag turned on
 * in testModeSwitchesServiceBasesOnly does.
 */
#include "controller/controller.h"

#include <QMetaMethod>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTimer>
#include <QtTest>

class TestControllerCore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Test mode points QStandardPaths at test locations, so whatever the controller writes
        // stays out of the user's own folders.
        QStandardPaths::setTestModeEnabled(true);
        // While test mode is off, the tests compare the client and API bases against this value;
        // once it is on, they compare them against KAVOLI_TEST_BASE.
        qputenv("KAVOLI_API_BASE", "https://api.example.test");
        qputenv("KAVOLI_TEST_BASE", "http://test.example.test:8080");
    }
    void singletonIsCreatedOnce();
    void localAddressesAreSet();
    void scaleFactorsAreTheTwelveOffered();
    void signalCatalogueIsComplete();
    void slotsAreDeclaredInOrder();
    void startAndStopTimer();
    void stopProxyOnNeverStartedController();
    void testModeSwitchesServiceBasesOnly();
    void replyCodeDecidesTheOutcome_data();
    void replyCodeDecidesTheOutcome();
};

void TestControllerCore::singletonIsCreatedOnce()
{
    Controller *first = Controller::getInstance();
    QVERIFY(first);
    // A second call must hand back the very same pointer, not a new instance.
    QCOMPARE(Controller::getInstance(), first);
}

void TestControllerCore::localAddressesAreSet()
{
    Controller *c = Controller::getInstance();
    QVERIFY(!c->getLocalIp().isEmpty());
    // The API address is expected to be the local address itself; the list starts with that
    // address and has loopback second.
    QCOMPARE(c->getApiIp(), c->getLocalIp());
    const QStringList list = c->getLocalIpList();
    QVERIFY(list.size() >= 2);
    QCOMPARE(list.at(0), c->getLocalIp());
    QCOMPARE(list.at(1), QStringLiteral("127.0.0.1"));
}

void TestControllerCore::scaleFactorsAreTheTwelveOffered()
{
    // QCOMPARE on string lists checks order and spelling. So "1.0" must not read as "1", and
    // reordering the offered factors fails the test.
    const QStringList expected { "0.4", "0.6", "0.8", "1.0", "1.2", "1.4", "1.8", "2.0", "2.2", "2.4", "2.8",
        "3.0" };
    QCOMPARE(Controller::getInstance()->getScaleFactorList(), expected);
}

void TestControllerCore::signalCatalogueIsComplete()
{
    const QMetaObject *mo = Controller::getInstance()->metaObject();
    QStringList signalNames;
    // Starting at methodOffset skips what base classes declare, so only signals Controller itself
    // declares are counted.
    for (int i = mo->methodOffset(); i < mo->methodCount(); ++i) {
        if (mo->method(i).methodType() == QMetaMethod::Signal)
            signalNames << QString::fromLatin1(mo->method(i).methodSignature());
    }
    // The screens' catalogue of 90, and our own: the real check of a bound port and the ports' traffic.
    const QStringList ours { "portLineChecked(int,bool,int,int,QString,QString)",
        "portTrafficUpdated(QVariantList)" };
    // removeOne both proves each signal is there and takes it out, so the count that follows
    // covers only the remaining catalogue. A failure prints the missing signature.
    for (const QString &name : ours)
        QVERIFY2(signalNames.removeOne(name), qPrintable(name));
    // The count is exact, so adding or dropping any signal fails even when the spot checks below
    // pass.
    QCOMPARE(signalNames.size(), 90);
    const char *mustExist[] = {
        "proxyClientMessage(int,bool,QString)",
        "loginStatus(bool,QString,QString)",
        "qml_icon_path(QString,QString,QString,QString,QString,QString,QString,QString)",
        "qml_get_use_ip_info(QString,QString,QString,QString,QString,QString,QString,QString,QString)",
        "checkIpStatus(bool,QString,QString,QString,bool)",
        "setPutLotPortEnd(QString,int,int,int,bool)",
        "showMainApps(int,QString,QString)",
        "loginTimeout()",
        "loginOutTimeout()",
        "getConfigTimeout()",
        "getUserIpNumsTimeout()",
        "updateTimeout()",
        "setPortSessionTimeout()",
        "freePortTimeout()",
        "freeOnePortTimeout()",
        "getAreaListTimeout()",
        "getLineListTimeout()",
        "checkIpTimeout()",
        "getServerStatusApiTimeout()",
        "putTodayListApiTimeout()",
        "getTodayListApiTimeout()",
        "qml_bool_bit_health(bool)",
    };
    // methodSignature holds the normalized parameter types, so changing a parameter list breaks
    // the match just as renaming does.
    for (const char *name : mustExist)
        QVERIFY2(signalNames.contains(QLatin1String(name)), name);
}

void TestControllerCore::slotsAreDeclaredInOrder()
{
    const QMetaObject *mo = Controller::getInstance()->metaObject();
    QStringList slotNames;
    for (int i = mo->methodOffset(); i < mo->methodCount(); ++i) {
        const QMetaMethod m = mo->method(i);
        // Only public slots are collected, by name alone. moc lists methods in declaration order,
        // so moving a slot's declaration fails this test.
        if (m.methodType() == QMetaMethod::Slot && m.access() == QMetaMethod::Public)
            slotNames << QString::fromLatin1(m.name());
    }
    const QStringList expected { "sendUpDmpFile", "boolfinishthread", "readPendingDatagrams",
        "readExeStandardOutPut", "readExeErrorOutPut", "onProcessStart", "onProcessFinished",
        "replyReadyRead", "slotError", "onDownloadProgress", "onFinished", "onProgramStart",
        "onAddProgramAppStart", "onDeleteProgramAppStart", "onExitProgramAppStart", "killProgramExeSuccess",
        "startProgramExeSuccess", "onChangeDriverModer", "setApiPort", "byteDownloadFinish" };
    QCOMPARE(slotNames, expected);
}

void TestControllerCore::startAndStopTimer()
{
    Controller *c = Controller::getInstance();
    c->startTimer();
    QVERIFY(c->portExpiryTimer()->isActive());
    // The timer is expected to tick every 30000 ms, that is 30 s.
    QCOMPARE(c->portExpiryTimer()->interval(), 30000);
    c->stopTimer();
    QVERIFY(!c->portExpiryTimer()->isActive());
}

void TestControllerCore::stopProxyOnNeverStartedController()
{
    Controller *c = Controller::getInstance();
    // Stopping a controller that never started must not fail, and it leaves every list empty and
    // the timer off.
    c->stopProxy();
    QVERIFY(!c->getIsStart());
    QVERIFY(c->getProxyServerInfo().isEmpty());
    QVERIFY(c->getTodayProxyServerInfo().isEmpty());
    QVERIFY(c->getFavoiteProxyInfo().isEmpty());
    QVERIFY(!c->portExpiryTimer()->isActive());
}

void TestControllerCore::testModeSwitchesServiceBasesOnly()
{
    Controller *c = Controller::getInstance();
    QCOMPARE(c->clientBaseUrl(), QStringLiteral("https://api.example.test"));
    c->useTestEndpoint(); // not in test mode: nothing changes
    QCOMPARE(c->apiBaseUrl(), QStringLiteral("https://api.example.test"));
    // With the debug flag on, useTestEndpoint moves the client and API bases to KAVOLI_TEST_BASE,
    // while the local service stays on loopback port 8890. The flag stays on for the tests after
    // this one.
    c->setIsDebug(true);
    c->useTestEndpoint();
    QCOMPARE(c->clientBaseUrl(), QStringLiteral("http://test.example.test:8080"));
    QCOMPARE(c->apiBaseUrl(), QStringLiteral("http://test.example.test:8080"));
    QCOMPARE(c->localServiceUrl(), QStringLiteral("http://127.0.0.1:8890"));
    // Asking baseUrl for ServiceBase::Local gives the same address as localServiceUrl.
    QCOMPARE(c->baseUrl(ServiceBase::Local), c->localServiceUrl());
}

// What the screens are told for a gift-code answer, whichever form its code comes in.
void TestControllerCore::replyCodeDecidesTheOutcome_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("success");
    // A code of 0, as a number or as text, or no code at all, counts as success. Anything else,
    // including text that is not a number, counts as failure.
    QTest::newRow("number 0") << QByteArray(R"({"code":0,"msg":"ok"})") << true;
    QTest::newRow("text 0") << QByteArray(R"({"code":"0","msg":"ok"})") << true;
    QTest::newRow("no code") << QByteArray(R"({"msg":"ok"})") << true;
    QTest::newRow("number 1") << QByteArray(R"({"code":1,"msg":"used"})") << false;
    QTest::newRow("text 1") << QByteArray(R"({"code":"1","msg":"used"})") << false;
    QTest::newRow("text not a number") << QByteArray(R"({"code":"error","msg":"used"})") << false;
}

void TestControllerCore::replyCodeDecidesTheOutcome()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, success);
    Controller *c = Controller::getInstance();
    // The spy is made before dispatch so that it catches the one emission the reply causes.
    QSignalSpy notices(c, &Controller::proxyClientMessage);
    // The URL is built from the current client base, which after the debug test is
    // KAVOLI_TEST_BASE, so the reply is routed whichever base is in force.
    c->dispatchReply(c->clientBaseUrl() + QStringLiteral("/client/ex/get_exchange"), body);
    QCOMPARE(notices.count(), 1);
    // Exactly one notice is expected, with 14 as its first argument and the row's success flag as
    // its second.
    QCOMPARE(notices.at(0).at(0).toInt(), 14);
    QCOMPARE(notices.at(0).at(1).toBool(), success);
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, so no GUI is needed.
QTEST_GUILESS_MAIN(TestControllerCore)
#include "tst_controller_core.moc"
