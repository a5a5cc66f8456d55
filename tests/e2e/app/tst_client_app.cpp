// The client program itself, started as a user would under the test's X display.
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRasterWindow>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

class Client
{
public:
    Client(const QString &home, const QString &logName, const QStringList &args = {},
        const QMap<QString, QString> &extraEnv = {})
        : m_log(home + "/" + logName)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home);
        env.insert("TMPDIR", home + "/tmp");
        env.remove("XDG_RUNTIME_DIR");
        env.remove("XDG_CONFIG_HOME");
        env.remove("XDG_DATA_HOME");
        env.remove("QT_SCALE_FACTOR");
        for (auto it = extraEnv.begin(); it != extraEnv.end(); ++it)
            env.insert(it.key(), it.value());
        QDir().mkpath(home + "/tmp");
        m_process.setProcessEnvironment(env);
        // A file, not a pipe: the crash report process writes here after the client itself has ended.
        m_process.setStandardOutputFile(m_log);
        m_process.setStandardErrorFile(m_log + ".err");
        m_process.start(QString::fromLocal8Bit(qgetenv("KAVOLI_BUILD_DIR")) + "/bin/KavoliProxy", args);
    }
    ~Client()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    // Standard output, then standard error (lines logged before the client's own handler is in place).
    QString log() const
    {
        QString text;
        for (const QString &path : { m_log, m_log + ".err" }) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                text += QString::fromUtf8(file.readAll());
        }
        return text;
    }
    bool logHas(const QString &text) const { return log().contains(text); }
    QProcess &process() { return m_process; }

private:
    QString m_log;
    QProcess m_process;
};

class TestClientApp : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void secondCopyRaisesFirst();
    void closeButtonEndsClient();
    void crashShowsReport();
    void scaleSwitch();
    void mainScreenFailure();

private:
    static QString xdotool(const QStringList &args);
    static QString visibleWindow(const QString &name);
    // Ids of the top-level windows, bottom-most first.
    static QStringList stackingOrder();
};

void TestClientApp::initTestCase()
{
    QVERIFY(!qEnvironmentVariableIsEmpty("DISPLAY"));
    if (QStandardPaths::findExecutable("xdotool").isEmpty())
        QSKIP("xdotool is needed");
}

