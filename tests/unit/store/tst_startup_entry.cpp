/*
 * Checks the autostart desktop file that platform::setStartupEntry writes and
 * platform::hasStartupEntry looks for. The tests cover creating and removing it, how the Exec path
 * is quoted, and failure when the config folder cannot be created. init points XDG_CONFIG_HOME at
 * a fresh temporary folder before each test, so every test starts with no entry.
 */
#include "platform/platform.h"

#include <QTemporaryDir>
#include <QtTest>

class TestStartupEntry : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void enableAndDisable();
    void execQuotesThePath();
    void unwritableConfigFolder();

private:
    // The file is expected under the temporary folder's config/autostart, because init sets
    // XDG_CONFIG_HOME to that config folder.
    QString entryPath() const { return m_dir->filePath("config/autostart/KavoliProxy.desktop"); }
    QScopedPointer<QTemporaryDir> m_dir;
};

void TestStartupEntry::init()
{
    // reset deletes the previous test's folder and its files before the new folder takes its
    // place.
    m_dir.reset(new QTemporaryDir);
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir->filePath("config")));
}

void TestStartupEntry::enableAndDisable()
{
    QVERIFY(!platform::hasStartupEntry());
    QVERIFY(platform::setStartupEntry(true, "/opt/kavoli/KavoliProxy"));
    QVERIFY(platform::hasStartupEntry());
    QFile file(entryPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray entry = file.readAll();
    QVERIFY(entry.startsWith("[Desktop Entry]\n"));
    QVERIFY(entry.contains("\nType=Application\n"));
    QVERIFY(entry.contains("\nExec=\"/opt/kavoli/KavoliProxy\"\n"));
    QVERIFY(platform::setStartupEntry(false, QString()));
    QVERIFY(!platform::hasStartupEntry());
    // Disabling when no entry exists still has to report success.
    QVERIFY(platform::setStartupEntry(false, QString())); // already gone
}

void TestStartupEntry::execQuotesThePath()
{
    // Inside the quoted Exec value, each double quote and each $ gains a doubled backslash, each %
    // is doubled, and the space stays as it is.
    QVERIFY(platform::setStartupEntry(true, "/opt/my apps/Kavoli \"$HOME\" 100%/KavoliProxy"));
    QFile file(entryPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY2(
        file.readAll().contains("\nExec=\"/opt/my apps/Kavoli \\\\\"\\\\$HOME\\\\\" 100%%/KavoliProxy\"\n"),
        "Exec argument not quoted");
}

void TestStartupEntry::unwritableConfigFolder()
{
    // A plain file named config keeps the autostart folder from being made, so enabling must fail
    // and leave no entry behind.
    QFile blocker(m_dir->filePath("config"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QVERIFY(!platform::setStartupEntry(true, "/opt/kavoli/KavoliProxy"));
    QVERIFY(!platform::hasStartupEntry());
}

QTEST_GUILESS_MAIN(TestStartupEntry)
#include "tst_startup_entry.moc"
