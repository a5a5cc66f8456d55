// The browser preparations proven in a real Firefox (Debian's firefox-esr) with a release profile under a
// private home: WebRTC off, pages through a bound port of the transit service with the names resolved at
// the line's end, and the window size. Firefox runs headless, except for the window size, which needs the
// test's own X display. Skips with a message where firefox-esr is missing or cannot start.
#include "../transit/transit_test_support.h"
#include "controller/controller.h"
#include "transit/scramble.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>

namespace {

const int kPageWaitMs = 60000;

// What a page reported: its query items and the address it was served to.
struct Report
{
    // The report request's query, such as rtc=function&width=1280&height=720; tests read single
    // items from it by name.
    QUrlQuery query;
    QString peer;
};

// Serves the test page at "/page" and records what the page reports at "/report?...".
class PageServer : public QObject
{
public:
    // Binds to IPv4 loopback on a port the system picks; port() means something only after this
    // has succeeded, which initTestCase checks.
    bool listen() { return m_server.listen(QHostAddress::LocalHost); }
    int port() const { return m_server.serverPort(); }
    // Every report received since the last clear; init and visit clear it, and visit's wait polls
    // it while the event loop delivers new ones.
    QList<Report> reports;

    PageServer()
    {
        // One signal can stand for several connections, so the loop drains them all; each socket
        // answers its own requests and is deleted once it disconnects.
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

private:
    void answer(QTcpSocket *socket)
    {
        // A request can arrive over several readyRead calls, so its bytes gather per socket until
        // the blank line that ends the headers; a request body is never read.
        QByteArray &request = m_pending[socket];
        request += socket->readAll();
        if (!request.contains("\r\n\r\n"))
            return;
        // The second space-separated word of the request line is the path with its query, e.g.
        // "GET /report?rtc=undefined&width=0&height=0 HTTP/1.1" gives
        // "/report?rtc=undefined&width=0&height=0"; the dummy scheme and host let QUrl split it
        // into path and query.
        const QUrl target("http://page" + request.split(' ').value(1));
        m_pending.remove(socket);
        QByteArray status = "404 Not Found";
        QByteArray body;
        if (target.path() == "/page") {
            status = "200 OK";
            // The page reports typeof RTCPeerConnection, which is "function" where WebRTC exists
            // and "undefined" where it is switched off, together with the outer window size; the
            // relative URL sends the report back over the same host and route as the page.
            body = "<!DOCTYPE html><html><body><script>"
                   "fetch('/report?rtc=' + typeof RTCPeerConnection + '&width=' + window.outerWidth"
                   " + '&height=' + window.outerHeight);"
                   "</script></body></html>";
        } else if (target.path() == "/report") {
            // A report gets 204 with an empty body; any path other than /page and /report gets
            // 404.
            status = "204 No Content";
            reports.append({ QUrlQuery(target), socket->peerAddress().toString() });
        }
        // Content-Length and Connection: close tell Firefox where the response ends, and the
        // socket is closed right after writing it.
        socket->write("HTTP/1.1 " + status + "\r\nContent-Type: text/html\r\nContent-Length: "
            + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_pending;
};

} // namespace

// Its slots run in order: webRtcSwitchedOff, pageLoadsThroughTheLine, windowSizeIsTheChosenOne,
// each on a fresh profile from init, with Firefox stopped in cleanup.
class TestFirefoxE2e : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void webRtcSwitchedOff();
    void pageLoadsThroughTheLine();
    void windowSizeIsTheChosenOne();

private:
    // Runs Firefox on the profile until the page at url reports (with a window: outerWidth above 0).
    std::optional<Report> visit(const QString &url, bool headless);
    void stopFirefox();
    // Why Firefox could not be used: the end of its own output.
    QString cannotStart() const;
    void writeUserPrefs(const QByteArray &extra = {});
    // The profile directory under the private home; init deletes it and creates it again before
    // each test.
    QString profile() const { return m_home.filePath(".mozilla/firefox/kv01.default-release"); }

    QTemporaryDir m_home;
    QString m_firefox;
    // The Controller singleton, taken only after firefox-esr was found; it stays null when
    // initTestCase skips.
    Controller *m_controller = nullptr;
    PageServer m_pages;
    QProcess m_process;
    // Process names the Controller asked to end, as recorded by the ender installed in
    // initTestCase; init clears the list.
    QStringList m_ended;
    bool m_endedEarly = false; // the last visit's Firefox ended (or never started) before the page reported
};

void TestFirefoxE2e::initTestCase()
{
    // From here on, whatever Firefox and the Controller write under HOME and the XDG directories
    // lands in the temporary directory, which is removed along with the test object.
    QVERIFY(m_home.isValid());
    qputenv("HOME", QFile::encodeName(m_home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(".config")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_home.filePath(".cache")));
    // Test mode points Qt's writable locations at test directories; findExecutable still searches
    // PATH.
    QStandardPaths::setTestModeEnabled(true);
    m_firefox = QStandardPaths::findExecutable("firefox-esr");
    if (m_firefox.isEmpty())
        QSKIP("firefox-esr is not installed (scripts/deps installs it)");
    m_controller = Controller::getInstance();
    // Ending Firefox ends the test's own copy only, never a browser of the user running the tests.
    m_controller->setProcessEnder([this](const QStringList &names) {
        m_ended.append(names);
        // The ender returns 1 when the test's own Firefox was running and 0 otherwise.
        const bool running = m_process.state() != QProcess::NotRunning;
        stopFirefox();
        return running ? 1 : 0;
    });
    // One listening server serves all tests, so its port stays the same for the whole run.
    QVERIFY(m_pages.listen());
}

void TestFirefoxE2e::init()
{
    // Removing the profile first means nothing written in an earlier test carries over, including
    // prefs the Controller wrote.
    QDir(profile()).removeRecursively();
    QVERIFY(QDir().mkpath(profile()));
    // Seeds the files Firefox keeps in a profile: prefs.js with only its usual header line, and
    // xulstore.json as an empty JSON object.
    QFile prefs(profile() + "/prefs.js");
    QVERIFY(prefs.open(QIODevice::WriteOnly));
    prefs.write("// Mozilla User Preferences\n");
    prefs.close();
    QFile xulstore(profile() + "/xulstore.json");
    QVERIFY(xulstore.open(QIODevice::WriteOnly));
    xulstore.write("{}");
    xulstore.close();
    // Each test starts from the base user.js; pageLoadsThroughTheLine writes it again with its
    // proxy prefs appended.
    writeUserPrefs();
    m_pages.reports.clear();
    m_ended.clear();
}

void TestFirefoxE2e::cleanup()
{
    // A failed check can leave Firefox running; stopping it here means the next test's visit does
    // not start beside it on the same profile.
    stopFirefox();
}

// Quiet first start, no traffic of its own.
void TestFirefoxE2e::writeUserPrefs(const QByteArray &extra)
{
    // Opening with WriteOnly truncates the file, so each call replaces all of it: the fixed prefs
    // plus extra, and extra from an earlier call does not survive.
    QFile user(profile() + "/user.js");
    QVERIFY(user.open(QIODevice::WriteOnly));
    user.write("user_pref(\"browser.shell.checkDefaultBrowser\", false);\n"
               "user_pref(\"browser.startup.homepage_override.mstone\", \"ignore\");\n"
               "user_pref(\"browser.aboutwelcome.enabled\", false);\n"
               "user_pref(\"datareporting.policy.dataSubmissionEnabled\", false);\n"
               "user_pref(\"toolkit.telemetry.reportingpolicy.firstRun\", false);\n"
               "user_pref(\"app.update.auto\", false);\n"
               "user_pref(\"network.captive-portal-service.enabled\", false);\n"
               "user_pref(\"network.connectivity-service.enabled\", false);\n"
               "user_pref(\"browser.safebrowsing.update.enabled\", false);\n"
               "user_pref(\"extensions.update.enabled\", false);\n"
               "user_pref(\"browser.sessionstore.resume_from_crash\", false);\n"
        + extra);
}

std::optional<Report> TestFirefoxE2e::visit(const QString &url, bool headless)
{
    // --no-remote keeps this Firefox from handing the URL to an instance that is already running,
    // and --profile pins it to the private profile by its path.
    QStringList arguments { "--no-remote", "--profile", profile(), url };
    if (headless)
        arguments.prepend("--headless");
    m_pages.reports.clear();
    // Merged output is appended to firefox.log, so the log grows across visits; cannotStart shows
    // its tail.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.setStandardOutputFile(m_home.filePath("firefox.log"), QIODevice::Append);
    // Stays true on every early return, so a Firefox that never started counts as ended early.
    m_endedEarly = true;
    m_process.start(m_firefox, arguments);
    if (!m_process.waitForStarted(10000))
        return std::nullopt;
    // Waits until a usable report arrives or Firefox exits. Without headless, a report whose width
    // is not above 0 does not count.
    const bool reported = QTest::qWaitFor(
        [&] {
            for (const Report &report : qAsConst(m_pages.reports)) {
                if (headless || report.query.queryItemValue("width").toInt() > 0)
                    return true;
            }
            return m_process.state() == QProcess::NotRunning;
        },
        kPageWaitMs);
    // Checks the reports again after the wait and returns the first usable one; reported is false
    // only when kPageWaitMs ran out.
    for (const Report &report : qAsConst(m_pages.reports)) {
        if (reported && (headless || report.query.queryItemValue("width").toInt() > 0)) {
            m_endedEarly = false;
            return report;
        }
    }
    // With no usable report, ended early holds only if Firefox is no longer running; a Firefox
    // still running at the timeout is a page that did not load, not a start that failed.
    m_endedEarly = m_process.state() == QProcess::NotRunning;
    return std::nullopt;
}

QString TestFirefoxE2e::cannotStart() const
{
    QFile log(m_home.filePath("firefox.log"));
    log.open(QIODevice::ReadOnly);
    // Only the last 400 bytes of the log go into the message, which keeps the skip message short.
    return "firefox-esr cannot start here: " + QString::fromLocal8Bit(log.readAll().right(400));
}

void TestFirefoxE2e::stopFirefox()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // terminate sends SIGTERM first, so Firefox can shut down on its own; kill follows only if it
    // is still running after 15 seconds.
    m_process.terminate();
    if (!m_process.waitForFinished(15000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

void TestFirefoxE2e::webRtcSwitchedOff()
{
    // An address rather than a name, so no name lookup is involved in this test.
    const QString page = QString("http://127.0.0.1:%1/page").arg(m_pages.port());
    // A first visit, before any preparation, must see "function"; only then does the later
    // "undefined" show that the switch-off took effect.
    std::optional<Report> before = visit(page, true);
    if (!before && m_endedEarly)
        QSKIP(qPrintable(cannotStart()));
    QVERIFY2(before, "firefox-esr runs but did not load the page");
    QCOMPARE(before->query.queryItemValue("rtc"), QString("function"));

    // sendWebRtc is expected to end firefox-esr through the process ender, which records the name
    // and stops the test's Firefox; both checks below depend on that.
    m_controller->sendWebRtc();
    QVERIFY(m_ended.contains("firefox-esr"));
    QCOMPARE(m_process.state(), QProcess::NotRunning);

    // The second visit uses the same profile, so it sees whatever sendWebRtc wrote into it.
    const std::optional<Report> after = visit(page, true);
    QVERIFY(after);
    QCOMPARE(after->query.queryItemValue("rtc"), QString("undefined"));
}

void TestFirefoxE2e::pageLoadsThroughTheLine()
{
    transittest::Peers peers;
    // The upstream's output goes to this log, where the test later looks for the host name it was
    // asked to reach.
    const QString upstreamLog = m_home.filePath("upstream.log");
    const int upstream = transittest::freePort();
    // The line's end: it connects out from its own address, so the page's server can tell it apart.
    QVERIFY(peers.start("microsocks",
        { "-i", "127.0.0.1", "-p", QString::number(upstream), "-u", "demo@kavoli.test", "-P", "demo1234",
            "-b", "127.0.0.3" },
        upstream, {}, upstreamLog));
    // The transit service's control port, and a single free port for it to serve.
    const int api = transittest::freePort();
    const int port = transittest::freePortRange(1);
    QVERIFY(peers.transit(api, port, 1));
    // The transit's reply is unscrambled before its envelope code is read; the test expects 0 from
    // binding the port to the upstream.
    QCOMPARE(transittest::envelopeCode(transit::unscramble(transittest::postForm(api, "/api/set_port_session",
                 transittest::bindFields(port, "127.0.0.1:" + std::to_string(upstream))))),
        0);

    // Manual SOCKS5 proxy at the bound port with remote DNS, so host names go unresolved to the
    // line's end; allow_hijacking_localhost and an empty no_proxies_on make Firefox send even
    // localhost through the proxy.
    writeUserPrefs(QString("user_pref(\"network.proxy.type\", 1);\n"
                           "user_pref(\"network.proxy.socks\", \"127.0.0.1\");\n"
                           "user_pref(\"network.proxy.socks_port\", %1);\n"
                           "user_pref(\"network.proxy.socks_version\", 5);\n"
                           "user_pref(\"network.proxy.socks_remote_dns\", true);\n"
                           "user_pref(\"network.proxy.allow_hijacking_localhost\", true);\n"
                           "user_pref(\"network.proxy.no_proxies_on\", \"\");\n")
                       .arg(port)
                       .toUtf8());
    // A name, not an address: only the line's end resolves it.
    const std::optional<Report> report = visit(QString("http://localhost:%1/page").arg(m_pages.port()), true);
    // Same skip rule as in webRtcSwitchedOff: only a Firefox that ended before reporting skips the
    // test.
    if (!report && m_endedEarly)
        QSKIP(qPrintable(cannotStart()));
    QVERIFY2(report, "the page did not load through the bound port");
    QCOMPARE(report->peer, QString("127.0.0.3"));
    QFile log(upstreamLog);
    QVERIFY(log.open(QIODevice::ReadOnly));
    // The upstream's log must name localhost and the page's port, which shows the name reached the
    // upstream unresolved.
    QVERIFY2(log.readAll().contains(QString("connected to localhost:%1").arg(m_pages.port()).toUtf8()),
        "the upstream did not receive the page's host name");
}

void TestFirefoxE2e::windowSizeIsTheChosenOne()
{
    // This test alone runs Firefox with a window, so it needs the display named by DISPLAY.
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("the window size needs an X display");
    // The size is chosen and written through the Controller before the visit, so Firefox starts
    // with it; setBrowserScreenResolution must report success.
    m_controller->setselectedBrowser_Resolution("1280 x 720");
    m_controller->getBrowser_Resolution();
    QVERIFY(m_controller->setBrowserScreenResolution());
    const QString page = QString("http://127.0.0.1:%1/page").arg(m_pages.port());
    // Not headless, so visit waits for a report whose width is above 0.
    const std::optional<Report> report = visit(page, false);
    if (!report && m_endedEarly)
        QSKIP(qPrintable(cannotStart()));
    QVERIFY2(report, "firefox-esr did not show the page on the test's display");
    // The outer size is compared exactly, as the text that came in the report's query.
    QCOMPARE(report->query.queryItemValue("width"), QString("1280"));
    QCOMPARE(report->query.queryItemValue("height"), QString("720"));
}

QTEST_MAIN(TestFirefoxE2e)
#include "tst_firefox_e2e.moc"
