/*
 * Drives the client's Controller singleton against the local development service and checks what
 * goes over the wire and what comes back. This covers request headers and form fields, scrambled
 * values, log output, refused or dropped connections, timeouts, bad and huge replies, file
 * downloads and the update flag. HOME and KAVOLI_API_BASE are set before the controller is first
 * created in initTestCase, and each test begins after init resets the service. Outcomes are read
 * through SignalLog's list of emitted controller signals, LogCapture's log lines and the service's
 * record of the last request per path. nothingLeavesDuringAnUpdate leaves the update flag set and
 * so must stay last.
 */
#include "controller/controller.h"
#include "dev_service.h"
#include "log_capture.h"
#include "model/user_info.h"
#include "signal_log.h"
#include "store/deployment.h"
#include "store/encryptor.h"

#include <QHttpMultiPart>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSysInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

class TestServiceRequests : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void headersAndFieldsAsSent();
    void emptyHeadersStayOnTheWire();
    void secretsNeverReachTheLog();
    void unknownEndpointIsNotSent();
    void fieldlessEndpointIsAnswered();
    void transportFailures_data();
    void transportFailures();
    void timeoutsRaiseTheirSignalOnly();
    void badReplies_data();
    void badReplies();
    void hugeReplyIsHandled();
    void scrambledReplyIsUnscrambled();
    void scrambledReplyThatIsPlainJsonIsDropped();
    void downloadToFile();
    void nothingLeavesDuringAnUpdate();

private:
    // Sends one form field to path of the service (or another base) and waits for the request to end.
    void sendAndWait(const QString &address, int waitMs = 10000);
    // Binds an ephemeral loopback port, reads its number and closes it. A connection to the
    // returned base is refused unless something takes the port in the meantime.
    static QString closedPortBase();

    // Set as HOME, together with QStandardPaths test mode, before the controller first runs.
    QTemporaryDir m_home;
    DevService m_service;
    // The process-wide controller, shared by every test. State it holds, such as a session, can
    // carry from one test into the next.
    Controller *m_controller = nullptr;
};

void TestServiceRequests::initTestCase()
{
    // Lets signal spies on QNetworkAccessManager::finished store the reply argument.
    qRegisterMetaType<QNetworkReply *>();
    qputenv("HOME", m_home.path().toUtf8());
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY2(m_service.start(), qPrintable(m_service.errorString()));
    // The deployment is read once, at the controller's first use.
    qputenv("KAVOLI_API_BASE", m_service.baseUrl().toUtf8());
    // getInstance creates the controller here, after the environment is set, which is why both
    // base URLs equal the service's URL.
    m_controller = Controller::getInstance();
    QCOMPARE(m_controller->clientBaseUrl(), m_service.baseUrl());
    QCOMPARE(m_controller->apiBaseUrl(), m_service.baseUrl());
    // The 1.5 s request timeout. The 3 s delays in timeoutsRaiseTheirSignalOnly are set to exceed
    // it.
    QCOMPARE(m_controller->requestTimeoutMs(), 1500);
}

void TestServiceRequests::init()
{
    // Each test starts from a freshly reset service.
    QVERIFY(m_service.reset());
}

void TestServiceRequests::sendAndWait(const QString &address, int waitMs)
{
    // The spy is on the controller's manager, so any request that manager finishes counts, not
    // only this one.
    QSignalSpy finished(m_controller->networkManager(), &QNetworkAccessManager::finished);
    auto *body = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    // A single dummy field x=1 keeps the body a non-empty form.
    Controller::addFormField(body, "x", QStringLiteral("1"));
    m_controller->sendRequest(address, body);
    // A handler may send a request of its own (a refused binding reports it), so at least this one.
    QTRY_VERIFY_WITH_TIMEOUT(finished.count() >= 1, waitMs);
    QTest::qWait(50); // the reply's own slot runs after the manager's signal
}

QString TestServiceRequests::closedPortBase()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

