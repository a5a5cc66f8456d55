/*
 * Exercises the store's data-file helpers against files in a fresh temporary folder: reading JSON
 * that may be scrambled, writing scrambled or raw files, MD5 checks, creating files and copying
 * them. init builds a new QTemporaryDir before each test function, and path resolves names inside
 * it, so no test sees another's files. Scrambled content is made with an Encryptor under the
 * default file key, so each test can compare the bytes on disk with what the helpers return. Most
 * cases are data-driven: a _data slot adds rows that the matching slot fetches and checks.
 */
#include "store/data_files.h"
#include "store/encryptor.h"
#include "test_files.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace store;

namespace {

// Sample document with a non-ASCII city name, so round trips also cover UTF-8 text; tests compare
// it both as raw bytes and as a parsed object.
const QByteArray kJson = "{\"lines\":[{\"ip\":\"1.2.3.4\",\"city\":\"Zürich\"}],\"total\":1}";

// Hex MD5 of bytes in memory, the form the tests expect from getMD5 and embed in checkMd5 source
// names.
QString md5Of(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// Inode number of a path, or 0 when stat fails; copyIfChanged uses it to show that an unchanged
// copy stays the same file instead of being replaced.
quint64 inodeOf(const QString &path)
{
    struct stat st
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

} // namespace

class TestDataFiles : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void readJsonfile_data();
    void readJsonfile();
    void readJsonfileMissingFile();
    void writeDataFileRoundTrip();
    void writeRawFileKeepsBytes();
    void failedWriteKeepsPreviousFile_data();
    void failedWriteKeepsPreviousFile();
    void writeIntoUnwritableFolderFails();
    void getMD5_data();
    void getMD5();
    void checkMd5_data();
    void checkMd5();
    void createfile_data();
    void createfile();
    void createfileFailsUnderRegularFile();
    void copyIfChanged();
    void copyIfChangedKeepsDestWhenSourceMissing();
    void copyFileContents();
    void portTablePlainOrScrambled();

private:
    // Resolves a name, which may include subfolders, inside the current test's temporary folder.
    QString path(const QString &name) const { return m_dir->filePath(name); }
    QScopedPointer<QTemporaryDir> m_dir;
};

// Runs before every test function; resetting the QScopedPointer deletes the previous folder and
// its files, so each test starts from an empty folder.
void TestDataFiles::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
}

// Each row pairs file content with the isEncry flag; expected is the JSON text whose object
// readJsonfile must return, and "{}" stands for the empty object every unreadable case yields.
void TestDataFiles::readJsonfile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("isEncry");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray scrambled = Encryptor("m3Kp8vR2tW5s").encrypt(kJson);
    QTest::newRow("scrambled") << scrambled << true << kJson;
    QTest::newRow("plain") << kJson << false << kJson;
    // Plain JSON read with isEncry set must not be accepted as a fallback.
    QTest::newRow("plain read as scrambled: no guessing") << kJson << true << QByteArray("{}");
    QTest::newRow("scrambled read as plain") << scrambled << false << QByteArray("{}");
    QTest::newRow("other key") << Encryptor("zqxwvcebrntmyulipokajshdgfmxnbvq").encrypt(kJson) << true
                               << QByteArray("{}");
    QTest::newRow("JSON array") << QByteArray("[1,2]") << false << QByteArray("{}");
    // Half of the scrambled text stands for a truncated file.
    QTest::newRow("cut short") << scrambled.left(scrambled.size() / 2) << true << QByteArray("{}");
    QTest::newRow("binary garbage") << QByteArray("\x00\xff\x10garbage", 10) << true << QByteArray("{}");
    QTest::newRow("empty file") << QByteArray() << true << QByteArray("{}");
}

void TestDataFiles::readJsonfile()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, isEncry);
    QFETCH(QByteArray, expected);
    QVERIFY(writeBytes(path("data.json"), content));
    // fromJson on "{}" gives an empty object, which is what every failing row expects.
    QCOMPARE(store::readJsonfile(path("data.json"), isEncry), QJsonDocument::fromJson(expected).object());
    // Reading never changes the file, however damaged it is.
    QCOMPARE(readBytes(path("data.json")), content);
}

