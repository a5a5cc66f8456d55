/*
 * Table-driven tests for the transit code. They cover parsing of SOCKS5 requests, replies and
 * greetings, host:port and command-line arguments, blanking of -pwd values in the argument area,
 * the control handler, the line list parser and the size bound on report datagrams. FakeActions
 * stands in for the service: handleControl calls it, and a test then reads its fields to see which
 * action was chosen and with which values. Byte inputs are written as hex text and turned into
 * bytes by hex().
 */
#include "transit/control.h"
#include "transit/extraction.h"
#include "transit/process_table.h"
#include "transit/scramble.h"
#include "transit/settings.h"
#include "transit/socks5.h"
#include "transit/validate.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <cstring>

using namespace transit;

namespace {

// Lets rows spell raw packets as hex text instead of byte arrays.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

int codeOf(const std::string &json)
{
    // Gives -1000 when the body is not a JSON object or has no numeric code, so a broken answer
    // never equals an expected 0 or 1.
    return QJsonDocument::fromJson(QByteArray::fromStdString(json)).object().value("code").toInt(-1000);
}

// Records what the control interface asked of the service.
class FakeActions : public ControlActions
{
public:
    // A default status is enough, since no test here reads it.
    ServiceStatus status() const override { return {}; }
    // Keeps the port and line so bindUpstream can compare them. Each action here answers with an
    // empty string.
    std::string bind(int port, const Line &line) override
    {
        boundPort = port;
        bound = line;
        return {};
    }
    std::string release(int port) override
    {
        releasedPort = port;
        return {};
    }
    void releaseAll() override { releasedAll = true; }
    void restart(const std::string &user, const std::string &, const std::string &) override
    {
        restartedFor = user;
    }
    void requestStop() override { stopped = true; }
    void setDomain(const std::string &value) override { m_domain = value; }
    std::string domain() const override { return m_domain; }
    // A fixed value, so answers that include the API port stay predictable.
    int apiPort() const override { return 8890; }

    // The zero and empty defaults mean "never called". bindUpstream relies on boundPort still
    // being 0 after a rejected request.
    int boundPort = 0;
    Line bound;
    int releasedPort = 0;
    bool releasedAll = false;
    bool stopped = false;
    std::string restartedFor;
    std::string m_domain;
};

std::map<std::string, std::string> bindFields(const std::string &server)
{
    // Only server varies between rows. user_session and open_port go through scramble() while the
    // rest stay plain. port and open_port are both 10001, which bindUpstream expects back as
    // boundPort and openPort.
    return { { "user_session", scramble("demo@kavoli.test") }, { "area", "US-random-random" },
        { "session_id", "id" }, { "port", "10001" }, { "open_port", scramble("10001") }, { "sn", "sn" },
        { "server", server }, { "ip", "203.0.113.7" }, { "forward", "f" }, { "sync", "1" },
        { "operator", "op" }, { "pool_tag", "p" } };
}

} // namespace

// Needed so socks5::Status can be a QTest data column and be compared by QCOMPARE.
Q_DECLARE_METATYPE(socks5::Status)

class TestTransitParsers : public QObject
{
    Q_OBJECT

private slots:
    void request_data();
    void request();
    void reply_data();
    void reply();
    void greetingNeedsAllMethods();
    void hostPort_data();
    void hostPort();
    void arguments_data();
    void arguments();
    void passwordHiddenFromProcessTable_data();
    void passwordHiddenFromProcessTable();
    void bindUpstream_data();
    void bindUpstream();
    void controlLoopbackOnly();
    void lineListSkipsBadEntries();
    void reportFitsTheClientsBuffer_data();
    void reportFitsTheClientsBuffer();
};

