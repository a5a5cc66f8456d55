// The request reader of our HTTP servers: requests are read whole, in any pieces, and refused as soon as
// they break a limit or the syntax.
#include "http/request_reader.h"

#include <QtTest>

class TestHttpRequestReader : public QObject
{
    Q_OBJECT

private slots:
    void read_data();
    void read();
    void continueIsAskedAfterTheHead();
};

namespace {

// Besides the given headers, each request carries Host and a Content-Length equal to the body
// size, so it always has two headers more than it is passed.
QByteArray request(const QByteArray &headers, const QByteArray &body = {})
{
    return "POST /api/get_server_status HTTP/1.1\r\nHost: 127.0.0.1:8890\r\n" + headers
        + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// What the reader made of the bytes: "METHOD path?query [body]" per request, or "refused NNN", or "more".
QString readAll(const QByteArray &input, int piece)
{
    http::Limits limits;
    http::RequestReader reader(limits);
    QStringList out;
    // Feeding stops once the reader refuses, since later bytes cannot change the answer.
    for (int at = 0; at < input.size() && reader.status() != http::RequestReader::Status::Refused;
         at += piece) {
        // The last piece may be shorter than piece; qMin keeps the size inside the input.
        reader.feed(input.constData() + at, size_t(qMin(piece, input.size() - at)));
        // One feed can finish several requests, so take is repeated while the status stays
        // Complete.
        while (reader.status() == http::RequestReader::Status::Complete) {
            const http::Request r = reader.take();
            out << QString::fromStdString(
                r.method + " " + r.path + (r.query.empty() ? "" : "?" + r.query) + " [" + r.body + "]");
        }
    }
    if (reader.status() == http::RequestReader::Status::Refused)
        out << QString("refused %1").arg(reader.refusal());
    else if (!reader.idle())
        out << "more";
    return out.join(" | ");
}

} // namespace

void TestHttpRequestReader::read_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("expected");
    const QByteArray emptyForm = "--boundary_.oOo._Ab+/cD--\r\n";
    QTest::newRow("empty form") << request(
        "Content-Type: multipart/form-data; boundary=\"boundary_.oOo._Ab+/cD\"\r\n", emptyForm)
                                << QString("POST /api/get_server_status [" + emptyForm + "]");
    // Without Content-Length the request ends at the blank line with an empty body.
    QTest::newRow("no body") << QByteArray("POST /stop HTTP/1.1\r\nHost: h\r\n\r\n") << "POST /stop []";
    // Two whole requests and the head of a third with no blank line yet: two answers, then "more".
    QTest::newRow("two in a row, the second incomplete")
        << request("", "a=1") + request("", "b=2") + "GET /v1/ips?num=1 HTTP/1.1\r\n"
        << "POST /api/get_server_status [a=1] | POST /api/get_server_status [b=2] | more";
    // Empty lines ahead of the request line are skipped.
    QTest::newRow("empty lines before a request")
        << "\r\n\r\n" + request("", "x") << "POST /api/get_server_status [x]";
    // The path is percent-decoded, %69 becoming "i", while the query is kept as is; HTTP/1.0 is
    // read too.
    QTest::newRow("escaped path") << QByteArray("GET /v1/%69ps?port=1 HTTP/1.0\r\n\r\n")
                                  << "GET /v1/ips?port=1 []";
    const auto headers = [](int count) { // besides Host and Content-Length
        QByteArray out;
        for (int i = 0; i < count; ++i)
            out += "X-" + QByteArray::number(i) + ": a\r\n";
        return out;
    };
    // 62 extra headers plus Host and Content-Length make 64, which is accepted; one more makes 65,
    // refused with 431.
    QTest::newRow("64 headers") << request(headers(62)) << "POST /api/get_server_status []";
    QTest::newRow("65 headers") << request(headers(63)) << "refused 431";
    // Cut to 17100 bytes, the head is still unfinished when it passes 16 KiB, so the refusal comes
    // while reading, not when the head ends.
    QTest::newRow("head over 16 KiB, unfinished")
        << request("X-Long: " + QByteArray(17000, 'a')).left(17100) << "refused 431";
    // A request line over 9000 bytes long with no end is refused with 414 before it completes.
    QTest::newRow("request line over 8 KiB") << "GET /" + QByteArray(9000, 'a') << "refused 414";
    // 65537 is one byte over 64 KiB; the refusal comes from the header alone, with no body sent.
    QTest::newRow("body over the limit")
        << QByteArray("POST / HTTP/1.1\r\nContent-Length: 65537\r\n\r\n") << "refused 413";
    QTest::newRow("chunked body") << QByteArray("POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n")
                                  << "refused 411";
    QTest::newRow("two lengths") << QByteArray(
        "POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n")
                                 << "refused 400";
    // A length with a sign is refused, even though the body matches it.
    QTest::newRow("signed length") << QByteArray("POST / HTTP/1.1\r\nContent-Length: +1\r\n\r\nx")
                                   << "refused 400";
    // A continuation line, a space before the colon and a control byte in a value are each refused
    // with 400.
    QTest::newRow("folded header") << QByteArray("GET / HTTP/1.1\r\nX-A: a\r\n b\r\n\r\n") << "refused 400";
    QTest::newRow("space before the colon")
        << QByteArray("GET / HTTP/1.1\r\nHost : h\r\n\r\n") << "refused 400";
    QTest::newRow("control character in a value")
        << QByteArray("GET / HTTP/1.1\r\nX-A: a\x01\r\n\r\n") << "refused 400";
    // Only a path is accepted as the target; an absolute address is refused.
    QTest::newRow("absolute address") << QByteArray("GET http://h/ HTTP/1.1\r\n\r\n") << "refused 400";
    QTest::newRow("HTTP/2") << QByteArray("GET / HTTP/2.0\r\n\r\n") << "refused 505";
}

void TestHttpRequestReader::read()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, expected);
    // Read once whole and once byte by byte; both answers must match, so nothing depends on where
    // the input is split.
    QCOMPARE(readAll(input, input.size()), expected);
    QCOMPARE(readAll(input, 1), expected); // one byte at a time, as a slow client sends it
}

void TestHttpRequestReader::continueIsAskedAfterTheHead()
{
    http::RequestReader reader { http::Limits() };
    const std::string head = "POST /x HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 2\r\n\r\n";
    reader.feed(head.data(), head.size());
    // Asked as soon as the head is in, before any body byte arrives.
    QVERIFY(reader.wantsContinue());
    reader.feed("ab", 2);
    QVERIFY(reader.status() == http::RequestReader::Status::Complete);
    QCOMPARE(reader.take().body, std::string("ab"));
}

QTEST_GUILESS_MAIN(TestHttpRequestReader)
#include "tst_http_request_reader.moc"
