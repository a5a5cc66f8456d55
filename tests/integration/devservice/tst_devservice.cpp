// The local service seen from outside: real HTTP against build/bin/kavoli-devservice.
#include "dev_service.h"
#include "loopback.h"
#include "store/encryptor.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Requests as the client sends them: multipart POSTs with the given fields, plus raw bodies and GETs.
class Http
{
public:
    // What one request came to: the transport error, the HTTP status and the raw body, gathered by
    // wait() after the reply has finished or timed out.
    struct Result
    {
        // Stays NoError unless the reply reports an error or wait() finds the request still
        // running after the 30-second limit.
        QNetworkReply::NetworkError error = QNetworkReply::NoError;
        // Stays 0 when the reply carries no HTTP status attribute; the drop fault expects exactly
        // that, because the connection closes before any status line arrives.
        int status = 0;
        QByteArray body;
        // A body that is not a JSON object gives an empty object, so lookups such as
        // ["code"].toInt(-1) fall back to their default instead of failing to parse.
        const QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
    };
    using Fields = QList<QPair<QString, QByteArray>>;

    // Keeps only a reference and reads baseUrl() at every request, so the service must outlive
    // this object; in TestDevService, m_service is declared before m_http so that it is
    // constructed first.
    explicit Http(const DevService &service)
        : m_service(service)
    { }

    // Sends a multipart/form-data POST with one form-data part per field, in list order; a
    // repeated name becomes separate parts. The given headers are set raw on top of the request.
    Result post(
        const QString &path, const Fields &fields = {}, const QMap<QByteArray, QByteArray> &headers = {})
    {
        auto *multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        for (const auto &f : fields) {
            QHttpPart part;
            part.setHeader(QNetworkRequest::ContentDispositionHeader,
                QStringLiteral("form-data; name=\"%1\"").arg(f.first));
            part.setBody(f.second);
            multi->append(part);
        }
        // Path is appended to the base URL as text, so it must begin with '/'.
        QNetworkRequest req(QUrl(m_service.baseUrl() + path));
        for (auto it = headers.cbegin(); it != headers.cend(); ++it)
            req.setRawHeader(it.key(), it.value());
        QNetworkReply *reply = m_nam.post(req, multi);
        multi->setParent(reply);
        return wait(reply);
    }
    // The query is part of the same string, e.g. "/__control/code?email=..." goes out unchanged
    // apart from QUrl's own parsing.
    Result get(const QString &pathAndQuery)
    {
        return wait(m_nam.get(QNetworkRequest(QUrl(m_service.baseUrl() + pathAndQuery))));
    }
    // Sends the body byte for byte under the caller's content type, which lets tests send JSON,
    // broken multipart or other bodies that post() could not build.
    Result postRaw(const QString &path, const QByteArray &body, const QByteArray &contentType)
    {
        QNetworkRequest req(QUrl(m_service.baseUrl() + path));
        req.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
        return wait(m_nam.post(req, body));
    }

private:
    // Blocks the test until the reply finishes or 30 seconds pass, by running a local event loop
    // that either signal ends.
    Result wait(QNetworkReply *reply)
    {
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // Time limit for one request; after the loop, a reply that is still running can only mean
        // this timer fired.
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        // A reply that has already finished will not emit finished() again, so the loop is entered
        // only for one that is still running.
        if (reply->isRunning())
            loop.exec();
        Result r;
        // Taken before abort(), so a timed-out request reports TimeoutError and not the error that
        // abort() would set.
        r.error = reply->isRunning() ? QNetworkReply::TimeoutError : reply->error();
        // Stops a request that is still running after the limit, so it does not keep sending into
        // a reply that is about to be deleted.
        reply->abort();
        r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        r.body = reply->readAll();
        // Deferred deletion, because the reply may still have queued signals; it is freed the next
        // time an event loop runs.
        reply->deleteLater();
        return r;
    }

    const DevService &m_service;
    // One access manager per Http object, shared by all its requests.
    QNetworkAccessManager m_nam;
};

// The account that the login, line-list and today-list tests expect the service to accept at the
// start of each test.
const QByteArray kDemoEmail = "demo@kavoli.test";
const QByteArray kDemoPassword = "demo1234";

