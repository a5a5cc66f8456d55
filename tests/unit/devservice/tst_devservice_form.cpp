// The local service's form-data reader: what the client sends is read, anything broken is refused whole.
#include "devservice/multipart.h"

#include <QtTest>

using devservice::FormFields;

class TestDevServiceForm : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
};

void TestDevServiceForm::parse_data()
{
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QByteArrayList>("expected"); // name, value, name, value, ...

    // The boundary comes from the Content-Type; rows below reuse it or change the type itself.
    const QByteArray type = "multipart/form-data; boundary=xyz";
    // Opening delimiter, one part head naming "email", and the blank line ending the head; each
    // row appends a value and what follows it.
    const QByteArray field = "--xyz\r\nContent-Disposition: form-data; name=\"email\"\r\n\r\n";
    // The second part's header is in lower case and is still read, so header names match without
    // regard to case; the CRLF after the closing delimiter is accepted.
    QTest::newRow("two fields") << type
                                << field
            + "a@b.c\r\n--xyz\r\ncontent-disposition: form-data; name=\"pw\"\r\n\r\nx y\r\n--xyz--\r\n"
                                << true << QByteArrayList { "email", "a@b.c", "pw", "x y" };
    QTest::newRow("empty form, as sent for requests without fields")
        << type << QByteArray("--xyz--\r\n") << true << QByteArrayList {};
    // Quotes around the boundary are removed, text before the first delimiter is skipped, and a
    // closing delimiter at the very end needs no CRLF.
    QTest::newRow("quoted boundary and a preamble")
        << QByteArray("multipart/form-data; boundary=\"xyz\"") << "preamble\r\n" + field + "v\r\n--xyz--"
        << true << QByteArrayList { "email", "v" };
    // A value ends only at CRLF plus the full "--xyz"; "--xy" is shorter, so it and the CRLFs
    // around it stay in the value.
    QTest::newRow("value holding CRLF and dashes") << type << field + "a\r\n--xy\r\nb\r\n--xyz--" << true
                                                   << QByteArrayList { "email", "a\r\n--xy\r\nb" };
    QTest::newRow("empty value") << type << field + "\r\n--xyz--" << true << QByteArrayList { "email", "" };
    // "--xyz" without the final "--" is no closing delimiter, so the whole body is refused.
    QTest::newRow("no closing delimiter") << type << field + "abc\r\n--xyz" << false << QByteArrayList {};
    QTest::newRow("value never ends") << type << field + "abc" << false << QByteArrayList {};
    // A part needs name= in its Content-Disposition; a part without one refuses the whole body,
    // not only that part.
    QTest::newRow("part without a name")
        << type << QByteArray("--xyz\r\nContent-Disposition: form-data\r\n\r\nv\r\n--xyz--") << false
        << QByteArrayList {};
    QTest::newRow("headers never end")
        << type << QByteArray("--xyz\r\nContent-Disposition: form-data; name=\"a\"") << false
        << QByteArrayList {};
    QTest::newRow("no boundary in the type")
        << QByteArray("multipart/form-data") << QByteArray("--xyz--") << false << QByteArrayList {};
    QTest::newRow("body without the boundary") << type << QByteArray("hello") << false << QByteArrayList {};
}

void TestDevServiceForm::parse()
{
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(bool, valid);
    QFETCH(QByteArrayList, expected);
    // Gives an empty optional for a refused body, otherwise the name-value pairs in body order.
    const auto fields = devservice::parseMultipart(body, contentType);
    QCOMPARE(fields.has_value(), valid);
    if (!valid)
        return;
    // Flattened into one list so names, values and their order are checked in one compare.
    QByteArrayList flat;
    for (const auto &f : *fields)
        flat << f.first << f.second;
    QCOMPARE(flat, expected);
}

QTEST_GUILESS_MAIN(TestDevServiceForm)
#include "tst_devservice_form.moc"
