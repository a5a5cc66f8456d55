/*
 * Checks Encryptor, which turns bytes into Base64 text and back with a key, a per-text
 * 13-character salt and an optional creation time in milliseconds, and reports through an out flag
 * whether the text decoded whole. Fixed-salt known answers pin the exact output in both
 * directions. Random round trips, salt checks, wrong-key cases and short bodies cover decrypt's
 * failure path. The static helpers base64Encode, base64Decode, xorWithKey and randomSalt are
 * checked on their own against Qt's Base64 and a plain reference XOR. Each slot builds its own
 * Encryptor, so tests share no state.
 */
#include "store/deployment.h"
#include "store/encryptor.h"

#include <QRandomGenerator>
#include <QtTest>

namespace {

const QByteArray kFileKey = "m3Kp8vR2tW5s";
const QByteArray kAgentToken = "zqxwvcebrntmyulipokajshdgfmxnbvq";
// Fixed creation time handed to the two-argument constructor in knownAnswer, so the expected texts
// there can be matched byte for byte.
const qint64 kStamp = 1700000000123;
// Fixed salt for encryptWithSalt; it has 13 characters, the length randomSalt produces, so the
// known answers use a salt of the real size.
const QByteArray kSalt = "Qz9#aB c$dE1f";

// Reference XOR for Encryptor::xorWithKey: key bytes repeat by index modulo the key length, so
// with a 12-byte key data byte 12 uses key byte 0 again. The key must not be empty when data is
// non-empty, since the modulo would divide by zero; xorWithKey_data never passes a zero key
// length.
QByteArray naiveXor(const QByteArray &data, const QByteArray &key)
{
    QByteArray out(data.size(), '\0');
    for (int i = 0; i < data.size(); ++i)
        out[i] = char(data[i] ^ key[i % key.size()]);
    return out;
}

// Each byte is drawn from 0 to 255 inclusive, because bounded(256) excludes its upper bound; the
// content changes on every run.
QByteArray randomBytes(int size)
{
    QByteArray bytes(size, '\0');
    for (char &c : bytes)
        c = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

// Base64 text whose decoded length is exactly size bytes.
QByteArray bodyOfSize(int size)
{
    return randomBytes(size).toBase64();
}

} // namespace

class TestEncryptor : public QObject
{
    Q_OBJECT

private slots:
    void knownAnswer_data();
    void knownAnswer();
    void roundTrip_data();
    void roundTrip();
    void saltMakesEachTextDifferent();
    void wrongKey();
    void shortBodies_data();
    void shortBodies();
    void trailingForeignCharactersAreIgnored();
    void lenientBase64Decode_data();
    void lenientBase64Decode();
    void base64EncodeMatchesRfc4648();
    void xorWithKey_data();
    void xorWithKey();
    void randomSaltRange();
    void defaultKeyIsTheFileKey();
};

void TestEncryptor::knownAnswer_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<QByteArray>("scrambled");
    // Produced once by an independent implementation with the stamp and salt above.
    QTest::newRow("file key, UTF-8 JSON")
        << kFileKey << QStringLiteral("{\"username\":\"demo@kavoli.test\",\"note\":\"Grüße, 日本\"}").toUtf8()
        << QByteArray(
               "XEhyVVQFM01bWHZMP2V+An4OM1xbMV1xVAsnBQFUSRZ1X2oIVAQ0XXV2ek0HBWVYfgkOWWtVKHRDdC5ROTVGAQxB"
               "XQgCRxxHcFsABWBNCRNRchBTFFR0A1U8SXJTWTRyUVAzcEIL");
    QTest::newRow("file key, empty text")
        << kFileKey << QByteArray() << QByteArray("YE0JE1FyEFMUVHQDVTxJclNZNHJRUDNwQgs=");
    QTest::newRow("agent token")
        << kAgentToken << QByteArray("-p 10000 -u user")
        << QByteArray("fmF3X39mcxF+InheemBsA1ZrL1sGAwtYYE0JE1FyEFMUVHQDVSsLQVQXIUUBVgoxXB8=");
}

void TestEncryptor::knownAnswer()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, plain);
    QFETCH(QByteArray, scrambled);
    const Encryptor encryptor(key, kStamp);
    // Starts false so the check below proves decrypt sets the flag on a good text.
    bool intact = false;
    QCOMPARE(encryptor.decrypt(scrambled, &intact), plain);
    QVERIFY(intact);
    // The reverse direction: with the same key, stamp and salt, encryption must reproduce the
    // stored text exactly, so any change to the output format fails here.
    QCOMPARE(encryptor.encryptWithSalt(plain, kSalt), scrambled);
}