// Account fields such as e-mail and user go out through Encryptor; login_data expects a plain-text
// e-mail to be refused with code 1.
QByteArray scrambled(const QByteArray &plain)
{
    return Encryptor().encrypt(plain);
}

bool isIpv4(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("^(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})$"));
    return re.match(text).hasMatch();
}

} // namespace

// Runs one DevService, started once in initTestCase, for every test function. init() resets it
// before each function and each data row, so faults and sessions from one test do not reach the
// next.
class TestDevService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void everyCataloguePathAnswersEnvelope_data();
    void everyCataloguePathAnswersEnvelope();
    void unknownPathIsRefusedWithEnvelope();
    void login_data();
    void login();
    void sessionGuardsAccountPaths();
    void lineListScramblesAddresses();
    void todayListKeepsBoundLines();
    void registerWithMailedCode();
    void catalogueDownloadsMatchTheirMd5Names_data();
    void catalogueDownloadsMatchTheirMd5Names();
    void picturesLanguagesAndUpdate();
    void scrambledWholeReplies();

    void faults_data();
    void faults();
    void faultCountLimitsRequests();
    void faultRequestsAreValidated();
    void lastEchoesFields();
    void malformedMultipartGetsEnvelope();
    void recordsStayBounded();
    void headerFloodRefused();

    void httpsServesWithTheWrittenCa();

private:
    QString signIn();
    // Header map carrying the session id; the request sends it under the name "session-id".
    QMap<QByteArray, QByteArray> session(const QString &id) { return { { "session-id", id.toUtf8() } }; }

    DevService m_service;
    // Depends on m_service being declared just above, so that m_service is already constructed
    // when it is bound here.
    Http m_http { m_service };
};

void TestDevService::initTestCase()
{
    // A start failure stops the whole run with the service's error text. The upstream address
    // given here comes back as the "server" field of each line in lineListScramblesAddresses.
    QVERIFY2(m_service.start({ "--upstream", "127.0.0.1:1099" }), qPrintable(m_service.errorString()));
}

void TestDevService::init()
{
    // Qt calls init() before each test function and each data row; faultCountLimitsRequests relies
    // on reset() to clear a fault installed without a count.
    QVERIFY(m_service.reset());
}

// Returns an empty string when login fails, because the missing keys read as empty; callers then
// send an empty session id.
QString TestDevService::signIn()
{
    const auto r = m_http.post(
        "/client/user/login", { { "email", scrambled(kDemoEmail) }, { "password", kDemoPassword } });
    return r.json()["data"]["session_id"].toString();
}

void TestDevService::everyCataloguePathAnswersEnvelope_data()
{
    // One row per catalogue path, named after the path itself.
    QTest::addColumn<QString>("path");
    const char *const paths[] = { "/client/user/login", "/client/user/logout", "/client/user/register",
        "/client/user/send_code", "/client/user/forget", "/client/user/set_frozen", "/client/conf/config",
        "/client/user/balance", "/client/conf/checkip", "/client/conf/check_version", "/client/msg/popup",
        "/client/msg/banner", "/client/ex/get_exchange", "/client/msg/notice", "/client/msg/read_notice",
        "/client/msg/del_notice", "/client/log/operate", "/client/log/install", "/client/log/feedback",
        "/client/log/tiqu", "/client/log/crash", "/client/conf/support_la", "/client/user/static_info",
        "/client/user/static_balance", "/client/user/set_static", "/api/v2/get_line_list", "/api/get_area_v2",
        "/api/server/get_country", "/api/user_set", "/api/sn_is_exist", "/api/get_tl", "/api/put_tl",
        "/api/del_tl_ip", "/api/collect", "/api/collect_list", "/api/collect_remark", "/api/v2/static_list",
        "/api/put_static", "/api/static_used", "/api/country_list", "/api/del_static_used",
        "/api/static_renew" };
    for (const char *p : paths)
        QTest::newRow(p) << QString::fromLatin1(p);
}