void TestDataFiles::readJsonfileMissingFile()
{
    // ignoreMessage also makes the test fail if readJsonfile does not print this debug line.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^<File does not exist>:")));
    QVERIFY(store::readJsonfile(path("missing.json")).isEmpty());
}

void TestDataFiles::writeDataFileRoundTrip()
{
    // Two folder levels that do not exist yet, so writeDataFile must create them.
    const QString file = path("a/b/todayList.json");
    QVERIFY(writeDataFile(file, kJson));
    const QByteArray onDisk = readBytes(file);
    // The IP must not appear in clear on disk, while decrypting with the default key gives back
    // the exact input.
    QVERIFY(!onDisk.contains("1.2.3.4"));
    QCOMPARE(Encryptor("m3Kp8vR2tW5s").decrypt(onDisk), kJson);
    QCOMPARE(store::readJsonfile(file), QJsonDocument::fromJson(kJson).object());

    // With the third argument false the same file is overwritten with plain bytes.
    QVERIFY(writeDataFile(file, kJson, false));
    QCOMPARE(readBytes(file), kJson);
}

void TestDataFiles::writeRawFileKeepsBytes()
{
    // A PNG signature followed by two NUL bytes, so any text conversion or cut at NUL would change
    // the result.
    const QByteArray bytes("\x89PNG\r\n\x1a\n\0\0", 10);
    QVERIFY(writeRawFile(path("icons/flag.png"), bytes));
    QCOMPARE(readBytes(path("icons/flag.png")), bytes);
}

void TestDataFiles::failedWriteKeepsPreviousFile_data()
{
    // writer picks the function under test (0 writeDataFile, 1 writeRawFile, 2 copyFileContents);
    // room is the byte limit DiskFullGuard sets for the process.
    QTest::addColumn<int>("writer");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("room");
    // Large writes fail at once; small ones only when the buffered data reaches the disk.
    for (int size : { 300, 64 * 1024 }) {
        // With room 100, a 300-byte write is three times the limit and a 64 KiB one far beyond it.
        QTest::addRow("writeDataFile %d", size) << 0 << size << 100;
        QTest::addRow("writeRawFile %d", size) << 1 << size << 100;
        QTest::addRow("copyFileContents %d", size) << 2 << size << 100;
    }
}

void TestDataFiles::failedWriteKeepsPreviousFile()
{
    QFETCH(int, writer);
    QFETCH(int, size);
    QFETCH(int, room);
    const QString file = path("areaList.json");
    // The previous good file, written before the limit applies; its bytes are what must survive
    // the failed write.
    QVERIFY(writeDataFile(file, "{}"));
    const QByteArray good = readBytes(file);
    const QByteArray big(size, 'x');
    // Source for the copyFileContents rows, written in full before the limit is set.
    QVERIFY(writeBytes(path("big.json"), big));
    bool written = true;
    {
        // The guard lives only inside this block, so the limit is lifted before the checks below
        // read files.
        DiskFullGuard diskFull(room);
        if (writer == 0)
            written = writeDataFile(file, big);
        else if (writer == 1)
            written = writeRawFile(file, big);
        else
            written = store::copyFileContents(path("big.json"), file);
    }
    // Every writer must report failure instead of claiming success for a partial file.
    QVERIFY(!written);
    QCOMPARE(readBytes(file), good);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files).size(), 2); // no temporary file left behind
}

void TestDataFiles::writeIntoUnwritableFolderFails()
{
    // A path below a regular file can never be created, even by root.
    QVERIFY(writeBytes(path("plainfile"), "x"));
    // writeDataFile must both warn with this text and return false.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^writeDataFile: cannot write")));
    QVERIFY(!writeDataFile(path("plainfile/sub/data.json"), kJson));
}

