/*
 * Checks that Controller::initLocalState restores what an earlier run left: the JSON settings and
 * the program port stored as program/custom_port in the INI key store. Both slots share the
 * singleton and run in order, the first before any settings file exists.
 */
#include "controller/controller.h"

#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// initLocalState reads what the last run left: the settings file and the program-proxy port.
class TestControllerState : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void firstStartKeepsDefaults();
    void readsSettingsAndCustomPort();

private:
    QTemporaryDir m_home;
};

void TestControllerState::initTestCase()
{
    // Set before getInstance creates the singleton, which resolves its data folder from HOME.
    qputenv("HOME", m_home.path().toUtf8());
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(Controller::getInstance()->dataFolder().startsWith(m_home.path()));
}

void TestControllerState::firstStartKeepsDefaults()
{
    Controller *c = Controller::getInstance();
    QSignalSpy notices(c, &Controller::proxyClientMessage);
    c->initLocalState();
    // Defaults of a first start: 30 ports from 10000, and program port 0 when no INI key exists.
    QCOMPARE(c->getPortNum(), 30);
    QCOMPARE(c->getStartPort(), 10000);
    QCOMPARE(c->getProgramPort(), 0);
    QCOMPARE(notices.count(), 0); // no settings file: nothing read, nothing reported
}

void TestControllerState::readsSettingsAndCustomPort()
{
    Controller *c = Controller::getInstance();
    c->setPortNum(12);
    c->setStartPort(20000);
    c->setAutoclear(true);
    c->saveConfigToFile();
    c->setconfigdata("program", "custom_port", "23456");
    // Reset after saving, so each value checked below can only come from initLocalState.
    c->setPortNum(30);
    c->setStartPort(10000);
    c->setAutoclear(false);

    QSignalSpy notices(c, &Controller::proxyClientMessage);
    c->initLocalState();
    QCOMPARE(c->getPortNum(), 12);
    QCOMPARE(c->getStartPort(), 20000);
    QVERIFY(c->getAutoclear());
    QCOMPARE(c->getProgramPort(), 23456);
    // Exactly one message, of kind 2, sent by the settings read.
    QCOMPARE(notices.count(), 1);
    QCOMPARE(notices.at(0).at(0).toInt(), 2);
}

QTEST_GUILESS_MAIN(TestControllerState)
#include "tst_controller_state.moc"