// Signed in or not, each path answers the envelope: never a 404, never a bare body.
void TestDevService::everyCataloguePathAnswersEnvelope()
{
    QFETCH(QString, path);
    const QString sessionId = signIn();
    // First without a session (empty id), then with a live one, so both the refused answer and the
    // served answer must keep the envelope shape.
    for (const QString &id : { QString(), sessionId }) {
        // Every path gets the same single field "place"; a path that needs other fields must still
        // answer with an envelope, even if it refuses.
        const auto r = m_http.post(path, { { "place", "index" } }, session(id));
        QCOMPARE(r.status, 200);
        const QJsonObject o = r.json();
        // Envelope means a numeric code, a string msg and a data key of any type; a failure prints
        // the first 200 bytes of the body.
        QVERIFY2(o["code"].isDouble() && o["msg"].isString() && o.contains("data"), r.body.left(200));
    }
}

void TestDevService::unknownPathIsRefusedWithEnvelope()
{
    // No fields and no session, so the 404 comes from the path alone.
    const auto r = m_http.post("/client/user/nothing");
    QCOMPARE(r.status, 404);
    QCOMPARE(r.json()["code"].toInt(), 404);
}

void TestDevService::login_data()
{
    QTest::addColumn<QByteArray>("email");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<int>("code");
    // Expected code 0 means accepted, 1 means refused.
    QTest::newRow("demo") << scrambled(kDemoEmail) << kDemoPassword << 0;
    // Expects the account to be found whatever the case of the e-mail address.
    QTest::newRow("demo, upper-case e-mail") << scrambled("DEMO@kavoli.test") << kDemoPassword << 0;
    QTest::newRow("wrong password") << scrambled(kDemoEmail) << QByteArray("demo12345") << 1;
    QTest::newRow("unknown account") << scrambled("nobody@kavoli.test") << kDemoPassword << 1;
    QTest::newRow("e-mail sent in the clear") << kDemoEmail << kDemoPassword << 1;
}

void TestDevService::login()
{
    QFETCH(QByteArray, email);
    QFETCH(QByteArray, password);
    QFETCH(int, code);
    const QJsonObject o
        = m_http.post("/client/user/login", { { "email", email }, { "password", password } }).json();
    // The default of -99 keeps a missing code from passing as 0 or 1.
    QCOMPARE(o["code"].toInt(-99), code);
    const QJsonObject data = o["data"].toObject();
    if (code != 0) {
        QVERIFY(!o["msg"].toString().isEmpty());
        QVERIFY(!data.contains("session_id"));
        return;
    }
    // A successful login must return a session id exactly 48 characters long.
    QCOMPARE(data["session_id"].toString().size(), 48);
    const QJsonObject info = data["info"].toObject();
    QCOMPARE(info["username"].toString(), QString(kDemoEmail));
    // For the demo account, the reported pwd equals the login password; registerWithMailedCode
    // expects the opposite for new accounts.
    QCOMPARE(info["pwd"].toString(), QString(kDemoPassword));
    QCOMPARE(info["balance"].toDouble(), 120.5);
    // The payment link must point back at this service's own base URL.
    QVERIFY(data["pay_url"]["isp"].toString().startsWith(m_service.baseUrl()));
}

// Code 2 is the answer for a session that is missing, unknown or logged out; the steps check a
// missing one, a made-up one, a valid one, logout, and then the same id again.
void TestDevService::sessionGuardsAccountPaths()
{
    QCOMPARE(m_http.post("/client/user/balance").json()["code"].toInt(), 2);
    const QString id = signIn();
    QCOMPARE(m_http.post("/client/user/balance", {}, session("not-a-session")).json()["code"].toInt(), 2);
    const QJsonObject o = m_http.post("/client/user/balance", {}, session(id)).json();
    QCOMPARE(o["code"].toInt(-1), 0);
    QCOMPARE(o["data"]["balance"].toDouble(), 120.5);
    QCOMPARE(m_http.post("/client/user/logout", {}, session(id)).json()["code"].toInt(-1), 0);
    QCOMPARE(m_http.post("/client/user/balance", {}, session(id)).json()["code"].toInt(), 2);
}