void TestEncryptor::roundTrip_data()
{
    QTest::addColumn<QByteArray>("plain");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("one byte") << QByteArray("a");
    QTest::newRow("two bytes") << QByteArray("ab");
    QTest::newRow("three bytes") << QByteArray("abc");
    QTest::newRow("non-ASCII") << QStringLiteral("Zürich – 東京 – Ελλάδα 🙂").toUtf8();
    QTest::newRow("zero bytes") << QByteArray("\0\0a\0", 4);
    QTest::newRow("all byte values") << randomBytes(4096);
    // 102401 bytes leave a remainder of 2 after groups of three, so the plain text's Base64 ends
    // in one '='.
    QTest::newRow("100 KiB") << randomBytes(100 * 1024 + 1);
}

void TestEncryptor::roundTrip()
{
    QFETCH(QByteArray, plain);
    const Encryptor encryptor(kFileKey);
    const QByteArray scrambled = encryptor.encrypt(plain);
    // Output may use only the standard Base64 alphabet with at most two '=' at the end: no line
    // breaks and no URL-safe characters.
    QVERIFY(QRegularExpression(QStringLiteral("^[A-Za-z0-9+/]*={0,2}$"))
                .match(QString::fromLatin1(scrambled))
                .hasMatch());
    bool intact = false;
    // A second Encryptor with the same key decrypts, so nothing but the key is needed from the
    // encrypting instance.
    QCOMPARE(Encryptor(kFileKey).decrypt(scrambled, &intact), plain);
    QVERIFY(intact);
    // Decoded body: Base64 of the plain text plus the two 13-byte trailers.
    QCOMPARE(QByteArray::fromBase64(scrambled).size(), plain.toBase64().size() + 26);
}

void TestEncryptor::saltMakesEachTextDifferent()
{
    const Encryptor encryptor(kFileKey);
    const QByteArray first = encryptor.encrypt("same text");
    const QByteArray second = encryptor.encrypt("same text");
    // encrypt draws a new salt on each call, so equal plain texts give different outputs unless
    // randomSalt repeats all 13 characters.
    QVERIFY(first != second);
    QCOMPARE(encryptor.decrypt(first), QByteArray("same text"));
    QCOMPARE(encryptor.decrypt(second), QByteArray("same text"));
}

void TestEncryptor::wrongKey()
{
    const QByteArray plain = "{\"password\":\"secret\",\"portNum\":30}";
    const QByteArray scrambled = Encryptor(kFileKey).encrypt(plain);
    // Starts true so the test proves decrypt clears the flag.
    bool intact = true;
    const QByteArray result = Encryptor(kAgentToken).decrypt(scrambled, &intact);
    QVERIFY(result != plain);
    QVERIFY(!intact);
}

void TestEncryptor::shortBodies_data()
{
    QTest::addColumn<QByteArray>("scrambled");
    QTest::newRow("empty text") << QByteArray();
    QTest::newRow("not Base64") << QByteArray("!!!!");
    // The smallest well-formed body is 26 bytes (empty plain text plus the two 13-byte trailers),
    // so every row here, up to 25 bytes, falls short.
    QTest::newRow("1 byte body") << bodyOfSize(1);
    QTest::newRow("12 byte body") << bodyOfSize(12);
    QTest::newRow("13 byte body") << bodyOfSize(13);
    QTest::newRow("25 byte body") << bodyOfSize(25);
}

void TestEncryptor::shortBodies()
{
    QFETCH(QByteArray, scrambled);
    bool intact = true;
    // Short or undecodable input gives empty bytes and clears intact.
    QCOMPARE(Encryptor(kFileKey).decrypt(scrambled, &intact), QByteArray());
    QVERIFY(!intact);
}

