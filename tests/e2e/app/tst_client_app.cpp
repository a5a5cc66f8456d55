// The client program itself, started as a user would under the test's X display.
#include "controller/controller.h"
#include "dev_service.h"

#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRasterWindow>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

// Runs one copy of the client program in its own home folder and keeps its output in files beside
// it. Destroying the object ends the copy if it is still running.
class Client
{
public:
    // Starts the process at once; a test then polls the log or waits on process(). The entries of
    // extraEnv are inserted after the removals below, so a test can set or restore any variable,
    // including one removed here.
    Client(const QString &home, const QString &logName, const QStringList &args = {},
        const QMap<QString, QString> &extraEnv = {})
        : m_log(home + "/" + logName)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // HOME points at the test's temporary folder, so the client's data folder under Documents/
        // starts empty for each test. It is shared only by clients given the same home.
        env.insert("HOME", home);
        env.insert("TMPDIR", home + "/tmp");
        // The runner's XDG locations and its scale factor are dropped so they do not reach the
        // client.
        env.remove("XDG_RUNTIME_DIR");
        env.remove("XDG_CONFIG_HOME");
        env.remove("XDG_DATA_HOME");
        env.remove("QT_SCALE_FACTOR");
        for (auto it = extraEnv.begin(); it != extraEnv.end(); ++it)
            env.insert(it.key(), it.value());
        // The folder named by TMPDIR is made before the start, so the value handed to the client
        // names an existing folder.
        QDir().mkpath(home + "/tmp");
        m_process.setProcessEnvironment(env);
        // A file, not a pipe: the crash report process writes here after the client itself has ended.
        m_process.setStandardOutputFile(m_log);
        // Standard error goes to a second file, the log name plus ".err", which log() reads after
        // the first.
        m_process.setStandardErrorFile(m_log + ".err");
        m_process.start(QString::fromLocal8Bit(qgetenv("KAVOLI_BUILD_DIR")) + "/bin/KavoliProxy", args);
    }
    ~Client()
    {
        // A copy still running is killed, so no client outlives its test or keeps a window on the
        // display.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    // Standard output, then standard error (lines logged before the client's own handler is in place).
    QString log() const
    {
        QString text;
        // A file that cannot be opened, as before the client has written anything, adds nothing,
        // so the result may be empty.
        for (const QString &path : { m_log, m_log + ".err" }) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                text += QString::fromUtf8(file.readAll());
        }
        return text;
    }
    // Re-reads both files on each call, which lets the QTRY macros poll it until the text appears.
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
    void edgeDragResizes();
    void trayIconShowsAndExits();
    void crashShowsReport_data();
    void crashShowsReport();
    void scaleSwitch_data();
    void scaleSwitch();
    void serviceSeesInstallAndCrashLogs();
    void crashReportOfTestRunGoesToTestService();
    void mainScreenFailure();

private:
    // Runs xdotool with the given arguments, waits up to ten seconds and returns its trimmed
    // standard output. Window ids come back as decimal text.
    static QString xdotool(const QStringList &args);
    static QString visibleWindow(const QString &name);
    static QRect windowGeometry(const QString &window);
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
    // The name is anchored at both ends, so only a window whose title is exactly this text
    // matches. Of several matches the first line is taken, and no match gives an empty string.
    return xdotool({ "search", "--onlyvisible", "--name", "^" + name + "$" }).section('\n', 0, 0);
}

QRect TestClientApp::windowGeometry(const QString &window)
{
    // "--shell" prints KEY=value lines, and each value is pulled out by regex; a missing key gives
    // 0 through toInt on an empty capture. For example, "X=10 Y=-5 WIDTH=800 HEIGHT=600" gives
    // QRect(10, -5, 800, 600).
    const QString text = xdotool({ "getwindowgeometry", "--shell", window });
    const auto value = [&](const QString &key) {
        return QRegularExpression(key + "=(-?\\d+)").match(text).captured(1).toInt();
    };
    return QRect(value("X"), value("Y"), value("WIDTH"), value("HEIGHT"));
}