void TestTransitParsers::request_data()
{
    // host and port are compared only for Ok rows, error only for Bad rows. NeedMore rows are
    // cut-off requests, for which the parser must wait instead of failing.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<socks5::Status>("status");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("error");
    QTest::newRow("ipv4") << hex("050100017f0000010050") << socks5::Status::Ok << "127.0.0.1" << 80 << 0;
    QTest::newRow("ipv6") << hex("05010004000000000000000000000000000000011f90") << socks5::Status::Ok
                          << "::1" << 8080 << 0;
    QTest::newRow("domain kept unresolved")
        << hex("050100030b6578616d706c652e6f726701bb") << socks5::Status::Ok << "example.org" << 443 << 0;
    QTest::newRow("one byte short") << hex("050100017f00000100") << socks5::Status::NeedMore << "" << 0 << 0;
    QTest::newRow("domain length unread") << hex("05010003") << socks5::Status::NeedMore << "" << 0 << 0;
    QTest::newRow("empty domain") << hex("0501000300") << socks5::Status::Bad << "" << 0 << 4;
    // The zero bytes added at the end make the input long enough, so the parser has to reject it
    // on content rather than ask for more.
    QTest::newRow("domain with NUL") << hex("05010003026100") + QByteArray(2, '\0') << socks5::Status::Bad
                                     << "" << 0 << 4;
    QTest::newRow("bind command") << hex("050200017f0000010050") << socks5::Status::Bad << "" << 0 << 7;
    QTest::newRow("udp associate") << hex("050300017f0000010050") << socks5::Status::Bad << "" << 0 << 7;
    QTest::newRow("address type 9") << hex("050100097f0000010050") << socks5::Status::Bad << "" << 0 << 8;
    QTest::newRow("version 4") << hex("040100017f0000010050") << socks5::Status::Bad << "" << 0 << 1;
    QTest::newRow("reserved byte set") << hex("050101017f0000010050") << socks5::Status::Bad << "" << 0 << 1;
}

void TestTransitParsers::request()
{
    QFETCH(QByteArray, bytes);
    QFETCH(socks5::Status, status);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(int, error);
    socks5::Request request;
    // The parser works on a raw pointer and length, so the QByteArray is reinterpreted as unsigned
    // bytes.
    QCOMPARE(socks5::parseRequest(
                 reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()), request),
        status);
    if (status == socks5::Status::Ok) {
        QCOMPARE(QString::fromStdString(request.host), host);
        QCOMPARE(int(request.port), port);
        // On success the parser must count exactly the whole input as one request.
        QCOMPARE(request.size, size_t(bytes.size()));
    }
    if (status == socks5::Status::Bad)
        QCOMPARE(int(request.error), error);
}

void TestTransitParsers::reply_data()
{
    // size is how many bytes the reply takes. In the first row 10 of the 12 bytes belong to the
    // reply, so data after it is left for the caller.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<socks5::Status>("status");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("code");
    QTest::newRow("ipv4 success with data after it")
        << hex("05000001000000000000ffff") << socks5::Status::Ok << 10 << 0;
    QTest::newRow("refused") << hex("05050001000000000000") << socks5::Status::Ok << 10 << 5;
    QTest::newRow("domain bound address") << hex("05000003016100aa") << socks5::Status::Ok << 8 << 0;
    QTest::newRow("partial ipv6") << hex("0500000400000000") << socks5::Status::NeedMore << 0 << 0;
    QTest::newRow("garbage") << hex("485454502f312e31") << socks5::Status::Bad << 0 << 0;
}

void TestTransitParsers::reply()
{
    QFETCH(QByteArray, bytes);
    QFETCH(socks5::Status, status);
    QFETCH(int, size);
    QFETCH(int, code);
    size_t parsedSize = 0;
    // 0xEE differs from every expected code (0 and 5), so a parser that never writes the code
    // fails the comparison.
    uint8_t parsedCode = 0xEE;
    QCOMPARE(socks5::parseReply(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()),
                 parsedSize, parsedCode),
        status);
    if (status == socks5::Status::Ok) {
        QCOMPARE(int(parsedSize), size);
        QCOMPARE(int(parsedCode), code);
    }
}

void TestTransitParsers::greetingNeedsAllMethods()
{
    // The greeting's method bytes follow a count. Four bytes leave one method unread, so the
    // parser must wait; five bytes complete it with a size of 5.
    const uint8_t greeting[] = { 5, 3, 1, 2, 0 };
    socks5::Greeting parsed;
    QCOMPARE(socks5::parseGreeting(greeting, 4, parsed), socks5::Status::NeedMore);
    QCOMPARE(socks5::parseGreeting(greeting, 5, parsed), socks5::Status::Ok);
    QVERIFY(parsed.offersNoAuth && parsed.offersUserPass);
    QCOMPARE(parsed.size, size_t(5));
    const uint8_t none[] = { 5, 0 };
    // A greeting that lists no methods is rejected outright.
    QCOMPARE(socks5::parseGreeting(none, 2, parsed), socks5::Status::Bad);
    // buildAuth gives an empty string both for an empty user and for a 256-byte user, one byte
    // more than 255.
    QCOMPARE(socks5::buildAuth("", "x"), std::string());
    QCOMPARE(socks5::buildAuth(std::string(256, 'u'), "x"), std::string());
}

