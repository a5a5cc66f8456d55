/*
 * Runs the datafile command-line tool as a child process and checks its exit codes, standard
 * output and error text. runTool finds the binary through an environment variable naming the build
 * folder, drops the file-key variable from the child's environment, and feeds input either as
 * bytes or from a file. Tests cover encrypt and decrypt round trips, decrypting a fixed scrambled
 * text, show on plain and scrambled files, refusal of unreadable or oversized input, and the usage
 * message.
 */
#include "store/encryptor.h"
#include "test_files.h"

#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Outcome of one run: exitCode stays -1 when the process never starts and becomes -2 when it does
// not exit normally.
struct Run
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// inputFile, when given, is the tool's standard input instead of input.
Run runTool(const QStringList &args, const QByteArray &input = QByteArray(), const QString &inputFile = {})
{
    QProcess process;
    if (!inputFile.isEmpty())
        process.setStandardInputFile(inputFile);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The deployment tests show this variable replaces the file key; removing it keeps the tool on
    // the default key the rows expect.
    env.remove("KAVOLI_FILE_KEY");
    process.setProcessEnvironment(env);
    process.start(qEnvironmentVariable("KAVOLI_BUILD_DIR") + "/bin/kavoli-datafile", args);
    Run run;
    // A start failure returns exitCode -1, which every test's exit-code check then rejects.
    if (!process.waitForStarted(10000))
        return run;
    // With an input file the child reads it directly; otherwise the bytes are written and the
    // channel closed so the tool sees end of input.
    if (inputFile.isEmpty()) {
        process.write(input);
        process.closeWriteChannel();
    }
    process.waitForFinished(30000);
    // A crash or kill maps to -2 so it can never pass for a success code of 0.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

const QByteArray kAgentToken = "zqxwvcebrntmyulipokajshdgfmxnbvq";

} // namespace

class TestDatafileTool : public QObject
{
    Q_OBJECT

private slots:
    void pipeRoundTrip_data();
    void pipeRoundTrip();
    void decryptKnownText();
    void decryptRefusesUnreadableInput_data();
    void decryptRefusesUnreadableInput();
    void show_data();
    void show();
    void showRefusesUnreadableFiles_data();
    void showRefusesUnreadableFiles();
    void oversizedInputIsRefused_data();
    void oversizedInputIsRefused();
    void usage();
};

void TestDatafileTool::pipeRoundTrip_data()
{
    // An empty keyArgs means the default key; otherwise the row passes --key with the agent token.
    QTest::addColumn<QStringList>("keyArgs");
    QTest::addColumn<QByteArray>("plain");
    QTest::newRow("default key") << QStringList() << QByteArray("{\"ip\":\"1.2.3.4\"}");
    // NUL, 0x01 and 0xff bytes check that the tool passes binary data through unchanged.
    QTest::newRow("agent token, binary")
        << QStringList { "--key", QString::fromLatin1(kAgentToken) } << QByteArray("\0\x01\xff\n end", 8);
    // Empty input must also round trip.
    QTest::newRow("empty") << QStringList() << QByteArray();
}

void TestDatafileTool::pipeRoundTrip()
{
    QFETCH(QStringList, keyArgs);
    QFETCH(QByteArray, plain);
    const Run encrypted = runTool(QStringList { "encrypt" } + keyArgs, plain);
    QCOMPARE(encrypted.exitCode, 0);
    // The scrambled output is checked with an in-process Encryptor using the same key,
    // independently of the tool's own decrypt.
    QCOMPARE(Encryptor(keyArgs.isEmpty() ? QByteArray("m3Kp8vR2tW5s") : kAgentToken).decrypt(encrypted.out),
        plain);
    // A trailing newline is appended, so decrypt must tolerate it.
    const Run decrypted = runTool(QStringList { "decrypt" } + keyArgs, encrypted.out + "\n");
    QCOMPARE(decrypted.exitCode, 0);
    QCOMPARE(decrypted.out, plain);
}

void TestDatafileTool::decryptKnownText()
{
    // A fixed scrambled text checks decryption against stored data, not only against this build's
    // own encrypt; the expected output holds non-ASCII characters.
    const Run run = runTool({ "decrypt" },
        "XEhyVVQFM01bWHZMP2V+An4OM1xbMV1xVAsnBQFUSRZ1X2oIVAQ0XXV2ek0HBWVYfgkOWWtVKHRDdC5ROTVGAQxB"
        "XQgCRxxHcFsABWBNCRNRchBTFFR0A1U8SXJTWTRyUVAzcEIL");
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(QString::fromUtf8(run.out),
        QStringLiteral("{\"username\":\"demo@kavoli.test\",\"note\":\"Grüße, 日本\"}"));
}