QString TestClientApp::xdotool(const QStringList &args)
{
    QProcess p;
    p.start("xdotool", args);
    p.waitForFinished(10000);
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

QString TestClientApp::visibleWindow(const QString &name)
{
    return xdotool({ "search", "--onlyvisible", "--name", "^" + name + "$" }).section('\n', 0, 0);
}

QStringList TestClientApp::stackingOrder()
{
    QProcess p;
    p.start("xwininfo", { "-root", "-children" });
    p.waitForFinished(10000);
    QStringList ids;
    const QRegularExpression line("^\\s+(0x[0-9a-f]+) ");
    for (const QString &text : QString::fromLocal8Bit(p.readAllStandardOutput()).split('\n')) {
        const QRegularExpressionMatch m = line.match(text);
        if (m.hasMatch())
            ids.prepend(QString::number(m.captured(1).toULongLong(nullptr, 16)));
    }
    return ids;
}

void TestClientApp::secondCopyRaisesFirst()
{
    QTemporaryDir home;
    Client first(home.path(), "first.log");
    QTRY_VERIFY_WITH_TIMEOUT(first.logHas("main window first frame"), 20000);
    QString window;
    QTRY_VERIFY_WITH_TIMEOUT(!(window = visibleWindow("Kavoli Proxy")).isEmpty(), 5000);

    // Another window covers the client and has the focus.
    QRasterWindow cover;
    cover.setTitle("cover");
    cover.setGeometry(QGuiApplication::primaryScreen()->geometry());
    cover.show();
    QVERIFY(QTest::qWaitForWindowExposed(&cover));
    cover.requestActivate();
    const QString coverId = QString::number(cover.winId());
    QTRY_COMPARE_WITH_TIMEOUT(xdotool({ "getwindowfocus" }), coverId, 5000);
    QVERIFY(stackingOrder().indexOf(coverId) > stackingOrder().indexOf(window));

    Client second(home.path(), "second.log");
    QVERIFY(second.process().waitForFinished(15000));
    QCOMPARE(second.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.process().exitCode(), 0);
    QVERIFY(second.logHas(
        "raise_window_noopraise_window_noopraise_window_noopraise_window_noopraise_window_noop"));
    QVERIFY(!second.logHas("main window first frame"));

    QTRY_VERIFY_WITH_TIMEOUT(first.logHas("showAPP"), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(xdotool({ "getwindowfocus" }), window, 5000);
    QVERIFY(stackingOrder().indexOf(window) > stackingOrder().indexOf(coverId));
    QCOMPARE(first.process().state(), QProcess::Running);

    // The first start left its marks in the user's data folder.
    QFile ini(home.path() + "/Documents/KavoliS5Proxy/tmp/config.ini");
    QVERIFY(ini.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(ini.readAll());
    QVERIFY2(text.contains("[Tamselini]\ninstall=true"), qPrintable(text));
    QVERIFY(text.contains("delay_end=120"));
}

void TestClientApp::closeButtonEndsClient()
{
    QTemporaryDir home;
    Client client(home.path(), "client.log");
    QTRY_VERIFY_WITH_TIMEOUT(client.logHas("main window first frame"), 20000);
    QString window;
    QTRY_VERIFY_WITH_TIMEOUT(!(window = visibleWindow("Kavoli Proxy")).isEmpty(), 5000);
    // The close button is the title bar's right-most one.
    const QString geometry = xdotool({ "getwindowgeometry", "--shell", window });
    const auto value = [&](const QString &key) {
        return QRegularExpression(key + "=(\\d+)").match(geometry).captured(1).toInt();
    };
    const int x = value("X") + value("WIDTH") - 20, y = value("Y") + 20;
    xdotool({ "mousemove", "--sync", QString::number(x), QString::number(y), "click", "1" });
    QVERIFY(client.process().waitForFinished(10000));
    QCOMPARE(client.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(client.process().exitCode(), 0);
    const QString log = client.log();
    QVERIFY(log.indexOf("[Off timer3]") >= 0);
    QVERIFY(log.indexOf("app exited!") > log.indexOf("[Off timer3]"));
}

// "--crash" faults after the crash filter is in place: the dump is written, a report process shows the box
// with the access-violation code and address, checks the dump for upload, and closes.
void TestClientApp::crashShowsReport()
{
    QTemporaryDir home;
    Client client(home.path(), "crash.log", { "--crash" }, { { "KAVOLI_CRASH_BOX_TIMEOUT_MS", "3000" } });
    QVERIFY(client.process().waitForFinished(20000));
    QCOMPARE(client.process().exitStatus(), QProcess::CrashExit);
    QCOMPARE(client.process().exitCode(), int(SIGSEGV));
    QVERIFY(!client.logHas("main window first frame"));

    QFile dump(home.path() + "/Documents/KavoliS5Proxy/tmp/crash.dmp");
    QVERIFY(dump.open(QIODevice::ReadOnly));
    const QString text = QString::fromLatin1(dump.readAll());
    QVERIFY2(text.startsWith("KAVOLI-CRASH 1\nsignal: 11\ncode: c0000005\n"), qPrintable(text));
    const QString address = QRegularExpression("\naddress: 0x([0-9a-f]+)\n").match(text).captured(1);
    QVERIFY(!address.isEmpty());
    // The faulting frame is in the backtrace, named.
    QVERIFY(
        QRegularExpression("\n[^\n]*raiseAccessFault[^\n]*\\[0x" + address + "\\]\n").match(text).hasMatch());
    QVERIFY(text.endsWith("end\n"));

    QTRY_VERIFY_WITH_TIMEOUT(client.logHas("crash report shown"), 15000);
    QVERIFY(client.logHas(QStringLiteral("crash report for code c0000005 at address %1").arg(address)));
    QVERIFY(client.logHas("/Documents/KavoliS5Proxy/tmp/crash.dmp exists: true"));
    QTRY_VERIFY_WITH_TIMEOUT(!visibleWindow("Program Crashes").isEmpty(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(client.logHas("crash report closed"), 10000);
}

void TestClientApp::scaleSwitch()
{
    QTemporaryDir home;
    Client client(home.path(), "scale.log", { "--show", "1.5" });
    QTRY_VERIFY_WITH_TIMEOUT(client.logHas("main window first frame"), 20000);
    QVERIFY2(client.logHas(", scale 1.5"), qPrintable(client.log()));
}

void TestClientApp::mainScreenFailure()
{
    QTemporaryDir home;
    Client client(home.path(), "broken.log", {},
        { { "KAVOLI_MAIN_SCREEN", "file://" + home.path() + "/missing.qml" } });
    QVERIFY(client.process().waitForFinished(20000));
    QCOMPARE(client.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(client.process().exitCode(), 255);
    QVERIFY(!client.logHas("app exited!"));
}

QTEST_MAIN(TestClientApp)
#include "tst_client_app.moc"