void TestServiceRequests::headersAndFieldsAsSent()
{
    LogCapture log;
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    // Endpoint requests take positional values. For login they become the "email" and "password"
    // fields checked below.
    QVERIFY(m_controller->sendEndpointRequest("/client/user/login", { "demo@kavoli.test", "demo1234" }));
    QJsonObject last;
    // Polls the service's record of the last login request until it appears, for up to 5 s.
    QTRY_VERIFY_WITH_TIMEOUT(!(last = m_service.last("/client/user/login")).isEmpty(), 5000);

    QCOMPARE(last.value("method").toString(), QStringLiteral("POST"));
    QVariantMap headers;
    const QJsonObject rawHeaders = last.value("headers").toObject();
    // Header names are lower-cased so the comparisons do not depend on letter case.
    for (auto it = rawHeaders.begin(); it != rawHeaders.end(); ++it)
        headers.insert(it.key().toLower(), it.value().toString());
    // Not signed in yet: session-id and username are empty, and uid is "0".
    QCOMPARE(headers.value("session-id").toString(), QString());
    QCOMPARE(headers.value("auth-name").toString(), QStringLiteral("socks5"));
    QCOMPARE(headers.value("platform").toString(), QStringLiteral("pc"));
    QCOMPARE(headers.value("oem").toString(), QStringLiteral("Tamsel"));
    QCOMPARE(headers.value("language").toString(), QLocale::languageToString(QLocale().language()));
    QCOMPARE(headers.value("time-zone").toString(), m_controller->currentTimeZone());
    QCOMPARE(headers.value("channel").toString(), QStringLiteral("normal"));
    QCOMPARE(headers.value("uid").toString(), QStringLiteral("0"));
    QCOMPARE(headers.value("sign").toString(), Deployment::instance().signToken());
    QCOMPARE(headers.value("lang").toString(), QStringLiteral("en"));
    QCOMPARE(headers.value("union-id").toString(), m_controller->getUnion_id());
    QVERIFY(QRegularExpression("^[0-9a-f]{32}$").match(m_controller->getUnion_id()).hasMatch());
    QCOMPARE(headers.value("version").toString(), QStringLiteral("122"));
    // The timestamp is in seconds since the epoch. It must fall between the start of this test and
    // now.
    const qint64 stamp = headers.value("timestamp").toString().toLongLong();
    QVERIFY(stamp >= before && stamp <= QDateTime::currentSecsSinceEpoch());
    QCOMPARE(headers.value("username").toString(), QString());
    QCOMPARE(headers.value("system").toString(), QSysInfo::productType() + QSysInfo::productVersion());
    QVERIFY(headers.value("content-type").toString().startsWith("multipart/form-data"));

    const QJsonObject fields = last.value("fields").toObject();
    QCOMPARE(fields.keys(), (QStringList { "email", "password" }));
    const QByteArray email = fields.value("email").toString().toUtf8();
    // The email is scrambled with the deployment's file key and must decrypt back to the original.
    // The password travels in clear in the form, yet must still stay out of the log.
    QVERIFY(email != "demo@kavoli.test");
    QCOMPARE(Encryptor(Deployment::instance().fileKey()).decrypt(email), QByteArray("demo@kavoli.test"));
    QCOMPARE(fields.value("password").toString(), QStringLiteral("demo1234"));

    // Gives the log time to receive the request line before it is searched.
    QTest::qWait(100);
    QVERIFY(log.contains("<Interface Request>:"));
    QVERIFY2(!log.contains("demo1234"), "the password reached the log");
}

