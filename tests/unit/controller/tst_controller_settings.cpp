/*
 * Drives the Controller singleton's settings operations against a temporary home folder and checks
 * the files they leave behind. These are the JSON settings file under dataFolder, an INI key store
 * under dataFolder/tmp, marker and country-limit files under the install folder, and the UserInfo
 * account fields saved along with the settings. initTestCase redirects HOME and XDG_CONFIG_HOME
 * and turns on QStandardPaths test mode before getInstance is first called. Every later slot
 * reuses that one instance, so field values set in one slot are still in place in the next.
 * Results reach the test through the return value of readConfigFromFile and through the
 * proxyClientMessage signal, whose arguments are checked as a kind number, a success flag and a
 * text.
 */
#include "../store/test_files.h"
#include "controller/controller.h"
#include "model/user_info.h"
#include "platform/platform.h"
#include "store/encryptor.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// The settings operations as the screens call them, on the real Controller with a private home folder.
class TestControllerSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void saveAndReadBack();
    void readMissingFileAnswersFalse();
    void startupFlagFollowsTheEntry();
    void saveFailureIsReported();
    void iniOperations();
    void installFolderFiles();
    void accountFields();

private:
    // Built from dataFolder on each call, so it is usable only once initTestCase has set
    // m_controller.
    QString settingsPath() const { return m_controller->dataFolder() + "/proxy.json"; }
    // Serves as HOME for the whole run; the folder and everything the controller wrote into it are
    // removed when the test object is destroyed.
    QTemporaryDir m_home;
    Controller *m_controller = nullptr;
};

void TestControllerSettings::initTestCase()
{
    QVERIFY(m_home.isValid());
    // The environment must point into the temporary folder before getInstance first creates the
    // singleton; the startsWith check afterwards confirms the data folder was resolved inside it.
    qputenv("HOME", QFile::encodeName(m_home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(".config")));
    QStandardPaths::setTestModeEnabled(true);
    m_controller = Controller::getInstance();
    QVERIFY(m_controller->dataFolder().startsWith(m_home.path()));
    // installFolderFiles expects its files under this folder, at install/config/.
    m_controller->setInstallFolder(m_home.filePath("install"));
}

void TestControllerSettings::saveAndReadBack()
{
    Controller *c = m_controller;
    // Each value set here differs from what the later read starts from, so every field
    // readConfigFromFile restores is checked; e.g. port 5 must come back as 40.
    c->setPortNum(40);
    c->setStartPort(21000);
    c->setLimitCountry("CN,RU");
    c->setAutoclear(true);
    c->setClearFirefox(true);
    c->setAutoStartApp(true);
    // The spy is set up right before the save so it sees exactly the one message that save sends.
    QSignalSpy messages(c, &Controller::proxyClientMessage);
    c->saveConfigToFile();
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.at(0), (QVariantList { 2, true, QStringLiteral("successfully") }));
    const QJsonObject saved = QJsonDocument::fromJson(readBytes(settingsPath())).object();
    QCOMPARE(saved.value("portNum").toInt(), 40);
    // The save also writes the controller's two version texts, which no setter here touches.
    QCOMPARE(saved.value("version").toString(), c->getVersion());
    QCOMPARE(saved.value("showVersion").toString(), c->getShowVersion());

    c->setPortNum(5);
    c->setStartPort(1);
    c->setLimitCountry(QString());
    c->setAutoclear(false);
    c->setClearFirefox(false);
    c->setAutoStartApp(false);
    // Cleared so at(0) is the read's message, not the earlier save's.
    messages.clear();
    // Answers true when the file exists; the read also sends one kind 2 success message with its
    // own text.
    QVERIFY(c->readConfigFromFile());
    QCOMPARE(messages.at(0), (QVariantList { 2, true, QStringLiteral("successfull") }));
    QCOMPARE(c->getPortNum(), 40);
    QCOMPARE(c->getStartPort(), 21000);
    QCOMPARE(c->getLimitCountry(), QStringLiteral("CN,RU"));
    QVERIFY(c->getAutoclear());
    QVERIFY(c->getClearFirefox());
    QVERIFY(c->getAutoStartApp());

    // Damaged file: read counts as done, nothing changes.
    QVERIFY(writeBytes(settingsPath(), "{\"portNum\":"));
    // Set after the damaged bytes are written, so a read that changed anything would move the port
    // away from 33.
    c->setPortNum(33);
    QVERIFY(c->readConfigFromFile());
    QCOMPARE(c->getPortNum(), 33);
}

void TestControllerSettings::readMissingFileAnswersFalse()
{
    QFile::remove(settingsPath());
    QSignalSpy messages(m_controller, &Controller::proxyClientMessage);
    // A missing file is answered with false and, unlike a damaged file, sends no message at all.
    QVERIFY(!m_controller->readConfigFromFile());
    QCOMPARE(messages.size(), 0);
}

void TestControllerSettings::startupFlagFollowsTheEntry()
{
    Controller *c = m_controller;
    // Registers the test binary itself as the startup entry, so the save stores "1" in both the
    // flag and the file.
    QVERIFY(platform::setStartupEntry(true, QCoreApplication::applicationFilePath()));
    c->saveConfigToFile();
    QCOMPARE(c->getStartOpen(), QStringLiteral("1"));
    QCOMPARE(QJsonDocument::fromJson(readBytes(settingsPath())).object().value("startopen").toString(),
        QStringLiteral("1"));
    // Entry removed after the save: the file says "1", the flag follows the entry.
    QVERIFY(platform::setStartupEntry(false, QString()));
    QVERIFY(c->readConfigFromFile());
    // "0" shows the read takes the flag from the platform entry, not from the "1" still in the
    // file.
    QCOMPARE(c->getStartOpen(), QStringLiteral("0"));
}