void TestDevService::lineListScramblesAddresses()
{
    const QString id = signIn();
    // The order of these fields matters: wrongPwd changes last() (pwd) and nowhere changes index 2
    // (state).
    const Http::Fields fields = { { "num", "5" }, { "country", "US" }, { "state", "texas" }, { "city", "" },
        { "postal", "" }, { "start_ip", "" }, { "end_ip", "" }, { "isp", "" },
        { "user", scrambled(kDemoEmail) }, { "pwd", scrambled(kDemoPassword) } };
    const QJsonObject o = m_http.post("/api/v2/get_line_list", fields, session(id)).json();
    QCOMPARE(o["code"].toInt(-1), 0);
    const QJsonArray lines = o["data"].toArray();
    // num "5" must give exactly five lines.
    QCOMPARE(lines.size(), 5);
    for (const QJsonValue &v : lines) {
        // Each ip arrives scrambled and must decrypt to dotted IPv4 text.
        const QString ip = QString::fromUtf8(Encryptor().decrypt(v["ip"].toString().toUtf8()));
        QVERIFY2(isIpv4(ip), qPrintable(v["ip"].toString()));
        QCOMPARE(v["code"].toString(), QStringLiteral("US"));
        // State is sent as "texas" and must come back as "Texas".
        QCOMPARE(v["state"].toString(), QStringLiteral("Texas"));
        QCOMPARE(v["server"].toString(), QStringLiteral("127.0.0.1:1099"));
        QVERIFY(!v["sn"].toString().isEmpty() && !v["city"].toString().isEmpty());
        // The second space-separated word of unit must be "0.10"; a unit with no space gives an
        // empty value and fails.
        QCOMPARE(v["unit"].toString().split(' ').value(1), QStringLiteral("0.10"));
    }
    Http::Fields wrongPwd = fields;
    wrongPwd.last().second = scrambled("nope");
    // A wrong scrambled password fails with code 1 even though the session is valid.
    QCOMPARE(m_http.post("/api/v2/get_line_list", wrongPwd, session(id)).json()["code"].toInt(), 1);
    Http::Fields nowhere = fields;
    // An unknown state is not an error: code 0 with an empty array.
    nowhere[2].second = "atlantis";
    const QJsonObject none = m_http.post("/api/v2/get_line_list", nowhere, session(id)).json();
    QCOMPARE(none["code"].toInt(-1), 0);
    QVERIFY(none["data"].toArray().isEmpty());
}

void TestDevService::todayListKeepsBoundLines()
{
    const QString id = signIn();
    const QByteArray user = scrambled(kDemoEmail);
    const QByteArray now = QByteArray::number(QDateTime::currentSecsSinceEpoch());
    const auto put = m_http.post("/api/put_tl",
        { { "username", user }, { "bind_time", now }, { "sn", "SN12345678" }, { "server", "127.0.0.1:1099" },
            { "ip", "192.0.2.77" }, { "country", "FR" }, { "state", "Île-de-France" }, { "city", "Paris" },
            { "area", "FR-Paris-Île-de-France" } },
        session(id));
    QCOMPARE(put.json()["code"].toInt(-1), 0);
    const QJsonArray today
        = m_http.post("/api/get_tl", { { "username", user } }, session(id)).json()["data"].toArray();
    QVERIFY(today.size() >= 2); // the seeded lines and the new one
    // The first entry must be the line just stored, so the newest binding is expected first.
    const QJsonObject first = today.first().toObject();
    QCOMPARE(Encryptor().decrypt(first["ip"].toString().toUtf8()), QByteArray("192.0.2.77"));
    QCOMPARE(first["bind_time"].toString(), QString(now));
    // The country code "FR" comes back as the name "France".
    QCOMPARE(first["country"].toString(), QStringLiteral("France"));
    // Another account's name in the scrambled field is refused.
    QCOMPARE(m_http.post("/api/get_tl", { { "username", scrambled("x@y.z") } }, session(id))
                 .json()["code"]
                 .toInt(),
        1);
}