void TestDataFiles::getMD5_data()
{
    QTest::addColumn<QByteArray>("content");
    // ifEncryption decides whether the digest is taken of the unscrambled content or of the bytes
    // as stored.
    QTest::addColumn<bool>("ifEncryption");
    QTest::addColumn<QString>("expected");
    const QByteArray scrambled = Encryptor("m3Kp8vR2tW5s").encrypt(kJson);
    QTest::newRow("scrambled, unscrambled first") << scrambled << true << md5Of(kJson);
    QTest::newRow("scrambled, as on disk") << scrambled << false << md5Of(scrambled);
    QTest::newRow("plain") << kJson << false << md5Of(kJson);
    // An empty file gives an empty string, not the digest of empty input.
    QTest::newRow("empty file") << QByteArray() << true << QString();
}

void TestDataFiles::getMD5()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, ifEncryption);
    QFETCH(QString, expected);
    QVERIFY(writeBytes(path("f.json"), content));
    QCOMPARE(store::getMD5(ifEncryption, path("f.json")), expected);
    // A missing file also gives an empty string, whatever the flag.
    QCOMPARE(store::getMD5(ifEncryption, path("missing.json")), QString());
}

void TestDataFiles::checkMd5_data()
{
    // The local file is written scrambled while the digest is of the plain JSON, so checkMd5 is
    // expected to compare against the unscrambled content.
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("localExists");
    QTest::addColumn<bool>("expected");
    const QString digest = md5Of(kJson);
    QTest::newRow("digest named in address")
        << "https://download.test/files/json/" + digest + ".json" << true << true;
    QTest::newRow("digest inside a longer name") << "area_" + digest + ".json" << true << true;
    QTest::newRow("other digest") << "https://d.test/files/" + md5Of("other") + ".json" << true << false;
    // The right digest is still rejected when the source has no dot.
    QTest::newRow("source without a dot") << "https://d/" + digest << true << false;
    QTest::newRow("local file missing") << digest + ".json" << false << false;
}

void TestDataFiles::checkMd5()
{
    QFETCH(QString, source);
    QFETCH(bool, localExists);
    QFETCH(bool, expected);
    // Rows without a local file leave areaList.json absent in the fresh folder.
    if (localExists)
        QVERIFY(writeDataFile(path("areaList.json"), kJson));
    QCOMPARE(store::checkMd5(source, path("areaList.json")), expected);
}

void TestDataFiles::createfile_data()
{
    QTest::addColumn<QByteArray>("existing"); // null: no file
    QTest::addColumn<bool>("replace");
    QTest::addColumn<QByteArray>("after");
    // A null existing means neither the file nor its folders exist, so createfile must make both
    // and leave an empty file.
    QTest::newRow("new file") << QByteArray() << false << QByteArray("");
    QTest::newRow("kept when not replaced") << QByteArray("[a]\nb=1\n") << false << QByteArray("[a]\nb=1\n");
    QTest::newRow("emptied when replaced") << QByteArray("[a]\nb=1\n") << true << QByteArray("");
    // An empty but non-null QByteArray writes a zero-byte file, unlike the null row above.
    QTest::newRow("empty file recreated") << QByteArray("") << false << QByteArray("");
}

void TestDataFiles::createfile()
{
    QFETCH(QByteArray, existing);
    QFETCH(bool, replace);
    QFETCH(QByteArray, after);
    const QString file = path("tmp/deep/config.ini");
    // isNull, not isEmpty, separates the "new file" row from the "empty file recreated" row.
    if (!existing.isNull()) {
        QVERIFY(QDir().mkpath(path("tmp/deep")));
        QVERIFY(writeBytes(file, existing));
    }
    QVERIFY(store::createfile(file, replace));
    QVERIFY(QFileInfo(file).isFile());
    QCOMPARE(readBytes(file), after);
}

