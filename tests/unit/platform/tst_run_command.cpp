/*
 * Tests runCommand and cleanCommandOutput. Cleaning treats the first word of the output as a
 * title, removes it wherever it occurs, and joins the remaining lines with single spaces. Running
 * keeps each argument as one program argument with no shell, gives an empty string when the
 * program cannot start, and kills a program that outlives its timeout.
 */
#include "platform/run_command.h"

#include <QtTest>

class TestRunCommand : public QObject
{
    Q_OBJECT

private slots:
    void cleanOutput_data();
    void cleanOutput();
    void runsProgramWithArguments();
    void argumentsAreNeverShellText();
    void missingProgramGivesEmpty();
    void hangingProgramIsKilledAtTimeout();
};

void TestRunCommand::cleanOutput_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QString>("cleaned");
    // Line ends of \r\r\n must be handled like plain \n.
    QTest::newRow("one column") << QByteArray("SerialNumber  \r\r\nABC123  \r\r\n\r\r\n") << "ABC123";
    QTest::newRow("two values") << QByteArray("SerialNumber  \r\r\nA1  \r\r\nB2  \r\r\n") << "A1 B2";
    // The title is removed wherever it appears, so XSerialY becomes XY.
    QTest::newRow("title inside a value is removed too") << QByteArray("Serial \r\nXSerialY\r\n") << "XY";
    QTest::newRow("empty") << QByteArray() << "";
    QTest::newRow("zone name loses its first word")
        << QByteArray("W. Europe Standard Time\r\n") << "Europe Standard Time";
}

void TestRunCommand::cleanOutput()
{
    QFETCH(QByteArray, output);
    QFETCH(QString, cleaned);
    QCOMPARE(cleanCommandOutput(output), cleaned);
}

void TestRunCommand::runsProgramWithArguments()
{
    QCOMPARE(runCommand("printf", { "SerialNumber  \r\nABC  \r\nDEF\r\n" }), QStringLiteral("ABC DEF"));
    // The single-string form is split into program and arguments, with the quotes grouping Title
    // one\ntwo as one argument.
    QCOMPARE(runCommand("printf \"Title  one\\ntwo\""), QStringLiteral("one two"));
}

void TestRunCommand::argumentsAreNeverShellText()
{
    // A shell would run the second command; as one argument it is only printed.
    QCOMPARE(runCommand("echo", { "Title x; echo injected" }), QStringLiteral("x; echo injected"));
    // No shell is involved, so $(id) reaches echo unexpanded.
    QCOMPARE(runCommand("echo Title $(id)"), QStringLiteral("$(id)"));
}

void TestRunCommand::missingProgramGivesEmpty()
{
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("runCommand: cannot start.*"));
    QCOMPARE(runCommand("kavoli-no-such-program", {}), QString());
}

void TestRunCommand::hangingProgramIsKilledAtTimeout()
{
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("runCommand:.*did not finish in time"));
    QElapsedTimer timer;
    timer.start();
    // A 200 ms timeout against a 30 s sleep; the 10 s bound shows the sleep was killed rather than
    // waited out.
    QCOMPARE(runCommand("sleep", { "30" }, 200), QString());
    QVERIFY(timer.elapsed() < 10000);
}

QTEST_GUILESS_MAIN(TestRunCommand)
#include "tst_run_command.moc"