void TestTransitParsers::hostPort_data()
{
    // Accepted forms need the port after the last colon, digits only, from 1 to 65535. IPv6
    // literals must be bracketed, and name labels must be non-empty, not start with a hyphen and
    // be at most 63 characters.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::newRow("ipv4") << "127.0.0.1:1080" << true << "127.0.0.1" << 1080;
    QTest::newRow("name") << "proxy-1.kavoli.test:20000" << true << "proxy-1.kavoli.test" << 20000;
    QTest::newRow("bracketed ipv6") << "[::1]:1080" << true << "::1" << 1080;
    QTest::newRow("bare ipv6") << "::1:1080" << false << "" << 0;
    QTest::newRow("port zero") << "host:0" << false << "" << 0;
    QTest::newRow("port too big") << "host:65536" << false << "" << 0;
    QTest::newRow("signed port") << "host:+80" << false << "" << 0;
    QTest::newRow("no port") << "host" << false << "" << 0;
    QTest::newRow("space in name") << "a b:80" << false << "" << 0;
    QTest::newRow("empty label") << "a..b:80" << false << "" << 0;
    QTest::newRow("leading hyphen") << "-a.b:80" << false << "" << 0;
    // 64 characters is one over the 63 allowed per label.
    QTest::newRow("label of 64") << QString(64, 'a') + ".b:80" << false << "" << 0;
}

void TestTransitParsers::hostPort()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QString, host);
    QFETCH(int, port);
    const auto parsed = parseHostPort(text.toStdString());
    // parseHostPort's result converts to false when the text is rejected, and only then are host
    // and port left unchecked.
    QCOMPARE(bool(parsed), valid);
    if (parsed) {
        QCOMPARE(QString::fromStdString(parsed->host), host);
        QCOMPARE(int(parsed->port), port);
    }
}

void TestTransitParsers::arguments_data()
{
    // error is the exact message expected. An empty error means parsing succeeded and settings is
    // present.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");
    const QStringList six { "-api_port=8890", "-user=a@b.c", "-pwd=p", "-proxy_port_start=40000",
        "-proxy_port_num=3", "-intranet_ip=127.0.0.1" };
    QTest::newRow("the six") << six << "";
    QTest::newRow("with session and report")
        << (six + QStringList { "-session=s", "-tcpport=127.0.0.1:5000" }) << "";
    // A report address with an empty port is still accepted.
    QTest::newRow("report port not known yet") << (six + QStringList { "-tcpport=127.0.0.1:" }) << "";
    QTest::newRow("report not on loopback")
        << (six + QStringList { "-tcpport=192.0.2.1:5000" }) << "report address must be a loopback host:port";
    QTest::newRow("unknown argument") << (six + QStringList { "-verbose=1" }) << "unknown argument -verbose";
    // Start 40000 with 3 ports covers 40000 to 40002, so api port 40001 falls inside the range.
    QTest::newRow("api port in the range") << QStringList { "-api_port=40001", "-proxy_port_start=40000",
        "-proxy_port_num=3" } << "api port inside the proxy port range";
    // 65535 and 2 ports would need port 65536.
    QTest::newRow("range past 65535")
        << QStringList { "-proxy_port_start=65535", "-proxy_port_num=2" } << "proxy port range out of bounds";
    QTest::newRow("intranet name") << QStringList { "-intranet_ip=localhost" }
                                   << "intranet address is not an IP address";
    QTest::newRow("bare word") << QStringList { "start" } << "argument without -name=value form";
}

void TestTransitParsers::arguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    // The first entry plays the program name, as argv[0] does.
    std::vector<std::string> storage { "proxyTamselS5" };
    for (const QString &argument : arguments)
        storage.push_back(argument.toStdString());
    std::vector<char *> argv;
    // Pointers are taken only after storage is complete, so no later push_back can move the
    // strings under them.
    for (auto &text : storage)
        argv.push_back(text.data());
    const ParseResult result = parseArguments(int(argv.size()), argv.data());
    QCOMPARE(QString::fromStdString(result.error), error);
    QCOMPARE(bool(result.settings), error.isEmpty());
}

// The argument area as the kernel lays it out: the process table shows it up to the first NUL once its
// last byte is not a NUL, else all of it with NULs between the arguments.
void TestTransitParsers::passwordHiddenFromProcessTable_data()
{
    QTest::addColumn<QStringList>("arguments");
    // shown is the area read up to its first NUL after blanking, and hidden is how many -pwd
    // values were blanked. An empty -pwd value counts as nothing to hide.
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("hidden");
    QTest::newRow("password in the middle")
        << QStringList { "prog", "-user=a@b.c", "-pwd=secret", "-x=1" } << "prog -user=a@b.c -pwd= -x=1" << 1;
    QTest::newRow("password last") << QStringList { "prog", "-pwd=s" } << "prog -pwd=" << 1;
    QTest::newRow("two passwords") << QStringList { "prog", "-pwd=one", "-pwd=two" }
                                   << "prog -pwd= -pwd=" << 2;
    QTest::newRow("empty password") << QStringList { "prog", "-pwd=", "-x=1" } << "" << 0;
    QTest::newRow("no password") << QStringList { "prog", "-user=a" } << "" << 0;
}

