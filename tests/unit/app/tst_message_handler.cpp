/*
 * Tests the application's log message handler by running this same binary as a child process.
 * main() sends the --log and --log-threads modes to childMain, which installs the handler and
 * logs. The test slots then compare the child's stdout and the log files it wrote against expected
 * bytes. runChild switches the file sinks on only when it is given a folder.
 */
#include "app/message_handler.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

class TestMessageHandler : public QObject
{
    Q_OBJECT
private slots:
    void consoleLine_data();
    void consoleLine();
    void linesStayWholeAcrossThreads();
    void detailedLine();
    void fileSinksOffByDefault();
    void fileSinksWhenSwitchedOn();

private:
    static QByteArray runChild(const QStringList &args, const QString &logFolder = QString());
};

QByteArray TestMessageHandler::runChild(const QStringList &args, const QString &logFolder)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // KAVOLI_LOG_FILES is set only together with a folder, while KAVOLI_TEST_LOG_FOLDER is always
    // passed, empty when there is no folder.
    if (!logFolder.isEmpty())
        env.insert("KAVOLI_LOG_FILES", "1");
    env.insert("KAVOLI_TEST_LOG_FOLDER", logFolder);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), args);
    // On a timeout or a non-zero exit this returns the text "child failed", which then fails the
    // caller's byte comparison.
    if (!child.waitForFinished(20000) || child.exitCode() != 0)
        return "child failed";
    return child.readAllStandardOutput();
}

void TestMessageHandler::consoleLine_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("debug") << "debug"
                           << "<--dealUpdateInfo-->" << QByteArray("<--dealUpdateInfo-->\r\n\n");
    QTest::newRow("warning") << "warning"
                             << "copy x failed" << QByteArray("copy x failed\r\n\n");
    QTest::newRow("empty") << "info"
                           << "" << QByteArray("\r\n\n");
    // Non-ASCII text must reach stdout as its unchanged UTF-8 bytes.
    QTest::newRow("non-ASCII") << "debug" << QString::fromUtf8("<参数启动>检测启动参数：--td")
                               << QString::fromUtf8("<参数启动>检测启动参数：--td\r\n\n").toUtf8();
}

// The handler prints "text\r\n" with printf("%s\n"): exactly these bytes reach standard output.
void TestMessageHandler::consoleLine()
{
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QFETCH(QByteArray, expected);
    QCOMPARE(runChild({ "--log", kind, text }), expected);
}

void TestMessageHandler::linesStayWholeAcrossThreads()
{
    // Four threads each log 250 lines of 200 x characters. A line torn or merged by another thread
    // fails the pattern, and the final count checks that none went missing.
    const QByteArray out = runChild({ "--log-threads" });
    const QList<QByteArray> lines = out.split('\n');
    int count = 0;
    for (const QByteArray &line : lines) {
        // Each line ends "\r\n\n", so splitting on \n leaves an empty piece after every line, and
        // those pieces are skipped here.
        if (line.isEmpty())
            continue;
        QVERIFY2(QRegularExpression("^thread [0-3] message [0-9]+ [x]{200}\r$")
                     .match(QString::fromLatin1(line))
                     .hasMatch(),
            line.constData());
        ++count;
    }
    QCOMPARE(count, 4 * 250);
}

void TestMessageHandler::detailedLine()
{
    const QMessageLogContext context("controller_core.cpp", 42, "void Controller::stopProxy()", "default");
    // The fixed time shows the zero padding: hour 7 and minute 5 must print as 07 and 05.
    const QDateTime when(QDate(2024, 3, 9), QTime(7, 5, 1));
    QCOMPARE(detailedLogLine(context, "[Off timer3]", when),
        QStringLiteral("[2024-03-09 07:05:01][File:controller_core.cpp][Line:42]"
                       "[Function:void Controller::stopProxy()]\r\n[msg]:[[Off timer3]]\r\n"));
}

