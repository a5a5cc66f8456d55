/*
 * Checks the browser profile helpers: finding release profile folders, appending a WebRTC-off
 * preference to prefs.js, writing the main window size into xulstore.json, and turning a
 * resolution choice into width and height strings. Each file test builds profile folders under a
 * temporary directory, calls a browser_profiles function, then reads the files back and compares
 * bytes, JSON or permissions. The file tests also cover the refusals: a missing file, a symbolic
 * link in place of a file, and a write that fails while the disk guard is active, where the old
 * content must survive and no scratch file may be left.
 */
#include "../store/test_files.h"
#include "model/browser_profiles.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

// The Firefox profile files the client writes, and the window sizes it offers.
class TestBrowserProfiles : public QObject
{
    Q_OBJECT

private slots:
    void onlyReleaseProfileFolders();
    void webRtcLineAppendedEachTime();
    void webRtcLineStartsOnItsOwnLine();
    void missingOrLinkedFilesAreLeftAlone();
    void failedWriteKeepsTheOldFile();
    void windowSizeKeepsOtherEntries();
    void windowSizeOfDamagedFile();
    void resolutionChoices_data();
    void resolutionChoices();
    void resolutionList();

private:
    // Creates a profile folder named name under m_root, holding prefs.js with the given bytes and
    // an empty JSON object in xulstore.json, and returns the folder path; each test passes its own
    // name so its files stay apart in the shared root.
    QString profile(const QString &name, const QByteArray &prefs = "// prefs\n");
    // Lives as long as the test object, so profiles from earlier test functions stay in it;
    // onlyReleaseProfileFolders uses its own QTemporaryDir so those folders can't show up in its
    // result.
    QTemporaryDir m_root;
};

QString TestBrowserProfiles::profile(const QString &name, const QByteArray &prefs)
{
    const QString path = m_root.filePath(name);
    QDir().mkpath(path);
    writeBytes(path + "/prefs.js", prefs);
    writeBytes(path + "/xulstore.json", "{}");
    return path;
}

void TestBrowserProfiles::onlyReleaseProfileFolders()
{
    QTemporaryDir root;
    // A folder name containing release is enough, even when it isn't a suffix; efgh.default lacks
    // it, file.release is a file and link.release is a symbolic link, so those three are left out
    // while the link's target folder is found.
    QDir().mkpath(root.filePath("abcd.default-release"));
    QDir().mkpath(root.filePath("efgh.default"));
    QDir().mkpath(root.filePath("elsewhere.release-target"));
    writeBytes(root.filePath("file.release"), "x");
    QVERIFY(QFile::link(root.filePath("elsewhere.release-target"), root.filePath("link.release")));
    QStringList found = browser_profiles::releaseProfiles(root.path());
    // Sorted because the test only cares which folders come back, not the order releaseProfiles
    // lists them in.
    found.sort();
    QCOMPARE(found,
        (QStringList { root.filePath("abcd.default-release"), root.filePath("elsewhere.release-target") }));
    // A root folder that doesn't exist gives an empty list.
    QCOMPARE(browser_profiles::releaseProfiles(root.filePath("missing")), QStringList());
}

void TestBrowserProfiles::webRtcLineAppendedEachTime()
{
    const QString p = profile("twice.default-release");
    QVERIFY(browser_profiles::appendWebRtcOff(p));
    // Each call appends another copy, so two calls leave the line twice; the expected bytes end
    // with the line itself, with no trailing newline.
    QVERIFY(browser_profiles::appendWebRtcOff(p));
    const QByteArray line = browser_profiles::webRtcOffPreference();
    QCOMPARE(line, QByteArray("user_pref(\"media.peerconnection.enabled\", false);"));
    QCOMPARE(readBytes(p + "/prefs.js"), "// prefs\n" + line + "\n" + line);
    // The rewritten prefs.js must grant neither read nor write to other users.
    QCOMPARE(
        QFile(p + "/prefs.js").permissions() & (QFile::ReadOther | QFile::WriteOther), QFile::Permissions());
}

void TestBrowserProfiles::webRtcLineStartsOnItsOwnLine()
{
    // Without its own line the preference would be part of the comment and ignored.
    const QString p = profile("comment.default-release", "user_pref(\"a\", 1);\n// last comment");
    QVERIFY(browser_profiles::appendWebRtcOff(p));
    // Three lines result: the user_pref, the untouched comment, and the added preference last, so
    // a newline was inserted after a comment that had none.
    const QList<QByteArray> lines = readBytes(p + "/prefs.js").split('\n');
    QCOMPARE(lines.last(), browser_profiles::webRtcOffPreference());
    QCOMPARE(lines.at(1), QByteArray("// last comment"));
}