void TestTransitParsers::passwordHiddenFromProcessTable()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, shown);
    QFETCH(int, hidden);
    // Each argument is written with its NUL, back to back, and argv points at each start, as the
    // kernel lays them out.
    QByteArray area;
    std::vector<int> offsets;
    for (const QString &argument : arguments) {
        offsets.push_back(area.size());
        area += argument.toUtf8() + '\0';
    }
    // The untouched copy proves the area is left exactly as it was when nothing is hidden.
    const QByteArray original = area;
    std::vector<char *> argv;
    for (int offset : offsets)
        argv.push_back(area.data() + offset);
    QCOMPARE(hidePasswordArguments(int(argv.size()), argv.data()), hidden);
    for (int i = 0; i < arguments.size(); ++i)
        QCOMPARE(QString(argv[size_t(i)]), arguments[i]); // later parsing reads the saved copy
    if (hidden == 0) {
        QCOMPARE(area, original);
        return;
    }
    // Example "prog -pwd=s": the 12 bytes "prog\0-pwd=s\0" become "prog -pwd=" followed by one NUL
    // and a space. The last byte is then not a NUL, and the shown text is 10 characters.
    QVERIFY(area.back() != '\0');
    QCOMPARE(QString(area.left(area.indexOf('\0'))), shown);
    // Everything after the shown text must be NULs, with a single space as the final byte.
    QCOMPARE(area.mid(shown.size()), QByteArray(area.size() - shown.size() - 1, '\0') + ' ');
}

void TestTransitParsers::bindUpstream_data()
{
    // server is either host:port or a bare port, which is paired with the configured proxy domain.
    // code 0 means bound and 1 means refused.
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("domain");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::newRow("host and port") << "198.51.100.1:20000"
                                   << "" << 0 << "198.51.100.1" << 20000;
    QTest::newRow("port on the proxy domain") << "20001"
                                              << "proxy.kavoli.test" << 0 << "proxy.kavoli.test" << 20001;
    // A bare port with no domain set is refused.
    QTest::newRow("port without a domain") << "20001"
                                           << "" << 1 << "" << 0;
    QTest::newRow("garbage") << "x:y:z"
                             << "proxy.kavoli.test" << 1 << "" << 0;
}

void TestTransitParsers::bindUpstream()
{
    QFETCH(QString, server);
    QFETCH(QString, domain);
    QFETCH(int, code);
    QFETCH(QString, host);
    QFETCH(int, port);
    FakeActions actions;
    actions.setDomain(domain.toStdString());
    const ControlAnswer answer
        = handleControl({ "/api/set_port_session", bindFields(server.toStdString()), true }, actions);
    // This answer's body has to be unscrambled before its code can be read, while the /stop answer
    // below is read as it is.
    QCOMPARE(codeOf(unscramble(answer.body)), code);
    if (code == 0) {
        QCOMPARE(actions.boundPort, 10001);
        QCOMPARE(QString::fromStdString(actions.bound.upstreamHost), host);
        QCOMPARE(int(actions.bound.upstreamPort), port);
        // openPort comes from the scrambled open_port field, which holds 10001.
        QCOMPARE(actions.bound.openPort, 10001);
        QCOMPARE(actions.bound.type, std::string("normal"));
    } else {
        // A refused request must not reach bind at all.
        QCOMPARE(actions.boundPort, 0);
    }
}

void TestTransitParsers::controlLoopbackOnly()
{
    FakeActions actions;
    // A request not from loopback gets HTTP 403, and stop is never requested.
    const ControlAnswer refused = handleControl({ "/stop", {}, false }, actions);
    QCOMPARE(refused.httpStatus, 403);
    QVERIFY(!actions.stopped);
    QCOMPARE(codeOf(handleControl({ "/stop", {}, true }, actions).body), 0);
    QVERIFY(actions.stopped);
}

