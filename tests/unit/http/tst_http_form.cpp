// The form reader of our HTTP servers: what the client sends is read, anything broken is refused whole.
#include "http/form.h"

#include <QtTest>

using Kind = http::Form::Kind;
// Needed so the enum can serve as a QTest data column type.
Q_DECLARE_METATYPE(Kind)

class TestHttpForm : public QObject
{
    Q_OBJECT

private slots:
    void read_data();
    void read();
};

void TestHttpForm::read_data()
{
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QByteArrayList>("expected"); // name, value, name, value, ...

    const QByteArray type = "multipart/form-data; boundary=xyz";
    const QByteArray field = "--xyz\r\nContent-Disposition: form-data; name=\"email\"\r\n\r\n";
    // Valid multipart bodies read as in the local service's reader; here a refusal is reported as
    // Kind::Malformed instead of an empty optional.
    QTest::newRow("two fields") << type
                                << field
            + "a@b.c\r\n--xyz\r\ncontent-disposition: form-data; name=\"pw\"\r\n\r\nx y\r\n--xyz--\r\n"
                                << Kind::Fields << QByteArrayList { "email", "a@b.c", "pw", "x y" };
    // QHttpMultiPart quotes its boundary, which may hold '+' and '/', and sends only the closing delimiter
    // when no part was appended.
    QTest::newRow("empty form, as sent for requests without fields")
        << QByteArray("multipart/form-data; boundary=\"boundary_.oOo._Ab+/cD\"")
        << QByteArray("--boundary_.oOo._Ab+/cD--\r\n") << Kind::Fields << QByteArrayList {};
    // With no Content-Type and no body the answer is an empty field list, not NotAForm.
    QTest::newRow("no body at all") << QByteArray() << QByteArray() << Kind::Fields << QByteArrayList {};
    QTest::newRow("preamble") << type << "preamble\r\n" + field + "v\r\n--xyz--" << Kind::Fields
                              << QByteArrayList { "email", "v" };
    QTest::newRow("value holding CRLF and dashes")
        << type << field + "a\r\n--xy\r\nb\r\n--xyz--" << Kind::Fields
        << QByteArrayList { "email", "a\r\n--xy\r\nb" };
    QTest::newRow("empty value") << type << field + "\r\n--xyz--" << Kind::Fields
                                 << QByteArrayList { "email", "" };
    // A file part is read like any other field: its name and bytes, with the filename and the
    // part's Content-Type dropped.
    QTest::newRow("file part")
        << type
        << QByteArray("--xyz\r\nContent-Disposition: form-data; name=\"dump\"; filename=\"c.dmp\"\r\n"
                      "Content-Type: application/octet-stream\r\n\r\nDDD\r\n--xyz--\r\n")
        << Kind::Fields << QByteArrayList { "dump", "DDD" };
    // "+" becomes a space and "%21" becomes "!", the empty piece between "&&" is skipped, "c"
    // without "=" gets an empty value, and the bad escape "%zz" is kept as written.
    QTest::newRow("url-encoded") << QByteArray("application/x-www-form-urlencoded")
                                 << QByteArray("a=1&b=x+y%21&&c&d=%zz") << Kind::Fields
                                 << QByteArrayList { "a", "1", "b", "x y!", "c", "", "d", "%zz" };
    // JSON and other types come back as NotAForm with no fields, for the caller to read itself.
    QTest::newRow("another type is left to the caller")
        << QByteArray("application/json") << QByteArray("{}") << Kind::NotAForm << QByteArrayList {};
    // Each broken multipart body below is Malformed with no fields, never a partial list.
    QTest::newRow("no closing delimiter")
        << type << field + "abc\r\n--xyz" << Kind::Malformed << QByteArrayList {};
    QTest::newRow("value never ends") << type << field + "abc" << Kind::Malformed << QByteArrayList {};
    QTest::newRow("part without a name")
        << type << QByteArray("--xyz\r\nContent-Disposition: form-data\r\n\r\nv\r\n--xyz--")
        << Kind::Malformed << QByteArrayList {};
    QTest::newRow("headers never end")
        << type << QByteArray("--xyz\r\nContent-Disposition: form-data; name=\"a\"") << Kind::Malformed
        << QByteArrayList {};
    QTest::newRow("no boundary in the type")
        << QByteArray("multipart/form-data") << QByteArray("--xyz--") << Kind::Malformed << QByteArrayList {};
    QTest::newRow("body without the boundary")
        << type << QByteArray("hello") << Kind::Malformed << QByteArrayList {};
}

void TestHttpForm::read()
{
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(Kind, kind);
    QFETCH(QByteArrayList, expected);
    // Type and body are passed as std::string, converted from the QByteArray columns.
    const http::Form form = http::readForm(contentType.toStdString(), body.toStdString());
    // Compared as ints so a mismatch prints numbers, with no printer needed for the enum.
    QCOMPARE(int(form.kind), int(kind));
    QByteArrayList flat;
    for (const auto &f : form.fields)
        flat << QByteArray::fromStdString(f.first) << QByteArray::fromStdString(f.second);
    // Fields are checked on every row, so NotAForm and Malformed must come with an empty list.
    QCOMPARE(flat, expected);
}

QTEST_GUILESS_MAIN(TestHttpForm)
#include "tst_http_form.moc"