void TestControllerSettings::saveFailureIsReported()
{
    // Writes a known good file whose bytes the failed save must leave untouched.
    m_controller->saveConfigToFile();
    const QByteArray good = readBytes(settingsPath());
    QSignalSpy messages(m_controller, &Controller::proxyClientMessage);
    {
        // The guard from test_files.h, built with 32, makes the save fail while it lives; the
        // inner scope ends it before the checks run.
        DiskFullGuard diskFull(32);
        m_controller->saveConfigToFile();
    }
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.at(0).at(1).toBool(), false);
    QVERIFY(messages.at(0).at(2).toString().startsWith("File save failed-->"));
    // Byte-for-byte equal to the earlier file: the failed save left the previous settings in
    // place.
    QCOMPARE(readBytes(settingsPath()), good);
}

void TestControllerSettings::iniOperations()
{
    Controller *c = m_controller;
    // A key that was never set reads as a null QString rather than failing.
    QCOMPARE(c->readconfigdata("finger", "user_id"), QString());
    c->setconfigdata("finger", "user_id", "9");
    c->setconfigdata("finger", "window_2", "w");
    c->setconfigdata("AutoProxy", "limithours", "1");
    QCOMPARE(c->readconfigdata("finger", "user_id"), QStringLiteral("9"));
    QVERIFY(QFile::exists(c->dataFolder() + "/tmp/config.ini"));
    // Removes the whole "finger" section with both its keys, while the "AutoProxy" section stays
    // readable.
    c->deleteconfignodedata("finger");
    QCOMPARE(c->readconfigdata("finger", "user_id"), QString());
    QCOMPARE(c->readconfigdata("finger", "window_2"), QString());
    QCOMPARE(c->readconfigdata("AutoProxy", "limithours"), QStringLiteral("1"));
}

void TestControllerSettings::installFolderFiles()
{
    Controller *c = m_controller;
    QCOMPARE(c->readInstallMarker("Tamselini", "install"), QString());
    c->setInstallMarker("Tamselini", "install", "true");
    QCOMPARE(c->readInstallMarker("Tamselini", "install"), QStringLiteral("true"));
    // The marker lands in install/config/install.ini under the install folder, not under
    // dataFolder.
    QVERIFY(QFile::exists(m_home.filePath("install/config/install.ini")));

    // A non-ASCII country name checks that the file holds exactly the UTF-8 bytes of the text,
    // with nothing added before or after.
    QVERIFY(c->saveCountryLimitInfo(QStringLiteral("CN,Côte d'Ivoire")));
    QCOMPARE(c->readCountryLimitInfo(), QStringLiteral("CN,Côte d'Ivoire"));
    QCOMPARE(readBytes(m_home.filePath("install/config/countrylimit.ini")),
        QStringLiteral("CN,Côte d'Ivoire").toUtf8());
}

void TestControllerSettings::accountFields()
{
    // The save reads account fields from this singleton and the read writes them back into it.
    UserInfo *user = UserInfo::instance();
    user->setUserName("demo@kavoli.test");
    user->setPassword(QStringLiteral("pä55word"));
    user->setEmail("demo@kavoli.test");
    user->setSessionId("sess");
    user->setUid(77);
    m_controller->saveConfigToFile();
    const QByteArray bytes = readBytes(settingsPath());
    // The typed password must not appear as plain UTF-8 anywhere in the settings file.
    QVERIFY(!bytes.contains(QStringLiteral("pä55word").toUtf8()));
    // Overwritten so the checks below pass only if readConfigFromFile restored the saved values.
    user->setUserName("x");
    user->setPassword("y");
    user->setUid(1);
    QVERIFY(m_controller->readConfigFromFile());
    QCOMPARE(user->getUserName(), QStringLiteral("demo@kavoli.test"));
    QCOMPARE(user->getPassword(), QStringLiteral("pä55word"));
    QCOMPARE(user->getUid(), 77);
    // Reading an account back also leaves a folder named after the user name inside dataFolder.
    QVERIFY(QFileInfo(m_controller->dataFolder() + "/demo@kavoli.test").isDir());

    m_controller->logoutAndsaveConfigToFile();
    const QJsonObject saved = QJsonDocument::fromJson(readBytes(settingsPath())).object();
    QCOMPARE(saved.value("username").toString(), QString());
    QCOMPARE(saved.value("sessionid").toString(), QString());
    // toInt(-1) would show a missing "uid" key as -1, so 0 proves the key was written as zero.
    QCOMPARE(saved.value("uid").toInt(-1), 0);
    QCOMPARE(saved.value("email").toString(), QStringLiteral("demo@kavoli.test"));
    // Decrypting the stored password with this Encryptor key gives an empty array, so the logout
    // save leaves no password behind.
    QCOMPARE(Encryptor("m3Kp8vR2tW5s").decrypt(saved.value("password").toString().toLatin1()), QByteArray());
}

QTEST_GUILESS_MAIN(TestControllerSettings)
#include "tst_controller_settings.moc"