void TestTransitParsers::lineListSkipsBadEntries()
{
    // There are four entries. The first has a scrambled ip and a valid server. The second's ip was
    // not passed through scramble. The third's server has no port, and the last is a bare number.
    // Only the first may survive.
    const std::string body = "{\"code\":0,\"data\":["
                             "{\"ip\":\""
        + scramble("198.51.100.5")
        + "\",\"server\":\"127.0.0.1:1080\",\"city\":\"Dallas\",\"country\":\"US\",\"isp\":\"I\"},"
          "{\"ip\":\"198.51.100.6\",\"server\":\"127.0.0.1:1080\"},"
          "{\"ip\":\""
        + scramble("198.51.100.7") + "\",\"server\":\"nowhere\"},7]}";
    std::vector<Line> lines;
    // An empty return means success.
    QCOMPARE(parseLineList(body, "", lines), std::string());
    QCOMPARE(lines.size(), size_t(1));
    QCOMPARE(lines[0].ip, std::string("198.51.100.5"));
    QCOMPARE(lines[0].upstreamPort, uint16_t(1080));
    // A non-zero code returns the body's msg as the error.
    QCOMPARE(parseLineList("{\"code\":3,\"msg\":\"quota\"}", "", lines), std::string("quota"));
    // A body that is not JSON must give some error text.
    QVERIFY(!parseLineList("<html>", "", lines).empty());
}

void TestTransitParsers::reportFitsTheClientsBuffer_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("city");
    QTest::addColumn<QString>("country");
    QTest::addColumn<QString>("isp");
    // 63+1+63+1+63+1+61 makes a 253-character name whose labels all stay within 63.
    const QString host
        = QString(63, 'a') + "." + QString(63, 'b') + "." + QString(63, 'c') + "." + QString(61, 'd');
    QTest::newRow("short values") << "198.51.100.7"
                                  << "Dallas"
                                  << "US"
                                  << "Example ISP";
    QTest::newRow("long plain values") << host << QString(128, 'c') << QString(128, 'k') << QString(128, 'i');
    // In UTF-8 the city is 380 bytes and the country 128. The last value repeats a four-byte UTF-8
    // sequence, so a cut in the wrong place would split a character.
    QTest::newRow("multi-byte values")
        << "198.51.100.7" << QString("東京都").repeated(42) + "ab"
        << QString("Ελλάδα").repeated(10) + "abcdefgh" << QString::fromUtf8("\xF0\x9F\x93\xA1").repeated(32);
    // Every character of these values needs a JSON escape, so each encodes to twice its length.
    QTest::newRow("values that need escapes")
        << host << QString("\"\\").repeated(64) << "US" << QString("a\"").repeated(64);
}

// Every report reaches the client whole and parses, with its address and port as they are.
void TestTransitParsers::reportFitsTheClientsBuffer()
{
    QFETCH(QString, ip);
    QFETCH(QString, city);
    QFETCH(QString, country);
    QFETCH(QString, isp);
    BoundLine bound;
    bound.port = 40000;
    bound.line.ip = ip.toStdString();
    bound.line.city = city.toStdString();
    bound.line.country = country.toStdString();
    bound.line.isp = isp.toStdString();
    const std::string datagram = apiForwardDatagram(bound);
    // Even with every value at its longest, the datagram must never exceed kMaxReportDatagram.
    QVERIFY(datagram.size() <= kMaxReportDatagram);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(datagram), &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    const QJsonObject forward = document.object().value("ApiForward").toObject();
    QCOMPARE(forward.value("bind_ip").toString(), ip);
    // The port is sent as the string "40000", not a number.
    QCOMPARE(forward.value("port").toString(), QString("40000"));
    const QString sent[] = { forward.value("city").toString(), forward.value("country").toString(),
        forward.value("Isp").toString() };
    const QString given[] = { city, country, isp };
    // Set when any of the three values arrived shorter than it was given.
    bool shortened = false;
    for (int i = 0; i < 3; ++i) {
        // Being a prefix means values are only ever cut at their end, never changed inside.
        QVERIFY2(given[i].startsWith(sent[i]), qPrintable(sent[i]));
        // No replacement character means no UTF-8 sequence was split. No trailing 0xD83D means a
        // four-byte character was not cut in half.
        QVERIFY(!sent[i].contains(QChar::ReplacementCharacter) && !sent[i].endsWith(QChar(0xD83D)));
        shortened = shortened || sent[i] != given[i];
    }
    if (shortened) // no more than needed, and the shortest value kept whole or nearly so
        QVERIFY2(datagram.size() > kMaxReportDatagram - 8, std::to_string(datagram.size()).c_str());
}

QTEST_GUILESS_MAIN(TestTransitParsers)
#include "tst_transit_parsers.moc"
