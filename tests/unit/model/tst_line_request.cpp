// The form and log lines of a line extraction request.
#include "model/line_request.h"

#include <QtTest>

namespace {

// The ten values in sending order, names checked separately.
QStringList values(const QVector<FormValue> &form)
{
    // Reduces the form to its values alone, in sending order, so each data row can list the
    // expected values as plain text without repeating the field names.
    QStringList out;
    for (const FormValue &v : form)
        out << v.value;
    return out;
}

} // namespace

// Qt Test runs each private slot as a test; values_data supplies the rows that values runs once
// each.
class TestLineRequest : public QObject
{
    Q_OBJECT
private slots:
    void namesAndScrambledParts();
    void values_data();
    void values();
    void logLines();
};

// With default criteria, expects exactly ten fields in a fixed order, with only user and pwd
// flagged as scrambled. The flag does not change the stored value: indexes 8 and 9 still hold the
// account and password exactly as passed.
void TestLineRequest::namesAndScrambledParts()
{
    const QVector<FormValue> form = lineRequest::form(LineCriteria(), "demo@kavoli.test", "secret");
    QStringList names, scrambled;
    for (const FormValue &v : form) {
        names << v.name;
        if (v.scrambled)
            scrambled << v.name;
    }
    QCOMPARE(names,
        (QStringList {
            "num", "country", "state", "city", "postal", "start_ip", "end_ip", "isp", "user", "pwd" }));
    QCOMPARE(scrambled, (QStringList { "user", "pwd" }));
    QCOMPARE(form.at(8).value, QStringLiteral("demo@kavoli.test"));
    QCOMPARE(form.at(9).value, QStringLiteral("secret"));
}

// Criteria go in LineCriteria order, but expected values follow sending order, so isp moves from
// the fifth criteria item to the last sent value. In the first row, "Comcast" is criteria index 4
// and sent index 7, and the missing eighth item leaves num unset, which is sent as 60.
void TestLineRequest::values_data()
{
    QTest::addColumn<QStringList>("criteria"); // country state city zip isp startIp endIp [num]
    QTest::addColumn<QStringList>("sent"); // num country state city postal start_ip end_ip isp

    QTest::newRow("num defaults to 60") << QStringList { "US", "texas", "dallas", "75201", "Comcast", "",
        "" } << QStringList { "60", "US", "texas", "dallas", "75201", "", "", "Comcast" };
    QTest::newRow("given num") << QStringList { "US", "", "", "", "", "", "", "5" }
                               << QStringList { "5", "US", "", "", "", "", "", "" };
    // For country and state, the word all is sent as an empty value, meaning no filter on that
    // field.
    QTest::newRow("country and state all") << QStringList { "all", "all", "", "", "", "", "" }
                                           << QStringList { "60", "", "", "", "", "", "", "" };
    // Leading and trailing spaces around all are ignored for country and state.
    QTest::newRow("country and state all with spaces") << QStringList { " all ", "all ", "", "", "", "", "" }
                                                       << QStringList { "60", "", "", "", "", "", "", "" };
    // The check is case sensitive: only lower-case all counts, so "All" and "ALL" are sent
    // unchanged.
    QTest::newRow("All is a name, not any") << QStringList { "All", "ALL", "", "", "", "", "" }
                                            << QStringList { "60", "All", "ALL", "", "", "", "", "" };
    // For city, postal and isp, only the exact text "all " with one trailing space is sent empty.
    QTest::newRow("city, postal, isp: the any entry") << QStringList { "US", "", "all ", "all ", "all ", "",
        "" } << QStringList { "60", "US", "", "", "", "", "", "" };
    // Plain "all" without the trailing space is sent as written for city, postal and isp.
    QTest::newRow("city, postal, isp: plain all kept") << QStringList { "US", "", "all", "all", "all", "",
        "" } << QStringList { "60", "US", "", "all", "all", "", "", "all" };
    // Two trailing spaces or a leading space also fail the exact match and are kept; only isp,
    // holding "all ", is blanked.
    QTest::newRow("city, postal, isp: all with two spaces kept") << QStringList { "US", "", "all  ", " all ",
        "all ", "", "" } << QStringList { "60", "US", "", "all  ", " all ", "", "", "" };
    QTest::newRow("address range") << QStringList { "US", "", "", "", "", "203.0.113.1",
        "203.0.113.90" } << QStringList { "60", "US", "", "", "", "203.0.113.1", "203.0.113.90", "" };
    // A range is sent only when both ends are given; with one end missing, both start_ip and
    // end_ip go out empty.
    QTest::newRow("range without end") << QStringList { "US", "", "", "", "", "203.0.113.1", "" }
                                       << QStringList { "60", "US", "", "", "", "", "", "" };
    QTest::newRow("range without start") << QStringList { "US", "", "", "", "", "", "203.0.113.90" }
                                         << QStringList { "60", "US", "", "", "", "", "", "" };
}

void TestLineRequest::values()
{
    QFETCH(QStringList, criteria);
    QFETCH(QStringList, sent);
    LineCriteria c;
    c.countryName = criteria.at(0);
    c.stateName = criteria.at(1);
    c.cityName = criteria.at(2);
    c.zipNum = criteria.at(3);
    c.isp = criteria.at(4);
    c.startIp = criteria.at(5);
    c.endIp = criteria.at(6);
    // The optional eighth column sets num; rows without it test the value used when num is left
    // unset.
    if (criteria.size() > 7)
        c.num = criteria.at(7).toInt();
    // Only the first eight values are compared, because the last two are the account and password
    // passed as "u" and "p".
    QCOMPARE(::values(lineRequest::form(c, "u", "p")).mid(0, 8), sent);
}

void TestLineRequest::logLines()
{
    LineCriteria c;
    c.countryName = "US";
    c.stateName = "texas";
    c.cityName = "all ";
    c.num = 5;
    const QString address = "https://api.example.test/api/v2/get_line_list";
    // The allowed-country text "US,GB" is passed apart from the criteria and expected as its own
    // limitCountry line.
    const QStringList lines = lineRequest::logLines(c, "US,GB", address);
    QCOMPARE(lines.first(), QStringLiteral("getLineList:Parameter start-->"));
    QCOMPARE(lines.last(), "interfaceStr: " + address);
    QVERIFY(lines.contains("limitCountry: US,GB"));
    // Unlike the form, the log keeps the city exactly as entered, trailing space included, even
    // though the form would send it empty.
    QVERIFY(lines.contains("cityName: all "));
    QVERIFY(lines.contains("num: 5"));
    // Eleven lines in total: the start marker first, the request address last, and the logged
    // criteria between them.
    QCOMPARE(lines.size(), 11);
}

QTEST_GUILESS_MAIN(TestLineRequest)
#include "tst_line_request.moc"