void TestDataFiles::createfileFailsUnderRegularFile()
{
    QVERIFY(writeBytes(path("plainfile"), "x"));
    // The exact warning text is matched, and the test fails if it is not printed.
    QTest::ignoreMessage(QtWarningMsg, "<file operation>: Failed to create file directory");
    QVERIFY(!store::createfile(path("plainfile/tmp/config.ini"), true));
}

void TestDataFiles::copyIfChanged()
{
    // An executable script as source, so the copy is checked for the owner execute bit as well as
    // its content.
    const QString source = path("install/KavoliDivert");
    const QString dest = path("tmp/KavoliDivert");
    QVERIFY(QDir().mkpath(path("install")));
    QVERIFY(writeBytes(source, "#!/bin/sh\necho agent\n"));
    QVERIFY(QFile::setPermissions(source, QFile::permissions(source) | QFile::ExeOwner));

    QVERIFY(store::copyIfChanged(dest, source));
    QCOMPARE(readBytes(dest), readBytes(source));
    QVERIFY(QFile::permissions(dest) & QFile::ExeOwner);
    QCOMPARE(store::fileMd5Hex(dest), store::fileMd5Hex(source));

    // Same content: the copy is not rewritten.
    const quint64 inode = inodeOf(dest);
    QVERIFY(store::copyIfChanged(dest, source));
    // The same inode shows the file was neither replaced nor recreated.
    QCOMPARE(inodeOf(dest), inode);

    // Changed source content must be copied again on the next call.
    QVERIFY(writeBytes(source, "new agent"));
    QVERIFY(store::copyIfChanged(dest, source));
    QCOMPARE(readBytes(dest), QByteArray("new agent"));
}

void TestDataFiles::copyIfChangedKeepsDestWhenSourceMissing()
{
    QVERIFY(writeBytes(path("dest"), "user copy"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^copy .*/missing failed")));
    QVERIFY(!store::copyIfChanged(path("dest"), path("missing")));
    QCOMPARE(readBytes(path("dest")), QByteArray("user copy"));
    // fileMd5Hex gives an empty string for a missing file.
    QCOMPARE(store::fileMd5Hex(path("missing")), QString());
}

void TestDataFiles::copyFileContents()
{
    QVERIFY(writeBytes(path("areaList.json"), "user copy"));
    // Missing source, and a source that is a folder: the user's copy stays whole.
    QVERIFY(!store::copyFileContents(path("config/areaList.json"), path("areaList.json")));
    QVERIFY(QDir().mkpath(path("folder")));
    QVERIFY(!store::copyFileContents(path("folder"), path("areaList.json")));
    QCOMPARE(readBytes(path("areaList.json")), QByteArray("user copy"));

    QVERIFY(writeBytes(path("ref.json"), kJson));
    QVERIFY(store::copyFileContents(path("ref.json"), path("areaList.json")));
    QCOMPARE(readBytes(path("areaList.json")), kJson);
}

void TestDataFiles::portTablePlainOrScrambled()
{
    // The section name passed as the marker appears in the plain text; the test expects the same
    // INI back whether the file is stored plain or scrambled.
    const QByteArray ini = "[lineInfo]\n10001=1.2.3.4\n";
    QVERIFY(writeBytes(path("port_today.ini"), ini));
    bool ok = false;
    QCOMPARE(readPlainOrScrambled(path("port_today.ini"), "lineInfo", &ok), ini);
    QVERIFY(ok);
    QVERIFY(writeDataFile(path("port_today.ini"), ini));
    // The scrambled form must hide the marker, so the next read really has to unscramble.
    QVERIFY(!readBytes(path("port_today.ini")).contains("lineInfo"));
    QCOMPARE(readPlainOrScrambled(path("port_today.ini"), "lineInfo", &ok), ini);
    // A missing file gives empty bytes and sets ok to false.
    QCOMPARE(readPlainOrScrambled(path("missing.ini"), "lineInfo", &ok), QByteArray());
    QVERIFY(!ok);
}

// Generates main without a GUI application object.
QTEST_GUILESS_MAIN(TestDataFiles)
#include "tst_data_files.moc"