void TestDevService::registerWithMailedCode()
{
    // A fresh address, so send_code and register start with no account for it.
    const QByteArray email = "new.user@kavoli.test";
    QCOMPARE(m_http.post("/client/user/send_code", { { "email", scrambled(email) }, { "type", "register" } })
                 .json()["code"]
                 .toInt(-1),
        0);
    // Reads the mailed code from the service's control path instead of a mailbox; it must have six
    // characters.
    const QString code = m_http.get("/__control/code?email=" + email).json()["code"].toString();
    QCOMPARE(code.size(), 6);
    const Http::Fields form = { { "email", scrambled(email) }, { "password", "s3cret-pass" },
        { "re_password", "s3cret-pass" }, { "code", code.toUtf8() }, { "inviter_code", "" } };
    // Index 3 is the code field, so the field order in form matters here.
    Http::Fields wrongCode = form;
    wrongCode[3].second = "000000";
    QCOMPARE(m_http.post("/client/user/register", wrongCode).json()["code"].toInt(), 1);
    const QJsonObject o = m_http.post("/client/user/register", form).json();
    QCOMPARE(o["code"].toInt(-1), 0);
    QVERIFY(!o["data"]["session_id"].toString().isEmpty());
    const QString proxyPwd = o["data"]["info"]["pwd"].toString();
    // Registration must issue a separate proxy password, not echo the account password.
    QVERIFY(!proxyPwd.isEmpty() && proxyPwd != QStringLiteral("s3cret-pass"));
    QCOMPARE(m_http.post("/client/user/register", form).json()["code"].toInt(), 1); // code used up
    QCOMPARE(
        m_http.post("/client/user/login", { { "email", scrambled(email) }, { "password", "s3cret-pass" } })
            .json()["code"]
            .toInt(-1),
        0);
}

void TestDevService::catalogueDownloadsMatchTheirMd5Names_data()
{
    // key names the config field with the download URL; isArray says whether that file is a JSON
    // array or an object.
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("isArray");
    QTest::newRow("area") << "area_json" << true;
    QTest::newRow("isp") << "isp_json" << false;
    QTest::newRow("postal") << "postal_json" << false;
}

// The client keeps its copy when the address's last component holds the MD5 of the copy's plain text.
void TestDevService::catalogueDownloadsMatchTheirMd5Names()
{
    QFETCH(QString, key);
    QFETCH(bool, isArray);
    const QString url = m_http.post("/client/conf/config").json()["data"][key].toString();
    QVERIFY(url.startsWith(m_service.baseUrl() + "/files/json/"));
    // Strips the base URL so that the download goes through the same Http helper by path.
    const auto file = m_http.get(url.mid(m_service.baseUrl().size()));
    QCOMPARE(file.status, 200);
    const QString md5
        = QString::fromLatin1(QCryptographicHash::hash(file.body, QCryptographicHash::Md5).toHex());
    // The last URL component must contain the hex MD5 of the downloaded bytes; "contains" allows
    // extra text around the hash.
    QVERIFY2(url.section('/', -1).contains(md5), qPrintable(url + " " + md5));
    const QJsonDocument doc = QJsonDocument::fromJson(file.body);
    QCOMPARE(doc.isArray(), isArray);
    if (isArray)
        QVERIFY(doc.array().size() > 50);
    else
        QVERIFY(doc.object().contains("US"));
    // time_zone.json is fetched at a fixed path, not through config.
    QCOMPARE(m_http.get("/files/json/time_zone.json").json()["US"].toString(),
        QStringLiteral("Eastern Standard Time"));
}

void TestDevService::picturesLanguagesAndUpdate()
{
    const QByteArray pngSignature("\x89PNG\r\n\x1a\n", 8);
    const QJsonArray flags
        = m_http.post("/api/server/get_country", { { "limit", "0" } }).json()["data"].toArray();
    QVERIFY(flags.size() > 200);
    const QString flag = flags.first()["img"].toString();
    // Only the first flag is downloaded, and it must begin with the PNG signature.
    QVERIFY(m_http.get(flag.mid(m_service.baseUrl().size())).body.startsWith(pngSignature));
    const QJsonArray languages = m_http.post("/client/conf/support_la").json()["data"].toArray();
    QVERIFY(languages.size() >= 7);
    for (const QJsonValue &l : languages) {
        // Every language URL must serve a JSON object.
        const auto file = m_http.get(l["url"].toString().mid(m_service.baseUrl().size()));
        QVERIFY2(QJsonDocument::fromJson(file.body).isObject(), qPrintable(l["url"].toString()));
    }
    const QString down
        = m_http.post("/client/conf/check_version", { { "version", "122" }, { "type", "install" } })
              .json()["data"]["down_url"]
              .toString();
    // Version 122 with type install must get a download link to a file of exactly 256 KiB.
    const auto update = m_http.get(down.mid(m_service.baseUrl().size()));
    QCOMPARE(update.status, 200);
    QCOMPARE(update.body.size(), 256 * 1024);
    // A path that climbs out of /files/img with ".." must get 404.
    QCOMPARE(m_http.get("/files/img/../seed.json").status, 404);
}