void TestBrowserProfiles::missingOrLinkedFilesAreLeftAlone()
{
    const QString empty = m_root.filePath("empty.default-release");
    QDir().mkpath(empty);
    // With neither file present both calls return false and create nothing.
    QVERIFY(!browser_profiles::appendWebRtcOff(empty));
    QVERIFY(!browser_profiles::writeWindowSize(empty, "800", "600"));
    QVERIFY(!QFile::exists(empty + "/prefs.js"));
    QVERIFY(!QFile::exists(empty + "/xulstore.json"));

    const QString linked = m_root.filePath("linked.default-release");
    QDir().mkpath(linked);
    writeBytes(m_root.filePath("outside.js"), "outside");
    // Both profile files are links to one file outside the profile; both calls must refuse them,
    // leaving outside.js unchanged and prefs.js still a link rather than a regular file.
    QVERIFY(QFile::link(m_root.filePath("outside.js"), linked + "/prefs.js"));
    QVERIFY(QFile::link(m_root.filePath("outside.js"), linked + "/xulstore.json"));
    QVERIFY(!browser_profiles::appendWebRtcOff(linked));
    QVERIFY(!browser_profiles::writeWindowSize(linked, "800", "600"));
    QCOMPARE(readBytes(m_root.filePath("outside.js")), QByteArray("outside"));
    QVERIFY(QFileInfo(linked + "/prefs.js").isSymLink());
}

void TestBrowserProfiles::failedWriteKeepsTheOldFile()
{
    const QByteArray prefs(4096, 'p');
    const QString p = profile("full.default-release", prefs);
    // Both files are made over 4096 bytes, so a half-finished rewrite would show up when they are
    // compared afterwards.
    const QByteArray xul = R"({"other":{"x":{"y":")" + QByteArray(4096, 'z') + R"("}}})";
    writeBytes(p + "/xulstore.json", xul);
    {
        // While the guard is in scope, both calls must report false.
        DiskFullGuard full(1024);
        QVERIFY(!browser_profiles::appendWebRtcOff(p));
        QVERIFY(!browser_profiles::writeWindowSize(p, "800", "600"));
    }
    // Once the guard is gone, both files must hold exactly their earlier bytes.
    QCOMPARE(readBytes(p + "/prefs.js"), prefs);
    QCOMPARE(readBytes(p + "/xulstore.json"), xul);
    QCOMPARE(QDir(p).entryList(QDir::Files).size(), 2); // no scratch copy left behind
}

void TestBrowserProfiles::windowSizeKeepsOtherEntries()
{
    const QString p = profile("size.default-release");
    // The store holds a maximized main window with an extra key, a sibling element and a second
    // document; only the main window's size fields may change.
    writeBytes(p + "/xulstore.json",
        R"({"chrome://browser/content/browser.xhtml":{"main-window":{"width":"1","sizemode":"maximized",)"
        R"("other":"kept"},"sidebar-box":{"width":"200"}},"about:preferences":{"x":{"y":"z"}}})");
    QVERIFY(browser_profiles::writeWindowSize(p, "1280", "720"));
    const QJsonObject store = QJsonDocument::fromJson(readBytes(p + "/xulstore.json")).object();
    const QJsonObject doc = store.value("chrome://browser/content/browser.xhtml").toObject();
    // Width and height take the given strings, screenX and screenY become 4, sizemode is emptied
    // in place of maximized, and the unrelated other key is kept.
    QCOMPARE(doc.value("main-window").toObject(),
        QJsonObject({ { "width", "1280" }, { "height", "720" }, { "screenX", "4" }, { "screenY", "4" },
            { "sizemode", "" }, { "other", "kept" } }));
    QCOMPARE(doc.value("sidebar-box").toObject().value("width").toString(), QString("200"));
    QCOMPARE(store.value("about:preferences").toObject().value("x").toObject().value("y").toString(),
        QString("z"));
}

void TestBrowserProfiles::windowSizeOfDamagedFile()
{
    // Input that isn't JSON is replaced by a store holding only the main-window entry; the
    // expected bytes are compact JSON with keys in alphabetical order.
    QCOMPARE(browser_profiles::withWindowSize("not json", "800", "600"),
        QByteArray(R"({"chrome://browser/content/browser.xhtml":{"main-window":)"
                   R"({"height":"600","screenX":"4","screenY":"4","sizemode":"","width":"800"}}})"));
}

void TestBrowserProfiles::resolutionChoices_data()
{
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("height");
    // A choice of the form W x H sets both strings; Default leaves the caller's 333 and 444, and
    // an empty choice gives 1024 and 768.
    QTest::newRow("size") << "1280 x 720"
                          << "1280"
                          << "720";
    QTest::newRow("large") << "5120 x 2880"
                           << "5120"
                           << "2880";
    QTest::newRow("default keeps") << "Default"
                                   << "333"
                                   << "444";
    QTest::newRow("empty") << ""
                           << "1024"
                           << "768";
}

void TestBrowserProfiles::resolutionChoices()
{
    QFETCH(QString, choice);
    QFETCH(QString, width);
    QFETCH(QString, height);
    // Start values differ from every row's result except Default's, so that row shows the values
    // were left as they were.
    QString w = "333";
    QString h = "444";
    browser_profiles::applyResolution(choice, &w, &h);
    QCOMPARE(w, width);
    QCOMPARE(h, height);
}

void TestBrowserProfiles::resolutionList()
{
    const QStringList list = browser_profiles::resolutionList();
    // Fifteen entries: Default first, 1024 x 768 at index 3 and 5120 x 2880 last.
    QCOMPARE(list.size(), 15);
    QCOMPARE(list.first(), QString("Default"));
    QCOMPARE(list.at(3), QString("1024 x 768"));
    QCOMPARE(list.last(), QString("5120 x 2880"));
}

QTEST_GUILESS_MAIN(TestBrowserProfiles)
#include "tst_browser_profiles.moc"