// The local service's HTTP library drops header lines with an empty value when it parses them, so the
// request head is read here as it arrives on the socket.
void TestServiceRequests::emptyHeadersStayOnTheWire()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    QByteArray head;
    // A bare server collects the request head. Once the blank line ending the head has arrived, it
    // answers with an empty JSON object and Connection: close.
    connect(&server, &QTcpServer::newConnection, this, [&server, &head]() {
        QTcpSocket *socket = server.nextPendingConnection();
        connect(socket, &QTcpSocket::readyRead, socket, [socket, &head]() {
            head += socket->readAll();
            if (head.contains("\r\n\r\n"))
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
        });
    });
    // Logging out clears the session and user name, so those headers go out with empty values.
    m_controller->logoutAndsaveConfigToFile(); // the state before sign-in
    QCOMPARE(UserInfo::instance()->getSessionId(), QString());
    QCOMPARE(UserInfo::instance()->getUserName(), QString());
    sendAndWait(QStringLiteral("http://127.0.0.1:%1/client/conf/config").arg(server.serverPort()));

    QMap<QByteArray, QByteArray> headers;
    // Skips the request line, then splits each header at its first colon. Values are trimmed,
    // which also drops the trailing carriage return left by splitting on '\n'.
    for (const QByteArray &line : head.left(head.indexOf("\r\n\r\n")).split('\n').mid(1)) {
        const int colon = line.indexOf(':');
        if (colon > 0)
            headers.insert(line.left(colon).toLower(), line.mid(colon + 1).trimmed());
    }
    // Every header the client sends must be present even when its value is empty.
    for (const char *name : { "session-id", "auth-name", "platform", "oem", "language", "time-zone",
             "channel", "uid", "sign", "lang", "union-id", "version", "timestamp", "username", "system" })
        QVERIFY2(headers.contains(name), name);
    QCOMPARE(headers.value("session-id"), QByteArray());
    QCOMPARE(headers.value("username"), QByteArray());
    QCOMPARE(headers.value("uid"), QByteArray("0"));
}

// Sign in, then use the session: neither the password nor the session id shows in any log line.
void TestServiceRequests::secretsNeverReachTheLog()
{
    LogCapture log;
    // loginStatus must fire exactly once, with true, before config is requested with the new
    // session.
    QSignalSpy signedIn(m_controller, &Controller::loginStatus);
    m_controller->login("demo@kavoli.test", "demo1234");
    QTRY_COMPARE_WITH_TIMEOUT(signedIn.count(), 1, 5000);
    QCOMPARE(signedIn.at(0).at(0).toBool(), true);
    QSignalSpy configured(m_controller, &Controller::getConfigStatus);
    m_controller->getConfig();
    QTRY_COMPARE_WITH_TIMEOUT(configured.count(), 1, 5000);

    QString sessionId;
    // Reads the session id from the headers of the config request, matching the header name in any
    // case.
    const QJsonObject headers = m_service.last("/client/conf/config").value("headers").toObject();
    for (auto it = headers.begin(); it != headers.end(); ++it) {
        if (it.key().compare("session-id", Qt::CaseInsensitive) == 0)
            sessionId = it.value().toString();
    }
    // The id must be at least 8 characters before the log is searched for it.
    QVERIFY(sessionId.size() >= 8);
    QVERIFY(!log.lines().isEmpty());
    QVERIFY2(!log.contains("demo1234"), "the password reached the log");
    QVERIFY2(!log.contains(sessionId), "the session id reached the log");
    // Logs out again so later tests start without a session.
    m_controller->logoutAndsaveConfigToFile();
}

void TestServiceRequests::unknownEndpointIsNotSent()
{
    // The controller warns "no such request" both for a wrong value count and for an unknown path.
    // One expected warning is registered for each call.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(".*no such request.*"));
    // Login with one value instead of two is refused before anything is sent.
    QVERIFY(!m_controller->sendEndpointRequest("/client/user/login", { "only-one" }));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(".*no such request.*"));
    QVERIFY(!m_controller->sendEndpointRequest("/client/nowhere", {}));
    QTest::qWait(200);
    // Nothing was recorded for login, so the refused login call never reached the service.
    QVERIFY(m_service.last("/client/user/login").isEmpty());
}