void TestDatafileTool::decryptRefusesUnreadableInput_data()
{
    // Each row must exit 1 with nothing on standard output and the same error text.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("input");
    QTest::newRow("wrong key") << QStringList { "decrypt", "--key", QString::fromLatin1(kAgentToken) }
                               << Encryptor("m3Kp8vR2tW5s").encrypt("{\"a\":\"some text\"}");
    QTest::newRow("plain JSON") << QStringList { "decrypt" } << QByteArray("{\"a\":1}");
    QTest::newRow("too short") << QStringList { "decrypt" } << QByteArray("QUJD");
    QTest::newRow("nothing") << QStringList { "decrypt" } << QByteArray();
}

void TestDatafileTool::decryptRefusesUnreadableInput()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, input);
    const Run run = runTool(args, input);
    QCOMPARE(run.exitCode, 1);
    // Empty output means no partial or wrongly decrypted bytes are written.
    QVERIFY(run.out.isEmpty());
    QVERIFY2(run.err.contains("not a scrambled text readable with this key"), run.err.constData());
}

void TestDatafileTool::show_data()
{
    QTest::addColumn<QByteArray>("content");
    // show must accept the same JSON both scrambled and plain.
    const QByteArray json = "{\"lines\":[{\"ip\":\"1.2.3.4\"}],\"total\":1}";
    QTest::newRow("scrambled") << Encryptor("m3Kp8vR2tW5s").encrypt(json);
    QTest::newRow("plain") << json;
}

void TestDatafileTool::show()
{
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    QVERIFY(writeBytes(dir.filePath("todayList.json"), content));
    const Run run = runTool({ "show", dir.filePath("todayList.json") });
    QCOMPARE(run.exitCode, 0);
    // Four spaces after a newline show the JSON is printed indented rather than passed through
    // compact.
    QVERIFY(run.out.contains("\n    \"total\": 1"));
    QCOMPARE(QJsonDocument::fromJson(run.out).object().value("total").toInt(), 1);
}

void TestDatafileTool::showRefusesUnreadableFiles_data()
{
    QTest::addColumn<QByteArray>("content"); // null: no file
    QTest::addColumn<QByteArray>("message");
    // Each failure has its own message: a missing file is unreadable, while garbage and the other
    // key both read as neither JSON nor scrambled.
    QTest::newRow("missing") << QByteArray() << QByteArray("cannot read");
    QTest::newRow("garbage") << QByteArray("hello world") << QByteArray("neither JSON nor scrambled");
    QTest::newRow("other key") << Encryptor(kAgentToken).encrypt("{\"a\":1}")
                               << QByteArray("neither JSON nor scrambled");
    // Unscrambling with the default key works here, but the result is not JSON, which gets a
    // separate message.
    QTest::newRow("scrambled non-JSON") << Encryptor("m3Kp8vR2tW5s").encrypt("plain words")
                                        << QByteArray("unscrambles to text that is not JSON");
}

void TestDatafileTool::showRefusesUnreadableFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, message);
    QTemporaryDir dir;
    if (!content.isNull())
        QVERIFY(writeBytes(dir.filePath("f.json"), content));
    const Run run = runTool({ "show", dir.filePath("f.json") });
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(message), run.err.constData());
}

// More than the scrambled format takes (1 GiB), from a file that never ends or a sparse one just too large.
void TestDatafileTool::oversizedInputIsRefused_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("stdinFile"); // "sparse": a sparse file one byte over 1 GiB
    QTest::newRow("encrypt") << QStringList { "encrypt" } << "sparse";
    QTest::newRow("decrypt") << QStringList { "decrypt" } << "sparse";
    // /dev/zero never ends, so show must stop at the limit instead of waiting for end of file.
    QTest::newRow("show endless file") << QStringList { "show", "/dev/zero" } << QString();
}

void TestDatafileTool::oversizedInputIsRefused()
{
    QFETCH(QStringList, args);
    QFETCH(QString, stdinFile);
    QTemporaryDir dir;
    const QString sparse = dir.filePath("big.json");
    QFile big(sparse);
    // resize makes a sparse file of 2^30 + 1 = 1073741825 bytes, one past the limit, without
    // writing its data.
    QVERIFY(big.open(QIODevice::WriteOnly) && big.resize((qint64(1) << 30) + 1));
    big.close();
    // The show row has no input file and no bytes, so its standard input is empty and closed at
    // once.
    const Run run = runTool(args, {}, stdinFile == "sparse" ? sparse : stdinFile);
    QCOMPARE(run.exitCode, 1);
    QVERIFY(run.out.isEmpty());
    QVERIFY2(run.err.contains("larger than 1 GiB"), run.err.constData());
}

void TestDatafileTool::usage()
{
    // --help exits 0 and lists the commands; an unknown command exits 2 with the usage text on
    // standard error.
    const Run help = runTool({ "--help" });
    QCOMPARE(help.exitCode, 0);
    QVERIFY(help.out.contains("decrypt") && help.out.contains("encrypt") && help.out.contains("show FILE"));
    const Run wrong = runTool({ "scramble" });
    QCOMPARE(wrong.exitCode, 2);
    QVERIFY(wrong.err.contains("Usage:"));
}

QTEST_GUILESS_MAIN(TestDatafileTool)
#include "tst_datafile_tool.moc"