void TestDevService::scrambledWholeReplies()
{
    // The whole reply is scrambled, so the raw body must not parse, while its decrypted form must
    // give code 0.
    const auto r = m_http.post("/api/set_port_session", { { "port", "10000" } });
    QVERIFY(!QJsonDocument::fromJson(r.body).isObject());
    const QJsonObject o = QJsonDocument::fromJson(Encryptor().decrypt(r.body)).object();
    QCOMPARE(o["code"].toInt(-1), 0);
    // The service's own refusals on these paths are scrambled too; an "error" fault stays plain JSON.
    const auto refused = m_http.post("/api/set_static_port");
    // A request without the port field is refused with code 1, and that refusal is also scrambled.
    QCOMPARE(QJsonDocument::fromJson(Encryptor().decrypt(refused.body)).object()["code"].toInt(), 1);
}

void TestDevService::faults_data()
{
    // Each row is one fault object; faults() adds the path before installing it.
    QTest::addColumn<QJsonObject>("fault");
    QTest::newRow("delay") << QJsonObject { { "mode", "delay" }, { "ms", 700 } };
    QTest::newRow("drop") << QJsonObject { { "mode", "drop" } };
    QTest::newRow("notjson") << QJsonObject { { "mode", "notjson" } };
    QTest::newRow("error") << QJsonObject { { "mode", "error" }, { "code", 7 },
        { "msg", "Line pool exhausted" } };
    QTest::newRow("http") << QJsonObject { { "mode", "http" }, { "code", 503 } };
    QTest::newRow("huge") << QJsonObject { { "mode", "huge" } };
}

void TestDevService::faults()
{
    QFETCH(QJsonObject, fault);
    const QString path = QStringLiteral("/client/conf/config");
    fault.insert("path", path);
    QVERIFY(m_service.fault(fault));
    QElapsedTimer timer;
    // Started just before the request, so the delay check measures the whole round trip.
    timer.start();
    const auto r = m_http.post(path);
    const QString mode = fault["mode"].toString();
    if (mode == "delay") {
        // A delay of 700 ms must hold the reply at least that long and still deliver a normal
        // answer.
        QVERIFY(timer.elapsed() >= 700);
        QCOMPARE(r.json()["code"].toInt(-1), 0);
    } else if (mode == "drop") {
        // drop closes the connection: no body and no status, so status stays 0.
        QCOMPARE(r.error, QNetworkReply::RemoteHostClosedError);
        QVERIFY(r.body.isEmpty());
        QCOMPARE(r.status, 0);
    } else if (mode == "notjson") {
        QCOMPARE(r.status, 200);
        QVERIFY(!r.body.isEmpty());
        // notjson gives status 200 with a body that does not parse as JSON.
        QVERIFY(QJsonDocument::fromJson(r.body).isNull());
    } else if (mode == "error") {
        QCOMPARE(r.json()["code"].toInt(), 7);
        QCOMPARE(r.json()["msg"].toString(), QStringLiteral("Line pool exhausted"));
    } else if (mode == "http") {
        QCOMPARE(r.status, 503);
        // The http mode sets only the status; Qt maps 503 to ServiceUnavailableError.
        QCOMPARE(r.error, QNetworkReply::ServiceUnavailableError);
    } else if (mode == "huge") {
        // huge must deliver more than 20 MiB holding over 50000 data entries, within the 30-second
        // limit of wait().
        QVERIFY(r.body.size() > 20 * 1024 * 1024);
        QVERIFY(QJsonDocument::fromJson(r.body).object()["data"].toArray().size() > 50000);
    }
    // Other paths are untouched.
    QCOMPARE(m_http.post("/client/msg/banner").json()["code"].toInt(-1), 0);
}