void TestMessageHandler::fileSinksOffByDefault()
{
    QTemporaryDir folder;
    // The folder reaches the child through the inherited environment but KAVOLI_LOG_FILES does
    // not, so no log file may appear.
    qputenv("KAVOLI_TEST_LOG_FOLDER", QFile::encodeName(folder.path()));
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), { "--log", "debug", "[Error] something" });
    QVERIFY(child.waitForFinished(20000));
    QCOMPARE(child.readAllStandardOutput(), QByteArray("[Error] something\r\n\n"));
    QVERIFY(!QFile::exists(folder.path() + "/log.txt"));
    QVERIFY(!QFile::exists(folder.path() + "/Errorlog.txt"));
}

void TestMessageHandler::fileSinksWhenSwitchedOn()
{
    QTemporaryDir folder;
    QCOMPARE(runChild({ "--log", "debug", "plain" }, folder.path()), QByteArray("plain\r\n\n"));
    // The warning run is expected to print a second line, 1111, after the message, and the checks
    // below look for it in log.txt too.
    QCOMPARE(runChild({ "--log", "warning", "[Error] disk full" }, folder.path()),
        QByteArray("[Error] disk full\r\n\n1111\r\n\n"));

    QFile general(folder.path() + "/log.txt");
    QVERIFY(general.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(general.readAll());
    // The first entry in log.txt must be the plain message, with a full header naming this test's
    // source file, followed by a blank line and the opening bracket of the next entry.
    const QRegularExpression entry(
        "^\\[\\d{4}-\\d\\d-\\d\\d "
        "\\d\\d:\\d\\d:\\d\\d\\]\\[File:[^\\]]*tst_message_handler.cpp\\]\\[Line:\\d+\\]"
        "\\[Function:[^\\]]*\\]\r\n\\[msg\\]:\\[plain\\]\r\n\r\n\\[");
    QVERIFY2(entry.match(text).hasMatch(), qPrintable(text));
    QVERIFY(text.contains("[msg]:[[Error] disk full]\r\n\r\n"));
    QVERIFY(text.contains("[msg]:[1111]\r\n\r\n"));

    QFile errors(folder.path() + "/Errorlog.txt");
    QVERIFY(errors.open(QIODevice::ReadOnly));
    const QString errorText = QString::fromUtf8(errors.readAll());
    // Only the [Error] warning reaches Errorlog.txt: it holds exactly one entry, and neither the
    // plain line nor the 1111 line.
    QCOMPARE(errorText.count("[msg]:"), 1);
    QVERIFY(errorText.contains("[msg]:[[Error] disk full]\r\n\r\n"));
}

static int childMain(const QStringList &args)
{
    LogFileSinks sinks = logFileSinksFromEnvironment(qEnvironmentVariable("KAVOLI_TEST_LOG_FOLDER"));
    sinks.errorPauseMs = 0;
    setLogFileSinks(sinks);
    // The sinks are set before the handler is installed, so the very first message already goes to
    // the chosen files.
    qInstallMessageHandler(messageHandler);
    // args.at(1) is the mode chosen in main(). With --log, the kind is at index 2 and the text at
    // index 3.
    if (args.at(1) == "--log") {
        const QString text = args.at(3);
        if (args.at(2) == "warning")
            qWarning("%s", qPrintable(text));
        else if (args.at(2) == "info")
            qInfo().noquote() << text;
        else
            qDebug().noquote() << text;
        return 0;
    }
    QList<QThread *> threads;
    for (int t = 0; t < 4; ++t) {
        threads << QThread::create(
            [t] {
                for (int i = 0; i < 250; ++i)
                    qDebug().noquote()
                        << QStringLiteral("thread %1 message %2 %3").arg(t).arg(i).arg(QString(200, 'x'));
            });
        threads.last()->start();
    }
    for (QThread *thread : threads) {
        // Each thread is joined before it is deleted, so every message is written before the child
        // exits with 0.
        thread->wait();
        delete thread;
    }
    return 0;
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Only the two child modes bypass QTest; any other first argument goes to qExec as a test
    // option.
    if (argc > 1 && (app.arguments().at(1) == "--log" || app.arguments().at(1) == "--log-threads"))
        return childMain(app.arguments());
    TestMessageHandler test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_message_handler.moc"
