/*
 * Tests platform helpers and the browser table. clearFolderFiles deletes files and links under a
 * cache folder, keeps its folders, and touches nothing a link points to. Processes are made by
 * copying the system sleep program under names used only by this test, so name matching can only
 * hit the test's own processes. endProcessesNamed reports how many it ended, and forces those that
 * ignore the request within its timeout. The table rows and the mapping of Windows zone ids to
 * IANA names are checked as data.
 */
#include "platform/browser_system.h"
#include "platform/browser_table.h"
#include "platform/platform.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// Ending browsers by name, clearing their cache folders, and naming the zone of a Windows zone identifier.
class TestBrowserSystem : public QObject
{
    Q_OBJECT

private slots:
    void clearingKeepsFoldersAndStaysInside();
    void clearingMissingFolderDoesNothing();
    void endsOnlyProcessesWithTheName();
    void forcesProcessesThatIgnoreTheRequest();
    void browserTableHasEveryBrowser();
    void zoneOfWindowsId_data();
    void zoneOfWindowsId();

private:
    // A copy of a system program under a name of the test's own, so only the test's processes match.
    QString programCopy(const QString &system, const QString &name);
    // Lives as long as the test object, so each copy is made once and reused by later tests.
    QTemporaryDir m_programs;
};

namespace {
// Parent folders are made first; a failed open fails the running test and returns from this
// helper.
void writeFile(const QString &path, const QByteArray &bytes = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The state is checked first, since waitForFinished gives false for a process that has already
// ended.
bool waitEnded(QProcess &process, int ms)
{
    return process.state() == QProcess::NotRunning || process.waitForFinished(ms);
}
} // namespace

QString TestBrowserSystem::programCopy(const QString &system, const QString &name)
{
    const QString path = m_programs.filePath(name);
    // Copies only when missing, so repeated calls reuse one file.
    if (!QFile::exists(path))
        QFile::copy(QStandardPaths::findExecutable(system), path);
    return path;
}

void TestBrowserSystem::clearingKeepsFoldersAndStaysInside()
{
    QTemporaryDir dir;
    const QString cache = dir.filePath("cache");
    writeFile(cache + "/entries/a");
    writeFile(cache + "/entries/deep/b");
    writeFile(cache + "/.hidden");
    writeFile(dir.filePath("outside/keep.txt"));
    writeFile(dir.filePath("outside/sub/keep2.txt"));
    // A link to a folder outside, a link to a file outside, and a link to nothing: each must go as
    // a link while its target stays.
    QVERIFY(QFile::link(dir.filePath("outside"), cache + "/linked-folder"));
    QVERIFY(QFile::link(dir.filePath("outside/keep.txt"), cache + "/entries/linked-file"));
    QVERIFY(QFile::link(dir.filePath("nowhere"), cache + "/dangling"));

    platform::clearFolderFiles(cache);

    // Folders stay, even the deep one that is now empty.
    QVERIFY(QDir(cache + "/entries/deep").exists());
    // Hidden is included, so .hidden would still be seen if it had not been removed.
    QCOMPARE(QDir(cache).entryList(QDir::Files | QDir::System | QDir::Hidden), QStringList());
    QCOMPARE(QDir(cache + "/entries").entryList(QDir::Files | QDir::System | QDir::Hidden), QStringList());
    QCOMPARE(QDir(cache + "/entries/deep").entryList(QDir::Files | QDir::Hidden), QStringList());
    // The folder link is gone, yet the files it led to are checked as still present just below.
    QVERIFY(!QFileInfo(cache + "/linked-folder").isSymLink());
    QVERIFY(QFile::exists(dir.filePath("outside/keep.txt")));
    QVERIFY(QFile::exists(dir.filePath("outside/sub/keep2.txt")));
}

void TestBrowserSystem::clearingMissingFolderDoesNothing()
{
    QTemporaryDir dir;
    writeFile(dir.filePath("target/file"));
    // A folder that does not exist reports 0 and fails nothing.
    QCOMPARE(platform::clearFolderFiles(dir.filePath("missing")), 0);
    // A cache folder that is itself a link is not cleared: its files live elsewhere.
    QVERIFY(QFile::link(dir.filePath("target"), dir.filePath("cache")));
    QCOMPARE(platform::clearFolderFiles(dir.filePath("cache")), 0);
    QVERIFY(QFile::exists(dir.filePath("target/file")));
}

void TestBrowserSystem::endsOnlyProcessesWithTheName()
{
    QProcess browser;
    QProcess other;
    // Both processes are the same program and differ only in name.
    browser.start(programCopy("sleep", "kavoli-test-browser"), { "60" });
    other.start(programCopy("sleep", "kavoli-test-other"), { "60" });
    QVERIFY(browser.waitForStarted());
    QVERIFY(other.waitForStarted());

    // Only the process with the exact name is counted and ended.
    QCOMPARE(platform::endProcessesNamed({ "kavoli-test-browser" }, 5000), 1);
    QVERIFY(waitEnded(browser, 5000));
    QCOMPARE(browser.exitStatus(), QProcess::CrashExit); // ended by a signal
    QCOMPARE(other.state(), QProcess::Running);
    // A second call finds nothing left and returns 0.
    QCOMPARE(platform::endProcessesNamed({ "kavoli-test-browser" }, 5000), 0);
    other.kill();
    other.waitForFinished();
}

void TestBrowserSystem::forcesProcessesThatIgnoreTheRequest()
{
    // An ignored signal stays ignored across exec; one process that never forks, so the count is exact.
    QProcess stubborn;
    // $0 is the program copy; exec replaces bash in the same process, so the pid stays the same
    // and the name becomes the copy's, while "ready" signals that the trap is set first.
    stubborn.start(QStringLiteral("bash"),
        { "-c", "trap '' TERM; echo ready; exec \"$0\" 60", programCopy("sleep", "kavoli-test-stubborn") });
    QVERIFY(stubborn.waitForReadyRead(5000));
    // Polled, because until exec runs the process still has the shell's name.
    QTRY_COMPARE(platform::processIdsByName("kavoli-test-stubborn"), QList<qint64> { stubborn.processId() });
    // With TERM ignored, only a forced end within the 300 ms wait can give the count of 1.
    QCOMPARE(platform::endProcessesNamed({ "kavoli-test-stubborn" }, 300), 1);
    QVERIFY(waitEnded(stubborn, 5000));
}

void TestBrowserSystem::browserTableHasEveryBrowser()
{
    using browser_table::Browser;
    // Every browser must have a row that names itself.
    for (Browser b : { Browser::Chrome, Browser::InternetExplorer, Browser::Edge, Browser::Firefox }) {
        const browser_table::BrowserRow &row = browser_table::row(b);
        QCOMPARE(row.browser, b);
        QVERIFY(row.programListName.endsWith(".exe"));
        // The Windows executable list is exactly the one program-list name.
        QCOMPARE(row.windowsPaths.executables, QStringList { row.programListName });
        // Every folder of the running system stays below the home folder.
        const browser_table::BrowserPaths &host = browser_table::hostPaths(row);
        // The profile cache root is checked along with the cache folders.
        for (const QString &folder : host.cacheFolders + QStringList { host.profileCacheRoot })
            QVERIFY2(!folder.startsWith('/') && !folder.contains(".."), qPrintable(folder));
    }
    // The Edge Windows path holds a non-ASCII character, which must survive in the table.
    QVERIFY(browser_table::row(Browser::Edge).windowsPaths.cacheFolders.first().contains(QChar(0xFF01)));
    QVERIFY(
        browser_table::hostPaths(browser_table::row(Browser::Firefox)).executables.contains("firefox-esr"));
}

// Traced cases: the country picks a city among the zones of one Windows id; a country without that
// zone or an unknown code gives the id's default; an IANA name passes through unchanged; an
// unknown or empty id gives "".
void TestBrowserSystem::zoneOfWindowsId_data()
{
    QTest::addColumn<QString>("windowsId");
    QTest::addColumn<QString>("country");
    QTest::addColumn<QString>("iana");
    QTest::newRow("country default") << "Pacific Standard Time"
                                     << "US"
                                     << "America/Los_Angeles";
    QTest::newRow("country picks its city") << "W. Europe Standard Time"
                                            << "IT"
                                            << "Europe/Rome";
    QTest::newRow("no country") << "W. Europe Standard Time"
                                << ""
                                << "Europe/Berlin";
    // A lower-case country code still selects its city.
    QTest::newRow("lower-case country") << "W. Europe Standard Time"
                                        << "ch"
                                        << "Europe/Zurich";
    QTest::newRow("country without the zone") << "China Standard Time"
                                              << "US"
                                              << "Asia/Shanghai";
    QTest::newRow("unknown country code") << "Tokyo Standard Time"
                                          << "ZZ"
                                          << "Asia/Tokyo";
    QTest::newRow("already IANA") << "America/Sao_Paulo"
                                  << "BR"
                                  << "America/Sao_Paulo";
    QTest::newRow("unknown") << "Nowhere Standard Time"
                             << "US"
                             << "";
    QTest::newRow("empty") << ""
                           << "US"
                           << "";
}

void TestBrowserSystem::zoneOfWindowsId()
{
    QFETCH(QString, windowsId);
    QFETCH(QString, country);
    QFETCH(QString, iana);
    // The country is only a hint; the Windows id alone decides whether there is any result.
    QCOMPARE(platform::ianaZoneForWindowsId(windowsId, country), iana);
}

QTEST_GUILESS_MAIN(TestBrowserSystem)
#include "tst_browser_system.moc"