void TestDevService::faultCountLimitsRequests()
{
    // With count 2, the fault covers only the next two requests; the third gets the normal answer.
    QVERIFY(m_service.fault(
        { { "path", "/client/msg/banner" }, { "mode", "error" }, { "code", 9 }, { "count", 2 } }));
    QCOMPARE(m_http.post("/client/msg/banner").json()["code"].toInt(), 9);
    QCOMPARE(m_http.post("/client/msg/banner").json()["code"].toInt(), 9);
    QCOMPARE(m_http.post("/client/msg/banner").json()["code"].toInt(-1), 0);
    // Installed without a count, then removed by reset(); the last call checks that reset() clears
    // it.
    QVERIFY(m_service.fault({ { "path", "/client/msg/banner" }, { "mode", "error" }, { "code", 9 } }));
    QVERIFY(m_service.reset());
    QCOMPARE(m_http.post("/client/msg/banner").json()["code"].toInt(-1), 0);
}

void TestDevService::faultRequestsAreValidated()
{
    // Each body breaks one rule: an unknown mode, a path without a leading slash, a negative ms,
    // 42 as an HTTP code, a count of 0, an array instead of an object, and broken JSON.
    const char *const bad[] = { R"({"path":"/x","mode":"explode"})", R"({"path":"x","mode":"drop"})",
        R"({"path":"/x","mode":"delay","ms":-5})", R"({"path":"/x","mode":"http","code":42})",
        R"({"path":"/x","mode":"drop","count":0})", "[1,2]", "{not json" };
    for (const char *body : bad) {
        const auto r = m_http.postRaw("/__control/fault", body, "application/json");
        // A refusal must be status 400 with an "error" key, not the client envelope.
        QVERIFY2(r.status == 400 && r.json().contains("error"), body);
    }
}

void TestDevService::lastEchoesFields()
{
    // The headers go out along with the form so the record can be checked for both; the password
    // holds spaces to show fields are kept whole.
    m_http.post("/client/user/login",
        { { "email", scrambled(kDemoEmail) }, { "password", "pw with spaces" } },
        { { "version", "122" }, { "auth-name", "socks5" } });
    const QJsonObject last = m_service.last("/client/user/login");
    QCOMPARE(last["method"].toString(), QStringLiteral("POST"));
    QCOMPARE(last["path"].toString(), QStringLiteral("/client/user/login"));
    QCOMPARE(last["headers"]["auth-name"].toString(), QStringLiteral("socks5"));
    QCOMPARE(last["fields"]["password"].toString(), QStringLiteral("pw with spaces"));
    // fields_plain holds the decrypted form of scrambled fields; fields keeps what was sent.
    QCOMPARE(last["fields_plain"]["email"].toString(), QString(kDemoEmail));
    // A path that was never requested has no record and gets 404.
    QVERIFY(m_http.get("/__control/last?path=/never/asked").status == 404);
}

void TestDevService::malformedMultipartGetsEnvelope()
{
    const QByteArray body
        = "--xyz\r\nContent-Disposition: form-data; name=\"email\"\r\n\r\nabc\r\n--xyz-broken";
    const auto r = m_http.postRaw("/client/user/login", body, "multipart/form-data; boundary=xyz");
    QCOMPARE(r.status, 400);
    QVERIFY(r.json()["code"].isDouble());
    QCOMPARE(m_http.post("/client/msg/banner").json()["code"].toInt(-1), 0); // still serving
}

// Large uploads to made-up paths and to a known one: nothing is kept of the made-up ones, a cut-down
// record of the known one, and the memory stays near where it was.
void TestDevService::recordsStayBounded()
{
    // Memory figure of the service process in megabytes, as residentMegabytes reports it, taken
    // before the uploads.
    const int before = residentMegabytes(m_service.processId());
    const QByteArray big(16 * 1024 * 1024, 'A');
    // Eight 16 MiB uploads, 128 MiB in all, each to a path the service does not know.
    for (int i = 0; i < 8; ++i)
        QCOMPARE(m_http.post(QString("/made/up/%1").arg(i), { { "file", big } }).status, 404);
    QCOMPARE(m_http.post("/client/log/feedback", { { "cate", "bug" }, { "content", big } }).status, 200);
    QCOMPARE(m_http.get("/__control/last?path=/made/up/0").status, 404);
    const QJsonObject fields = m_service.last("/client/log/feedback")["fields"].toObject();
    QCOMPARE(fields["cate"].toString(), QStringLiteral("bug"));
    // Only the first 64 KiB (65536 characters) of an uploaded field is kept in the record.
    QCOMPARE(fields["content"].toString(), QString(64 * 1024, 'A'));
    const int after = residentMegabytes(m_service.processId());
    // Growth must stay under 100 MB, less than the 128 MiB sent to unknown paths.
    QVERIFY2(
        after - before < 100, qPrintable(QString("memory grew from %1 to %2 MB").arg(before).arg(after)));
}

