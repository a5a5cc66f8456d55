// The installer download: it only lands on disk whole and checked, and only that file is started.
#include "model/update_download.h"

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QtTest>

using Outcome = UpdateDownload::Outcome;

// Lower-case hex, as toHex gives it, so rows that pass an upper-case hash test that the comparison
// ignores case.
static QString md5Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// Gives an empty array when the file cannot be opened, so a missing file never equals expected
// content.
static QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class TestUpdateDownload : public QObject
{
    Q_OBJECT
private slots:
    void outcome_data();
    void outcome();
    void launchesOnlyTheVerifiedFile();
};

// In each row the chunks are appended under an announced total; an empty md5 and a size of -1 both
// mean that check is not asked for.
void TestUpdateDownload::outcome_data()
{
    QTest::addColumn<QByteArrayList>("chunks");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<bool>("transportOk");
    QTest::addColumn<QString>("expectedMd5");
    QTest::addColumn<qint64>("expectedSize");
    QTest::addColumn<int>("outcome");

    const QByteArrayList body { "MZ-installer-", "part-two" };
    // 13 + 8 bytes, so size is 21.
    const qint64 size = body.join().size();
    const QString md5 = md5Hex(body.join());
    QTest::newRow("whole, no check data")
        << body << size << true << QString() << qint64(-1) << int(Outcome::Verified);
    // The md5 is upper-cased and still verifies, so the hash comparison does not depend on case.
    QTest::newRow("whole, md5 and size")
        << body << size << true << md5.toUpper() << size << int(Outcome::Verified);
    QTest::newRow("md5 differs") << body << size << true << md5Hex("other") << qint64(-1)
                                 << int(Outcome::Md5Mismatch);
    // An expected size of 22 against 21 bytes received gives SizeMismatch even with no md5 given.
    QTest::newRow("size differs from answer")
        << body << size << true << QString() << size + 1 << int(Outcome::SizeMismatch);
    // Only 13 of the announced 21 bytes arrive.
    QTest::newRow("cut short") << QByteArrayList { "MZ-installer-" } << size << true << QString()
                               << qint64(-1) << int(Outcome::SizeMismatch);
    QTest::newRow("transfer failed") << body << size << false << QString() << qint64(-1)
                                     << int(Outcome::Failed);
    // With total -1 nothing announces a length, so even a whole body is not accepted.
    QTest::newRow("no size announced")
        << body << qint64(-1) << true << QString() << qint64(-1) << int(Outcome::UnknownSize);
    // A total of 0 with no data is treated like no size, so an empty file never verifies.
    QTest::newRow("empty with total 0")
        << QByteArrayList {} << qint64(0) << true << QString() << qint64(-1) << int(Outcome::UnknownSize);
}

void TestUpdateDownload::outcome()
{
    QFETCH(QByteArrayList, chunks);
    QFETCH(qint64, total);
    QFETCH(bool, transportOk);
    QFETCH(QString, expectedMd5);
    QFETCH(qint64, expectedSize);
    QFETCH(int, outcome);

    // A previous installer sits at the target path; every failing row must leave it byte for byte
    // as it was.
    QTemporaryDir dir;
    const QString path = dir.filePath("Kavoli update.exe");
    QFile previous(path);
    QVERIFY(previous.open(QIODevice::WriteOnly));
    previous.write("previous installer");
    previous.close();

    UpdateDownload download;
    // start must succeed even though a file already exists at the path.
    QVERIFY(download.start(path));
    for (const QByteArray &chunk : chunks)
        download.append(chunk, total);
    // finish ends the download in every row, whatever the outcome.
    QCOMPARE(int(download.finish(transportOk, expectedMd5, expectedSize)), outcome);
    QVERIFY(!download.isActive());
    // Only a verified download replaces the file, and verifiedMd5 then holds the lower-case hash
    // of what was written.
    if (outcome == int(Outcome::Verified)) {
        QCOMPARE(readAll(path), chunks.join());
        QCOMPARE(download.verifiedMd5(), md5Hex(chunks.join()));
    } else {
        QCOMPARE(readAll(path), QByteArray("previous installer"));
        QVERIFY(download.verifiedMd5().isEmpty());
        QString error;
        // After any failed outcome, launch refuses with this exact message.
        QVERIFY(!download.launch("Kavoli update.exe", &error));
        QCOMPARE(error, QStringLiteral("no verified download"));
    }
}

void TestUpdateDownload::launchesOnlyTheVerifiedFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Kavoli update.exe"); // a space in the name must not split it
    const QString marker = dir.filePath("ran");
    // A shell script stands in as the installer; running it writes the marker file, which shows
    // that it was started.
    const QByteArray script = "#!/bin/sh\necho started > \"" + marker.toUtf8() + "\"\n";

    UpdateDownload download;
    QVERIFY(download.start(path));
    download.append(script, script.size());
    QCOMPARE(download.finish(true, md5Hex(script), script.size()), Outcome::Verified);

    QString error;
    // launch accepts only the name the download was started with, so another name or a path with
    // ".." is refused.
    QVERIFY(!download.launch("other.exe", &error));
    QCOMPARE(error, QStringLiteral("not the downloaded installer"));
    QVERIFY(!download.launch("../Kavoli update.exe", &error));

    QVERIFY2(download.launch("Kavoli update.exe", &error), qPrintable(error));
    // QTRY_VERIFY polls, because launch returns without waiting for the started program.
    QTRY_VERIFY(QFile::exists(marker));
    QCOMPARE(readAll(marker), QByteArray("started\n"));

    // The file changed after it was checked: it is not started again.
    QFile tampered(path);
    // Appending changes the content, so the hash no longer matches verifiedMd5, and launch checks
    // the file again before starting it.
    QVERIFY(tampered.open(QIODevice::Append));
    tampered.write("echo extra\n");
    tampered.close();
    QVERIFY(!download.launch("Kavoli update.exe", &error));
    QCOMPARE(error, QStringLiteral("installer changed since it was verified"));
}

QTEST_GUILESS_MAIN(TestUpdateDownload)
#include "tst_update_download.moc"