void TestEncryptor::trailingForeignCharactersAreIgnored()
{
    const QByteArray scrambled = Encryptor(kFileKey).encrypt("{\"a\":1}");
    // Decoding stops at the first character outside the Base64 alphabet or at '=', so CR/LF and
    // anything after the padding are dropped.
    QCOMPARE(Encryptor(kFileKey).decrypt(scrambled + "\r\n"), QByteArray("{\"a\":1}"));
    QCOMPARE(Encryptor(kFileKey).decrypt(scrambled + "==garbage"), QByteArray("{\"a\":1}"));
    // A line break inside the text ends it: the rest is not read.
    QCOMPARE(Encryptor(kFileKey).decrypt(scrambled.left(8) + '\n' + scrambled.mid(8)), QByteArray());
}

void TestEncryptor::lenientBase64Decode_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("whole groups") << QByteArray("QUJD") << QByteArray("ABC");
    QTest::newRow("padding") << QByteArray("QUI=") << QByteArray("AB");
    // A trailing group of 3 characters carries 18 bits, enough for 2 bytes; 2 characters carry 12
    // bits for 1 byte; a lone character's 6 bits make no byte and are dropped.
    QTest::newRow("3 characters, no padding") << QByteArray("QUI") << QByteArray("AB");
    QTest::newRow("2 characters") << QByteArray("QQ") << QByteArray("A");
    QTest::newRow("1 character") << QByteArray("Q") << QByteArray();
    QTest::newRow("stops at =") << QByteArray("QUJD=QUJD") << QByteArray("ABC");
    // Decoding stops at '*'; the 'QU' before it is a 2-character group and yields the single byte
    // 'A'.
    QTest::newRow("stops at foreign char") << QByteArray("QUJDQU*JD") << QByteArray("ABCA");
    QTest::newRow("URL-safe alphabet is foreign") << QByteArray("QUJD-_") << QByteArray("ABC");
    // '+' and '/' are the two highest alphabet values, 62 and 63.
    QTest::newRow("all values") << QByteArray("+/+/") << QByteArray("\xfb\xff\xbf");
}

void TestEncryptor::lenientBase64Decode()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(Encryptor::base64Decode(text), bytes);
}

void TestEncryptor::base64EncodeMatchesRfc4648()
{
    // Sizes 0 to 5 cover each remainder after groups of three, hence each padding case; 1 << 20 is
    // one MiB.
    for (int size : { 0, 1, 2, 3, 4, 5, 57, 1000, 1 << 20 }) {
        const QByteArray data = randomBytes(size);
        // Qt's toBase64 with default options writes standard Base64 with padding and no line
        // breaks, so it serves as the reference.
        QCOMPARE(Encryptor::base64Encode(data), data.toBase64());
        QCOMPARE(Encryptor::base64Decode(data.toBase64()), data);
    }
}

void TestEncryptor::xorWithKey_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("keyLength");
    // Short data, and data long enough for the block path, with keys that do and do not divide the block.
    for (int size : { 0, 1, 511, 512, 513, 5000 }) {
        for (int keyLength : { 1, 12, 13, 32, 300 })
            QTest::addRow("%d bytes, key %d", size, keyLength) << size << keyLength;
    }
}

void TestEncryptor::xorWithKey()
{
    QFETCH(int, size);
    QFETCH(int, keyLength);
    const QByteArray data = randomBytes(size);
    const QByteArray key = randomBytes(keyLength);
    const QByteArray result = Encryptor::xorWithKey(data, key);
    QCOMPARE(result, naiveXor(data, key));
    // XOR with the same key undoes itself.
    QCOMPARE(Encryptor::xorWithKey(result, key), data);
    // An empty key yields empty output whatever the data, rather than passing the data through.
    QCOMPARE(Encryptor::xorWithKey(data, QByteArray()), QByteArray());
}

void TestEncryptor::randomSaltRange()
{
    // Repeated draws give an out-of-range character many chances to show; QVERIFY2 prints the
    // offending salt.
    for (int i = 0; i < 200; ++i) {
        const QByteArray salt = Encryptor::randomSalt();
        QCOMPARE(salt.size(), 13);
        for (char c : salt)
            QVERIFY2(c >= 32 && c <= 121, salt.constData());
    }
}

void TestEncryptor::defaultKeyIsTheFileKey()
{
    // A default-built Encryptor takes its key from the Deployment singleton's fileKey.
    QCOMPARE(Encryptor().key(), Deployment::instance().fileKey());
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    // createdMs must be within a minute of the current time in milliseconds since the epoch.
    QVERIFY(qAbs(Encryptor().createdMs() - before) < 60000);
}

QTEST_GUILESS_MAIN(TestEncryptor)
#include "tst_encryptor.moc"