// Header lines without end get 431 long before they could fill the memory.
void TestDevService::headerFloodRefused()
{
    const int before = residentMegabytes(m_service.processId());
    const QUrl base(m_service.baseUrl());
    // A raw socket, because QNetworkAccessManager cannot send header lines that never end.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(base.port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QCOMPARE(::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    // Request line and Host only, with no empty line, so the header section stays open.
    const QByteArray head = "GET /client/conf/config HTTP/1.1\r\nHost: " + base.authority().toUtf8() + "\r\n";
    // Each chunk is 16 lines of 1011 bytes ("X-Flood: " is 9 bytes, plus 1000 bytes and CRLF),
    // 16176 bytes per send.
    const QByteArray lines = ("X-Flood: " + QByteArray(1000, 'a') + "\r\n").repeated(16);
    // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of SIGPIPE,
    // which would end the test process.
    ssize_t n = ::send(fd, head.constData(), size_t(head.size()), MSG_NOSIGNAL);
    qint64 sent = 0;
    pollfd entry { fd, POLLIN, 0 };
    // Until the service answers, or 64 MiB.
    while (n > 0 && sent < 64 * 1024 * 1024 && ::poll(&entry, 1, 0) == 0) {
        n = ::send(fd, lines.constData(), size_t(lines.size()), MSG_NOSIGNAL);
        // A failed send returns -1, which is clamped so the running total does not go down.
        sent += qMax<ssize_t>(n, 0);
    }
    // 64 bytes is enough for the status line; reading one byte fewer keeps the zero terminator for
    // startsWith.
    char answer[64] = {};
    // Waits up to 5 seconds for the answer after sending stops.
    QVERIFY(::poll(&entry, 1, 5000) > 0);
    QVERIFY(::recv(fd, answer, sizeof answer - 1, 0) > 0);
    ::close(fd);
    QVERIFY2(QByteArray(answer).startsWith("HTTP/1.1 431 "), answer);
    const int after = residentMegabytes(m_service.processId());
    // The limit of 32 MB is half of the 64 MiB the loop may send.
    QVERIFY2(after - before < 32, qPrintable(QString("memory grew from %1 to %2 MB").arg(before).arg(after)));
    QCOMPARE(m_http.post("/client/msg/banner").json()["code"].toInt(-1), 0); // still serving
}

void TestDevService::httpsServesWithTheWrittenCa()
{
    // The CA file lives in a temporary directory that is removed when the function returns.
    QTemporaryDir dir;
    const QString ca = dir.filePath("ca.pem");
    // A second service on its own port, with TLS, beside the plain one the other tests use.
    DevService tls;
    QVERIFY2(tls.start({ "--https", "--ca-out", ca }), qPrintable(tls.errorString()));
    QVERIFY(tls.baseUrl().startsWith("https://127.0.0.1:"));
    // --data "" makes curl send an empty POST; -s hides progress while -S still prints errors.
    const auto curl = [&](const QStringList &extra) {
        QProcess p;
        p.start(
            "curl", extra + QStringList { "-s", "-S", "--data", "", tls.baseUrl() + "/client/conf/config" });
        // Waits up to 20 seconds; the exit code is read afterwards either way.
        p.waitForFinished(20000);
        return qMakePair(p.exitCode(), p.readAllStandardOutput());
    };
    // Trusting only the written CA must give a successful transfer with code 0 in the reply.
    const auto trusted = curl({ "--cacert", ca });
    QCOMPARE(trusted.first, 0);
    QCOMPARE(QJsonDocument::fromJson(trusted.second).object()["code"].toInt(-1), 0);
    // Without --cacert, curl does not trust the written CA and must exit with 60.
    QCOMPARE(curl({}).first, 60); // peer certificate cannot be verified
}

// Uses QCoreApplication, with no GUI; its event loop drives the waits in Http::wait.
QTEST_GUILESS_MAIN(TestDevService)
#include "tst_devservice.moc"