QStringList TestClientApp::stackingOrder()
{
    QProcess p;
    // xwininfo lists the root's children one per indented line, each starting with the hex window
    // id.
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
    // Both copies get the same home, so the second start meets the data folder and state left by
    // the first.
    QTemporaryDir home;
    Client first(home.path(), "first.log");
    QTRY_VERIFY_WITH_TIMEOUT(first.logHas("main window first frame"), 20000);
    QString window;
    QTRY_VERIFY_WITH_TIMEOUT(!(window = visibleWindow("Kavoli Proxy")).isEmpty(), 5000);

    // Another window covers the client and has the focus.
    QRasterWindow cover;
    cover.setTitle("cover");
    // The cover spans the whole primary screen, so the client window lies beneath it.
    cover.setGeometry(QGuiApplication::primaryScreen()->geometry());
    cover.show();
    QVERIFY(QTest::qWaitForWindowExposed(&cover));
    cover.requestActivate();
    const QString coverId = QString::number(cover.winId());
    // Focus is compared as decimal id text, the form xdotool prints and QString::number(winId())
    // gives.
    QTRY_COMPARE_WITH_TIMEOUT(xdotool({ "getwindowfocus" }), coverId, 5000);
    // In stackingOrder() a higher index is nearer the top of the stack.
    QVERIFY(stackingOrder().indexOf(coverId) > stackingOrder().indexOf(window));

    Client second(home.path(), "second.log");
    // The second copy must end by itself with code 0. It must have logged the raise marker
    // repeated back to back and never have drawn its own main window.
    QVERIFY(second.process().waitForFinished(15000));
    QCOMPARE(second.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.process().exitCode(), 0);
    QVERIFY(second.logHas(
        "raise_window_noopraise_window_noopraise_window_noopraise_window_noopraise_window_noop"));
    QVERIFY(!second.logHas("main window first frame"));

    // The first copy reacts: it logs "showAPP", takes the focus, rises above the cover and keeps
    // running.
    QTRY_VERIFY_WITH_TIMEOUT(first.logHas("showAPP"), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(xdotool({ "getwindowfocus" }), window, 5000);
    QVERIFY(stackingOrder().indexOf(window) > stackingOrder().indexOf(coverId));
    QCOMPARE(first.process().state(), QProcess::Running);

    // The first start left its marks in the user's data folder.
    QFile ini(home.path() + "/Documents/KavoliS5Proxy/tmp/config.ini");
    // The file lies under the shared home, so this reads what the starts stored: the install flag
    // directly under its section header, and the delay value.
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
    // The click lands 20 pixels in from the window's right edge and 20 down from its top. A window
    // at 100,50 with width 1000 is clicked at 1080,70.
    const int x = value("X") + value("WIDTH") - 20, y = value("Y") + 20;
    xdotool({ "mousemove", "--sync", QString::number(x), QString::number(y), "click", "1" });
    // The client must end by itself, normally and with code 0, within ten seconds of the click.
    QVERIFY(client.process().waitForFinished(10000));
    QCOMPARE(client.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(client.process().exitCode(), 0);
    const QString log = client.log();
    // The timer line must come before the exit line. indexOf gives -1 for a missing line, so a
    // missing "app exited!" fails the comparison.
    QVERIFY(log.indexOf("[Off timer3]") >= 0);
    QVERIFY(log.indexOf("app exited!") > log.indexOf("[Off timer3]"));
}

// A real pointer drag on the bottom-right corner band grows the frameless window; on the left edge it shrinks
// it with the right edge fixed.
void TestClientApp::edgeDragResizes()
{
    QTemporaryDir home;
    Client client(home.path(), "resize.log");
    QTRY_VERIFY_WITH_TIMEOUT(client.logHas("main window first frame"), 20000);
    QString window;
    QTRY_VERIFY_WITH_TIMEOUT(!(window = visibleWindow("Kavoli Proxy")).isEmpty(), 5000);
    const auto geometry = [&]() {
        const QString text = xdotool({ "getwindowgeometry", "--shell", window });
        const auto value = [&](const QString &key) {
            return QRegularExpression(key + "=(\\d+)").match(text).captured(1).toInt();
        };
        return QRect(value("X"), value("Y"), value("WIDTH"), value("HEIGHT"));
    };
    const QRect before = geometry();
    // Press, move and release are separate xdotool runs. "--sync" waits until the pointer reaches
    // each point, so the client sees the move while the button is held.
    const auto drag = [&](QPoint from, QPoint to) {
        xdotool({ "mousemove", "--sync", QString::number(from.x()), QString::number(from.y()) });
        xdotool({ "mousedown", "1" });
        xdotool({ "mousemove", "--sync", QString::number(to.x()), QString::number(to.y()) });
        xdotool({ "mouseup", "1" });
    };
    // bottomRight() is the last pixel inside the rect, so this point is 3 pixels in from both the
    // right and the bottom edge.
    const QPoint corner = before.bottomRight() - QPoint(3, 3);
    drag(corner, corner + QPoint(60, 40));
    // The top-left stays put and both sizes grow by the drag: 100,100 at 1000x700 must become
    // 100,100 at 1060x740.
    QTRY_COMPARE_WITH_TIMEOUT(geometry(), QRect(before.topLeft(), before.size() + QSize(60, 40)), 5000);

    // Far past the minimum width (880): the window stops there and its right edge stays put.
    const QRect grown = geometry();
    // The press is 2 pixels inside the left edge, at mid height.
    const QPoint left(grown.left() + 2, grown.center().y());
    drag(left, left + QPoint(600, 0));
    // right() is left + width - 1, hence the + 1. A grown window at x 100 with width 1060 has
    // right() 1159, so the expected left is 1160 - 880 = 280.
    QTRY_COMPARE_WITH_TIMEOUT(
        geometry(), QRect(grown.right() + 1 - 880, grown.top(), 880, grown.height()), 5000);
}

// With a tray host on the display: a click on the client's tray icon brings the window to the front, and the
// menu's "Exit" ends the client.
void TestClientApp::trayIconShowsAndExits()
{
    if (QStandardPaths::findExecutable("trayer").isEmpty())
        QSKIP("trayer is needed");
    // trayer draws a 64x32 panel at the top right of the screen that hosts tray icons. The scope
    // guard kills it whenever the test returns, a failed check included.
    QProcess trayHost;
    trayHost.start("trayer",
        { "--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "64", "--height", "32",
            "--SetDockType", "false" });
    QVERIFY(trayHost.waitForStarted());
    auto stopTray = qScopeGuard([&] {
        trayHost.kill();
        trayHost.waitForFinished();
    });
    // The panel window, titled "panel", must exist before the client starts.
    QTRY_VERIFY_WITH_TIMEOUT(!xdotool({ "search", "--name", "^panel$" }).isEmpty(), 10000);

    QTemporaryDir home;
    Client client(home.path(), "tray.log");
    QTRY_VERIFY_WITH_TIMEOUT(client.logHas("main window first frame"), 20000);
    QString window;
    QTRY_VERIFY_WITH_TIMEOUT(!(window = visibleWindow("Kavoli Proxy")).isEmpty(), 5000);
    // The docked icon is the client's window (named after the application) inside the tray panel.
    QRect iconRect;
    // Parses xwininfo's window tree for windows with the client's name and class. It returns the
    // first one wider than 1 pixel whose absolute x is past 1000, which is where the right-aligned
    // panel sits; otherwise it returns a null rect.
    const auto dockedIcon = [&]() {
        QProcess tree;
        tree.start("xwininfo", { "-root", "-tree" });
        tree.waitForFinished(10000);
        // e.g.  0x40000f "KavoliS5Proxy": ("KavoliProxy" "KavoliS5Proxy")  22x30+0+0  +1897+1
        const QRegularExpression line(
            "\"KavoliS5Proxy\": "
            "\\(\"KavoliProxy\"[^)]*\\)\\s+(\\d+)x(\\d+)[+-]\\d+[+-]\\d+\\s+\\+(\\d+)\\+(\\d+)");
        auto it = line.globalMatch(QString::fromLocal8Bit(tree.readAllStandardOutput()));
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            // Captures 3 and 4 are the absolute position and 1 and 2 the size, so the sample line
            // above gives QRect(1897, 1, 22, 30).
            const QRect r(
                m.captured(3).toInt(), m.captured(4).toInt(), m.captured(1).toInt(), m.captured(2).toInt());
            if (r.width() > 1 && r.x() > 1000)
                return r;
        }
        return QRect();
    };
    // Polled for up to ten seconds until such a window shows up in the tree.
    QTRY_VERIFY_WITH_TIMEOUT(!(iconRect = dockedIcon()).isNull(), 10000);

    QRasterWindow cover;
    cover.setGeometry(
        QGuiApplication::primaryScreen()->geometry().adjusted(0, 100, 0, 0)); // leaves the tray free
    cover.show();
    QVERIFY(QTest::qWaitForWindowExposed(&cover));
    cover.requestActivate();
    QTRY_COMPARE_WITH_TIMEOUT(xdotool({ "getwindowfocus" }), QString::number(cover.winId()), 5000);

    // The left click goes to the icon's centre; for the sample rect that is 1907,15.
    const QString x = QString::number(iconRect.center().x()), y = QString::number(iconRect.center().y());
    xdotool({ "mousemove", "--sync", x, y, "click", "1" });
    // The tray host may keep the focus of the click; the window must come above the cover.
    const QString coverId = QString::number(cover.winId());
    QTRY_VERIFY_WITH_TIMEOUT(stackingOrder().indexOf(window) > stackingOrder().indexOf(coverId), 5000);

    // Right click opens the menu: Show, separator, Exit; Up wraps to Exit.
    QTest::qWait(500); // past the double-click interval
    // The right click is made where the pointer still rests, on the icon.
    xdotool({ "click", "3" });
    QTest::qWait(500);
    xdotool({ "key", "Up", "Return" });
    // Choosing Exit must end the client normally with code 0, after its own exit line.
    QVERIFY(client.process().waitForFinished(10000));
    QCOMPARE(client.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(client.process().exitCode(), 0);
    QVERIFY(client.logHas("app exited!"));
}

// "--crash" faults after the crash filter is in place: the dump is written, a report process shows the box
// with the access-violation code and address, checks the dump for upload, and closes.
void TestClientApp::crashShowsReport_data()
{
    QTest::addColumn<bool>("dumpWritable");
    QTest::newRow("dump written") << true;
    QTest::newRow("dump cannot be created") << false;
}

void TestClientApp::crashShowsReport()
{
    QFETCH(bool, dumpWritable);
    QTemporaryDir home;
    const QString dumpPath = home.path() + "/Documents/KavoliS5Proxy/tmp/crash.dmp";
    if (!dumpWritable)
        QVERIFY(QDir().mkpath(dumpPath)); // a folder where the dump would go
    // The timeout variable limits how long the report box stays open, so the run fits in the waits
    // below.
    Client client(home.path(), "crash.log", { "--crash" }, { { "KAVOLI_CRASH_BOX_TIMEOUT_MS", "3000" } });
    QVERIFY(client.process().waitForFinished(20000));
    // The client must die by a crash with SIGSEGV before it draws its main window.
    QCOMPARE(client.process().exitStatus(), QProcess::CrashExit);
    QCOMPARE(client.process().exitCode(), int(SIGSEGV));
    QVERIFY(!client.logHas("main window first frame"));

    QString address;
    if (dumpWritable) {
        QFile dump(dumpPath);
        QVERIFY(dump.open(QIODevice::ReadOnly));
        const QString text = QString::fromLatin1(dump.readAll());
        QVERIFY2(text.startsWith("KAVOLI-CRASH 1\nsignal: 11\ncode: c0000005\n"), qPrintable(text));
        // The fault address is kept as bare lowercase hex, without 0x. It is matched against the
        // backtrace below and against the report's log line.
        address = QRegularExpression("\naddress: 0x([0-9a-f]+)\n").match(text).captured(1);
        QVERIFY(!address.isEmpty());
        // The faulting frame is in the backtrace, named.
        QVERIFY(QRegularExpression("\n[^\n]*raiseAccessFault[^\n]*\\[0x" + address + "\\]\n")
                    .match(text)
                    .hasMatch());
        // The last line must be "end", so a dump cut short fails.
        QVERIFY(text.endsWith("end\n"));
    }

    // The report appears either way; only a written dump is offered for upload.
    QTRY_VERIFY_WITH_TIMEOUT(client.logHas("crash report shown"), 15000);
    // The report process logs the code and the address it shows; with a dump, that address must
    // equal the dump's.
    const QRegularExpression reportLine("crash report for code c0000005 at address ([0-9a-f]+)");
    const QString reported = reportLine.match(client.log()).captured(1);
    QVERIFY(!reported.isEmpty());
    if (dumpWritable)
        QCOMPARE(reported, address);
    // The report's window is found by its exact title.
    QTRY_VERIFY_WITH_TIMEOUT(!visibleWindow("Program Crashes").isEmpty(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(client.logHas("/Documents/KavoliS5Proxy/tmp/crash.dmp exists: true"), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(client.logHas("crash report closed"), 10000);
    // Compares two bools: the upload line must appear in the written row and be absent in the
    // folder row.
    QCOMPARE(client.logHas("crash dump handed to upload: " + dumpPath), dumpWritable);
}

// The local service as the client's service: the first start's install log and a crash dump reach it.
void TestClientApp::serviceSeesInstallAndCrashLogs()
{
    // indexOfMethod looks up the normalized signature among Controller's meta-methods and gives -1
    // when there is none.
    if (Controller::staticMetaObject.indexOfMethod("sendInstallLog(QString)") < 0)
        QSKIP("the service log operations are not part of this build");
    const QString devservice = QString::fromLocal8Bit(qgetenv("KAVOLI_BUILD_DIR")) + "/bin/kavoli-devservice";
    if (!QFileInfo::exists(devservice))
        QSKIP("kavoli-devservice is not built");
    QProcess service;
    // With port 0 the service picks its own port. Its first output line announces the base URL,
    // which every client and query below uses.
    service.start(devservice, { "--port", "0" });
    auto stopService = qScopeGuard([&] {
        service.kill();
        service.waitForFinished();
    });
    QVERIFY(service.waitForReadyRead(15000));
    const QString first = QString::fromLatin1(service.readLine()).trimmed();
    const QString prefix = "kavoli-devservice listening on ";
    QVERIFY2(first.startsWith(prefix), qPrintable(first));
    const QString base = first.mid(prefix.size());

    QNetworkAccessManager network;
    const auto lastRequest = [&](const QString &path) {
        // Sends a GET for the last request the service recorded at the given path and waits in a
        // local event loop. deleteLater takes effect only once control is back in an event loop,
        // so readAll still reads the reply. A body that is not a JSON object yields an empty
        // object.
        QNetworkReply *reply = network.get(QNetworkRequest(QUrl(base + "/__control/last?path=" + path)));
        QEventLoop loop;
        connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        reply->deleteLater();
        return QJsonDocument::fromJson(reply->readAll()).object();
    };

    QTemporaryDir home;
    {
        // This first start lives in a block, so it is killed before the crashing start reuses the
        // same home.
        Client client(home.path(), "service.log", {}, { { "KAVOLI_API_BASE", base } });
        QTRY_VERIFY_WITH_TIMEOUT(client.logHas("main window first frame"), 20000);
        // The install log must reach the service with the form field operate set to "1", polled
        // for up to ten seconds.
        QTRY_COMPARE_WITH_TIMEOUT(
            lastRequest("/client/log/install")["fields"].toObject()["operate"].toString(),
            QStringLiteral("1"), 10000);
    }
    Client crashing(home.path(), "crash.log", { "--crash" },
        { { "KAVOLI_API_BASE", base }, { "KAVOLI_CRASH_BOX_TIMEOUT_MS", "5000" } });
    QVERIFY(crashing.process().waitForFinished(20000));
    // A recorded request carries a "method" key; the empty object for no request does not.
    QTRY_VERIFY_WITH_TIMEOUT(lastRequest("/client/log/crash").contains("method"), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(crashing.logHas("crash report closed"), 15000);
}

// A run under "--test" with its own version reports its crash as that run: to the test service, with that
// version, trusting the deployment's CA like every other request.
void TestClientApp::crashReportOfTestRunGoesToTestService()
{
    // DevService wraps the same service program; the test is skipped when that program is absent.
    if (!QFileInfo::exists(DevService::programPath()))
        QSKIP("kavoli-devservice is not built");
    QTemporaryDir home;
    const QString caFile = home.filePath("ca.pem");
    DevService testService;
    // The test service serves HTTPS and writes its CA certificate to caFile, which the client
    // receives through KAVOLI_CA_CERT. The production service runs with default options.
    QVERIFY2(testService.start({ "--https", "--ca-out", caFile }), qPrintable(testService.errorString()));
    DevService productionService;
    QVERIFY2(productionService.start(), qPrintable(productionService.errorString()));

    // The client gets both base URLs, so where the crash report lands shows which one this
    // "--test" run chose.
    Client crashing(home.path(), "crash.log", { "--test", "--version", "130", "--crash" },
        { { "KAVOLI_API_BASE", productionService.baseUrl() }, { "KAVOLI_TEST_BASE", testService.baseUrl() },
            { "KAVOLI_CA_CERT", caFile }, { "KAVOLI_CRASH_BOX_TIMEOUT_MS", "5000" } });
    QVERIFY(crashing.process().waitForFinished(20000));
    QTRY_VERIFY_WITH_TIMEOUT(crashing.logHas("crash report closed"), 15000);
    // Queried only after the report has closed. The test service's crash request must carry the
    // version header "130", and the production service must have recorded none.
    const QJsonObject crash = testService.last("/client/log/crash");
    QVERIFY2(!crash.isEmpty(), qPrintable(crashing.log()));
    QCOMPARE(crash["headers"].toObject()["version"].toString(), QStringLiteral("130"));
    QVERIFY(productionService.last("/client/log/crash").isEmpty());
}

// "--show" scales the whole client; at every offered scale its window still fits the (full-HD) screen.
void TestClientApp::scaleSwitch_data()
{
    QTest::addColumn<QString>("scale");
    // Each scale string doubles as the row name.
    for (const char *scale : { "1.25", "1.5", "2" })
        QTest::newRow(scale) << QString::fromLatin1(scale);
}

void TestClientApp::scaleSwitch()
{
    QFETCH(QString, scale);
    QTemporaryDir home;
    Client client(home.path(), "scale.log", { "--show", scale });
    QTRY_VERIFY_WITH_TIMEOUT(client.logHas("main window first frame"), 20000);
    // The client writes its scale into a ", scale <value>" log line, which shows that "--show"
    // took effect.
    QVERIFY2(client.logHas(", scale " + scale), qPrintable(client.log()));
    QString window;
    QTRY_VERIFY_WITH_TIMEOUT(!(window = visibleWindow("Kavoli Proxy")).isEmpty(), 5000);
    // The screen is taken as 1920x1080 at the origin. contains() needs the whole window rect
    // inside it, so a window one pixel past the right edge fails.
    const QRect screen(0, 0, 1920, 1080);
    QTRY_VERIFY2_WITH_TIMEOUT(screen.contains(windowGeometry(window)),
        qPrintable(QStringLiteral("window at %1,%2 %3x%4")
                       .arg(windowGeometry(window).x())
                       .arg(windowGeometry(window).y())
                       .arg(windowGeometry(window).width())
                       .arg(windowGeometry(window).height())),
        5000);
}

void TestClientApp::mainScreenFailure()
{
    QTemporaryDir home;
    // The main screen is pointed at a QML file that does not exist in the home folder.
    Client client(home.path(), "broken.log", {},
        { { "KAVOLI_MAIN_SCREEN", "file://" + home.path() + "/missing.qml" } });
    QVERIFY(client.process().waitForFinished(20000));
    QCOMPARE(client.process().exitStatus(), QProcess::NormalExit);
    // The client must end by itself with a normal status and code 255, without its usual exit
    // line.
    QCOMPARE(client.process().exitCode(), 255);
    QVERIFY(!client.logHas("app exited!"));
}

QTEST_MAIN(TestClientApp)
#include "tst_client_app.moc"