// Several requests carry no field at all; the body is then an empty form.
void TestServiceRequests::fieldlessEndpointIsAnswered()
{
    LogCapture log;
    QSignalSpy finished(m_controller->networkManager(), &QNetworkAccessManager::finished);
    QVERIFY(m_controller->sendEndpointRequest("/client/conf/config", {}));
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 5000);
    QTest::qWait(50);
    QVERIFY(!m_service.last("/client/conf/config").isEmpty());
    QVERIFY2(!log.contains("<Reply Wrong:"), qPrintable(log.lines().join('\n')));
    QVERIFY(log.contains("<Response Interface>:"));
}

void TestServiceRequests::transportFailures_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("faultMode");
    QTest::addColumn<QStringList>("signalNames");
    QTest::addColumn<QString>("logLine");

    // Failed logins emit loginStatus, while failed config requests emit no signal at all, only a
    // log line.
    const QStringList loginFailed { "loginStatus" };
    QTest::newRow("login refused") << "closed"
                                   << "/client/user/login"
                                   << "" << loginFailed << "<Reply Wrong:";
    QTest::newRow("login dropped") << "service"
                                   << "/client/user/login"
                                   << "drop" << loginFailed << "<Reply Wrong:";
    QTest::newRow("login http 500") << "service"
                                    << "/client/user/login"
                                    << "http" << loginFailed << "><code: 500";
    QTest::newRow("config refused: silent") << "closed"
                                            << "/client/conf/config"
                                            << "" << QStringList {} << "<Reply Wrong:";
    QTest::newRow("config dropped: silent") << "service"
                                            << "/client/conf/config"
                                            << "drop" << QStringList {} << "<Reply Wrong:";
    // A refused port session emits proxyClientMessage and logs "<is not start-->" rather than
    // "<Reply Wrong:".
    QTest::newRow("port session refused starts the transit service")
        << "closed"
        << "/api/set_port_session"
        << "" << QStringList { "proxyClientMessage" } << "<is not start-->";
    QTest::newRow("second browser list refused") << "closed"
                                                 << "/api/v1/user/list"
                                                 << "" << QStringList { "qml_bit_info" } << "<Reply Wrong:";
    // The listing goes on with the second browser, which is not running either, and then ends.
    QTest::newRow("first browser list refused falls back")
        << "closed"
        << "/browser/list"
        << "" << QStringList { "qml_bit_info" } << "getAdsbrowserList";
}

void TestServiceRequests::transportFailures()
{
    QFETCH(QString, base);
    QFETCH(QString, path);
    QFETCH(QString, faultMode);
    QFETCH(QStringList, signalNames);
    QFETCH(QString, logLine);
    // The fault tells the service how to misbehave on this path. Without one, the row relies on
    // the closed-port base for a refused connection.
    if (!faultMode.isEmpty())
        QVERIFY(
            m_service.fault({ { "path", path }, { "mode", faultMode }, { "code", 500 }, { "msg", "boom" } }));
    SignalLog signalLog(m_controller);
    LogCapture log;
    // Points the browser API at a closed port, so any browser-list fallback request is refused
    // too.
    m_controller->setBrowserApiUrl(closedPortBase(), "ads");
    sendAndWait((base == "closed" ? closedPortBase() : m_service.baseUrl()) + path);
    // A fall-back request of a handler ends a little later.
    QTRY_COMPARE_WITH_TIMEOUT(signalLog.emitted(), signalNames, 5000);
    if (signalNames == QStringList { "loginStatus" }) {
        const QList<QVariant> args = signalLog.spy("loginStatus")->at(0);
        // A failed login reports false, "Error" and the code "1200".
        QCOMPARE(args, (QList<QVariant> { false, QStringLiteral("Error"), QStringLiteral("1200") }));
    }
    QVERIFY2(log.contains(logLine), qPrintable(log.lines().join('\n')));
}

