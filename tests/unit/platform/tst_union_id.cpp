/*
 * Tests the union_id helpers that turn machine serials into one id. isBlankSerial treats text made
 * only of zeros and hyphens as blank, memoryText joins memory serials in reverse order,
 * identityText chooses which serials follow the UUID, and compute hashes that text with MD5 into
 * 32 hex digits.
 */
#include "platform/union_id.h"

#include <QCryptographicHash>
#include <QtTest>

class TestUnionId : public QObject
{
    Q_OBJECT

private slots:
    void blankSerial_data();
    void blankSerial();
    void memoryTextIsReversed();
    void identityChoice_data();
    void identityChoice();
    void idIsMd5OfIdentity();
};

void TestUnionId::blankSerial_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("blank");
    QTest::newRow("empty") << "" << true;
    QTest::newRow("zeros") << "0000" << true;
    QTest::newRow("zeros and hyphens") << "00000000-0000-0000-0000-000000000000" << true;
    QTest::newRow("hyphen only") << "-" << true;
    QTest::newRow("real serial") << "PF1ABC23" << false;
    // Only zeros and hyphens make a serial blank; a space is ordinary text.
    QTest::newRow("blank space is not blank") << " " << false;
    QTest::newRow("zeros with one digit") << "0000-0001" << false;
}

void TestUnionId::blankSerial()
{
    QFETCH(QString, text);
    QFETCH(bool, blank);
    QCOMPARE(union_id::isBlankSerial(text), blank);
}

void TestUnionId::memoryTextIsReversed()
{
    // Serials are joined in reverse list order with no separator; an empty list gives an empty
    // string.
    QCOMPARE(union_id::memoryText({ "FIRST", "SECOND" }), QStringLiteral("SECONDFIRST"));
    QCOMPARE(union_id::memoryText({}), QString());
}

void TestUnionId::identityChoice_data()
{
    const QString uuid = QStringLiteral("4C4C4544-0042-3510-8052-B4C04F4B4E32"); // 36 characters
    const QString zeroUuid = QStringLiteral("00000000-0000-0000-0000-000000000000");
    QTest::addColumn<QString>("u");
    QTest::addColumn<QString>("b");
    QTest::addColumn<QString>("d");
    QTest::addColumn<QStringList>("m");
    QTest::addColumn<QString>("identity");

    // The rows trace this rule: with a non-blank UUID, the first of disk, board and memory text
    // that is non-blank and makes the UUID plus itself longer than 40 characters is appended
    // alone; otherwise, or with a blank UUID, the UUID, disk, board and memory text are all
    // joined. E.g. 36 + 5 for DISK1 gives 41, so DISK1 alone follows; 36 + 4 for DISK gives 40,
    // which fails, and so do B and M1, so everything is joined.
    QTest::newRow("no uuid: everything") << ""
                                         << "BOARD"
                                         << "DISK" << QStringList { "M1", "M2" } << "DISKBOARDM2M1";
    // A zero UUID still appears in the text; it only counts as blank when choosing.
    QTest::newRow("zero uuid counts as blank") << zeroUuid << "BOARD"
                                               << "DISK" << QStringList { "M1" } << zeroUuid + "DISKBOARDM1";
    QTest::newRow("uuid + long disk") << uuid << "BOARD"
                                      << "DISK1" << QStringList { "M1" } << uuid + "DISK1";
    QTest::newRow("disk exactly 40 in total is not enough")
        << uuid << "B"
        << "DISK" << QStringList { "M1" } << uuid + "DISKBM1";
    QTest::newRow("blank disk skipped, board used") << uuid << "BOARD"
                                                    << "0000-00" << QStringList { "M1" } << uuid + "BOARD";
    QTest::newRow("blank board skipped, memory used")
        << uuid << "0000-0000"
        << "" << QStringList { "ABCDE", "F" } << uuid + "FABCDE";
    QTest::newRow("all short: everything") << uuid << "B"
                                           << "D" << QStringList { "M" } << uuid + "DBM";
    // With everything else blank, the joined text still includes the blank board 000.
    QTest::newRow("all blank: uuid and blanks") << uuid << "000"
                                                << "" << QStringList {} << uuid + "000";
}

void TestUnionId::identityChoice()
{
    QFETCH(QString, u);
    QFETCH(QString, b);
    QFETCH(QString, d);
    QFETCH(QStringList, m);
    QFETCH(QString, identity);
    QCOMPARE(union_id::identityText({ u, b, d, m }), identity);
}

void TestUnionId::idIsMd5OfIdentity()
{
    // Sources with every value empty must give exactly this constant.
    const union_id::Sources sources { "", "", "", {} };
    QCOMPARE(union_id::compute(sources), QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
    const union_id::Sources real { "4C4C4544-0042-3510-8052-B4C04F4B4E32", "B", "SERIAL", {} };
    const QString id = union_id::compute(real);
    QCOMPARE(id.size(), 32);
    // The digest is recomputed from identityText as local 8-bit bytes in lowercase hex, so compute
    // must encode and format the same way.
    QCOMPARE(id,
        QString::fromLatin1(
            QCryptographicHash::hash(union_id::identityText(real).toLocal8Bit(), QCryptographicHash::Md5)
                .toHex()));
}

QTEST_APPLESS_MAIN(TestUnionId)
#include "tst_union_id.moc"
