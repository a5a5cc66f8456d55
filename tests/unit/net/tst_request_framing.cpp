/*
 * Checks how outgoing requests are framed. requestHeaders turns a RequestIdentity and a timestamp
 * into a fixed, ordered list of name/value pairs, and applyRequestHeaders must set the same names
 * in the same order on a QNetworkRequest. The endpoint catalogue is checked for its size, unique
 * paths, the service base of each path, and the field names marked scrambled.
 * Controller::getRandomString is checked for its length, its letters and how often values repeat.
 */
#include "controller/controller.h"
#include "net/endpoints.h"
#include "net/request_headers.h"

#include <QNetworkRequest>
#include <QSet>
#include <QtTest>

class TestRequestFraming : public QObject
{
    Q_OBJECT

private slots:
    void headersInOrder();
    void headersBeforeSignIn();
    void catalogueRows();
    void catalogueFields_data();
    void catalogueFields();
    void randomString();
};

void TestRequestFraming::headersInOrder()
{
    RequestIdentity id;
    id.sessionId = "sess";
    id.uid = 42;
    id.username = "user@example.test";
    id.languageName = "Chinese";
    id.timeZone = "Asia/Shanghai";
    id.languageCode = "zh-tw";
    id.unionId = "0123456789abcdef0123456789abcdef";
    id.version = "122";
    id.signToken = "tok";
    id.system = "windows10";
    // The timestamp is passed in, so the list is deterministic and the value shows up as the
    // "timestamp" header.
    const HeaderList headers = requestHeaders(id, 1700000000);
    // Fifteen headers; auth-name, platform, oem and channel hold fixed values that do not come
    // from the identity.
    const HeaderList expected { { "session-id", "sess" }, { "auth-name", "socks5" }, { "platform", "pc" },
        { "oem", "Tamsel" }, { "language", "Chinese" }, { "time-zone", "Asia/Shanghai" },
        { "channel", "normal" }, { "uid", "42" }, { "sign", "tok" }, { "lang", "zh-tw" },
        { "union-id", "0123456789abcdef0123456789abcdef" }, { "version", "122" },
        { "timestamp", "1700000000" }, { "username", "user@example.test" }, { "system", "windows10" } };
    QCOMPARE(headers, expected);

    QNetworkRequest request;
    applyRequestHeaders(request, id, 1700000000);
    QList<QByteArray> names;
    for (const auto &h : expected)
        names << h.first;
    // rawHeaderList keeps insertion order, so this shows that applyRequestHeaders sets the headers
    // in list order.
    QCOMPARE(request.rawHeaderList(), names);
}

void TestRequestFraming::headersBeforeSignIn()
{
    // The indexes 0, 7 and 13 are the positions of session-id, uid and username in the order
    // above; a default identity gives empty strings and uid "0".
    const HeaderList headers = requestHeaders(RequestIdentity(), 1);
    QCOMPARE(headers.at(0), qMakePair(QByteArray("session-id"), QByteArray()));
    QCOMPARE(headers.at(7), qMakePair(QByteArray("uid"), QByteArray("0")));
    QCOMPARE(headers.at(13), qMakePair(QByteArray("username"), QByteArray()));
}

void TestRequestFraming::catalogueRows()
{
    const QVector<Endpoint> &all = endpoints::all();
    // Exactly 51 rows; adding or removing an endpoint changes this count.
    QCOMPARE(all.size(), 51);
    QSet<QString> paths;
    for (const Endpoint &e : all) {
        const QString path = QString::fromLatin1(e.path);
        // A repeated path fails, and the message names it.
        QVERIFY2(!paths.contains(path), e.path);
        paths.insert(path);
        if (path.startsWith("/client/"))
            QCOMPARE(e.base, ServiceBase::Client);
    }
    // These /api/ paths use different bases, so the prefix alone does not decide the base outside
    // /client/.
    QCOMPARE(endpoints::find("/api/get_server_status")->base, ServiceBase::Local);
    QCOMPARE(endpoints::find("/api/set_port_session")->base, ServiceBase::Local);
    QCOMPARE(endpoints::find("/api/port_traffic")->base, ServiceBase::Local);
    QCOMPARE(endpoints::find("/api/collect_list")->base, ServiceBase::Api);
    // find matches the whole path; a prefix of a known path gives null.
    QVERIFY(!endpoints::find("/api/collect_lis"));
}

void TestRequestFraming::catalogueFields_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("fields"); // name, "*" after a scrambled one
    // Traced: "email* password" means email is scrambled and password is sent as it is.
    QTest::newRow("login") << "/client/user/login"
                           << "email* password";
    QTest::newRow("logout") << "/client/user/logout"
                            << "";
    QTest::newRow("register") << "/client/user/register"
                              << "email* password re_password code inviter_code";
    QTest::newRow("put_tl") << "/api/put_tl"
                            << "username* bind_time sn server ip country state city area";
    QTest::newRow("collect") << "/api/collect"
                             << "username* ip* collect";
    QTest::newRow("set_port_session")
        << "/api/set_port_session"
        << "user_session* area session_id port open_port* sn server ip forward sync operator pool_tag";
    // Field names may hold hyphens, as with session-id here.
    QTest::newRow("static_balance") << "/client/user/static_balance"
                                    << "session-id uid username";
    // An empty string means the catalogue lists no fields for this path.
    QTest::newRow("line list: caller composes") << "/api/v2/get_line_list"
                                                << "";
}

void TestRequestFraming::catalogueFields()
{
    QFETCH(QString, path);
    QFETCH(QString, fields);
    const Endpoint *e = endpoints::find(path);
    QVERIFY(e);
    QStringList names;
    // Names are joined by spaces, so a path with no fields compares as "".
    for (const EndpointField &f : endpoints::fields(*e))
        names << f.name + (f.scrambled ? "*" : "");
    QCOMPARE(names.join(' '), fields);
}

void TestRequestFraming::randomString()
{
    const QString a = Controller::getRandomString(7);
    QCOMPARE(a.size(), 7);
    // Only ASCII letters, upper or lower case.
    QVERIFY(QRegularExpression("^[a-zA-Z]{7}$").match(a).hasMatch());
    // Batches of bindings draw many in the same millisecond; they must still differ.
    QSet<QString> drawn;
    for (int i = 0; i < 200; ++i)
        drawn.insert(Controller::getRandomString(7));
    // 200 draws with no repeat.
    QCOMPARE(drawn.size(), 200);
    // A length of 0 gives an empty string.
    QCOMPARE(Controller::getRandomString(0), QString());
}

QTEST_APPLESS_MAIN(TestRequestFraming)
#include "tst_request_framing.moc"