// Every request of the time-out table hangs at once; each raises its own signal once, a request outside
// the table raises none, and the late answers are never routed.
void TestServiceRequests::timeoutsRaiseTheirSignalOnly()
{
    // Fourteen paths with a timeout signal, plus register, which has none. The count of 14 below
    // must match the named rows.
    const QList<QPair<QString, QString>> rows { { "/client/conf/check_version", "updateTimeout" },
        { "/client/conf/config", "getConfigTimeout" }, { "/client/user/login", "loginTimeout" },
        { "/client/user/logout", "loginOutTimeout" }, { "/client/user/balance", "getUserIpNumsTimeout" },
        { "/api/set_port_session", "setPortSessionTimeout" }, { "/api/freed_proxy_port", "freePortTimeout" },
        { "/api/del_port_session", "freeOnePortTimeout" }, { "/api/v2/get_line_list", "getLineListTimeout" },
        { "/api/get_area_v2", "getAreaListTimeout" }, { "/client/conf/checkip", "checkIpTimeout" },
        { "/api/get_server_status", "getServerStatusApiTimeout" },
        { "/api/put_tl", "putTodayListApiTimeout" }, { "/api/get_tl", "getTodayListApiTimeout" },
        { "/client/user/register", "" } };
    for (const auto &row : rows)
        QVERIFY(
            m_service.fault({ { "path", row.first }, { "mode", "delay" }, { "ms", 3000 }, { "count", 1 } }));
    SignalLog signalLog(m_controller);
    LogCapture log;
    for (const auto &row : rows) {
        auto *body = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        Controller::addFormField(body, "x", QStringLiteral("1"));
        m_controller->sendRequest(m_service.baseUrl() + row.first, body);
    }
    // Waits up to 10 s for all fourteen timeout signals.
    QTRY_COMPARE_WITH_TIMEOUT(signalLog.emitted().size(), 14, 10000);
    // After this wait the delayed answers have arrived, so the checks below also show that no late
    // answer was handled.
    QTest::qWait(4000); // the service answers now; nothing may reach the handlers
    QStringList expected;
    for (const auto &row : rows) {
        if (!row.second.isEmpty())
            expected << row.second;
    }
    QStringList emitted = signalLog.emitted();
    // Both lists are sorted because the timeouts may fire in any order.
    emitted.sort();
    expected.sort();
    QCOMPARE(emitted, expected);
    QVERIFY(log.contains("<--TimeOut-->"));
    QVERIFY(!log.contains("<Response Interface>:"));
    QVERIFY(!log.contains("<Reply Wrong:"));
}

void TestServiceRequests::badReplies_data()
{
    QTest::addColumn<QString>("faultMode");
    QTest::addColumn<QStringList>("signalNames");
    QTest::addColumn<QString>("logLine");
    // The bare request names no account: the service refuses it, and the remark handler reports the refusal.
    QTest::newRow("well formed") << "" << QStringList { "proxyClientMessage" } << "<Response Interface>:";
    QTest::newRow("service failure code still routed")
        << "error" << QStringList { "proxyClientMessage" } << "<Response Interface>:";
    QTest::newRow("not json") << "notjson" << QStringList {} << "not json";
    QTest::newRow("http error") << "http" << QStringList {} << "<Reply Wrong:";
}

void TestServiceRequests::badReplies()
{
    QFETCH(QString, faultMode);
    QFETCH(QStringList, signalNames);
    QFETCH(QString, logLine);
    if (!faultMode.isEmpty())
        QVERIFY(m_service.fault(
            { { "path", "/api/collect_remark" }, { "mode", faultMode }, { "code", 503 }, { "msg", "x" } }));
    SignalLog signalLog(m_controller);
    LogCapture log;
    sendAndWait(m_service.baseUrl() + "/api/collect_remark");
    QCOMPARE(signalLog.emitted(), signalNames);
    QVERIFY2(log.contains(logLine), qPrintable(log.lines().join('\n')));
}

void TestServiceRequests::hugeReplyIsHandled()
{
    // huge mode makes the line-list answer very large, and the wait is raised to 30 s for it.
    QVERIFY(m_service.fault({ { "path", "/api/v2/get_line_list" }, { "mode", "huge" } }));
    SignalLog signalLog(m_controller);
    LogCapture log;
    sendAndWait(m_service.baseUrl() + "/api/v2/get_line_list", 30000);
    // Its addresses are not scrambled, so no line can be made of it: an empty list is reported.
    QCOMPARE(signalLog.emitted(), QStringList { "proxyClientMessage" });
    // The second argument of proxyClientMessage is false, and the controller's stored line list
    // stays empty.
    QCOMPARE(signalLog.spy("proxyClientMessage")->first().at(1).toBool(), false);
    QVERIFY(log.contains("dealProxyServerInfo"));
    QVERIFY(m_controller->getProxyServerInfo().isEmpty());
    // A large answer is not echoed into the log.
    for (const QString &line : log.lines())
        QVERIFY(line.size() < 10000);
}

void TestServiceRequests::scrambledReplyIsUnscrambled()
{
    LogCapture log;
    sendAndWait(m_service.baseUrl() + "/api/set_port_session");
    // The handler's log line, spelled as the client writes it, shows the scrambled answer was
    // unscrambled and read as JSON.
    QVERIFY2(log.contains("dealSetPortSesssion :"), qPrintable(log.lines().join('\n')));
    QVERIFY(!log.contains("not json"));
}

void TestServiceRequests::scrambledReplyThatIsPlainJsonIsDropped()
{
    SignalLog signalLog(m_controller);
    LogCapture log;
    // The service's error envelope on this path is plain JSON, which the client reads as scrambled.
    QVERIFY(m_service.fault(
        { { "path", "/api/set_static_port" }, { "mode", "error" }, { "code", 1 }, { "msg", "x" } }));
    sendAndWait(m_service.baseUrl() + "/api/set_static_port");
    QVERIFY(signalLog.emitted().isEmpty());
    QVERIFY2(log.contains("not json"), qPrintable(log.lines().join('\n')));
}

void TestServiceRequests::downloadToFile()
{
    QTemporaryDir dir;
    const QString target = dir.filePath("flag.png");
    QVERIFY(m_controller->downloadToFile(m_service.baseUrl() + "/files/flags/us.png", target));
    // The downloaded flag decodes as a 24 by 16 pixel image.
    QCOMPARE(QImage(target).size(), QSize(24, 16));
    // The suffix names the stored format.
    const QString asJpeg = dir.filePath("flag.jpg");
    QVERIFY(m_controller->downloadToFile(m_service.baseUrl() + "/files/flags/us.png", asJpeg));
    // Saved under a .jpg name, the PNG download is stored as JPEG.
    QCOMPARE(QImageReader(asJpeg).format(), QByteArray("jpeg"));
    // The PNG is removed so the next checks can tell whether a failed download writes the file
    // again.
    QVERIFY(QFile::remove(target));
    // A JSON answer is no image: nothing is written.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("downloadToFile:.*is not an image"));
    QVERIFY(!m_controller->downloadToFile(m_service.baseUrl() + "/files/json/area.json", target));
    QVERIFY(!QFile::exists(target));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("downloadToFile:.*"));
    // A refused connection also reports false and writes nothing.
    QVERIFY(!m_controller->downloadToFile(closedPortBase() + "/x.png", target));
    QVERIFY(!QFile::exists(target));
}

// Runs last: the update flag stays set.
void TestServiceRequests::nothingLeavesDuringAnUpdate()
{
    QVERIFY(m_service.fault({ { "path", "/client/user/login" }, { "mode", "delay" }, { "ms", 100 } }));
    // With the update flag set, the endpoint request is still accepted (true), yet no request
    // reaches the service and no signal fires.
    m_controller->setIsUpdate(true);
    SignalLog signalLog(m_controller);
    QVERIFY(m_controller->sendEndpointRequest("/client/user/login", { "demo@kavoli.test", "demo1234" }));
    QTest::qWait(2500); // longer than the watchdog
    QVERIFY(signalLog.emitted().isEmpty());
    QVERIFY(m_service.last("/client/user/login").isEmpty());
}

QTEST_GUILESS_MAIN(TestServiceRequests)
#include "tst_service_requests.moc"
