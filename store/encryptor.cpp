/*
 * Scrambles and unscrambles data in a base64-wrapped text format keyed by the deployment's file
 * key. encryptWithSalt base64-encodes the plain bytes and XORs that text with the hex MD5 of a
 * 13-digit time stamp, a salt and the key. It then appends the stamp XORed with the salt and the
 * salt XORed with the key, and base64-encodes the whole. decrypt runs these steps backwards: salt
 * first, then stamp, then body key. Both directions share the hand-written base64 and the XOR
 * helper.
 */
#include "store/encryptor.h"

#include "store/deployment.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QRandomGenerator>

#include <array>

namespace {

// The scrambled form is about 1.8 times the plain text and must fit a QByteArray.

// Base64 by hand rather than QByteArray::fromBase64: a damaged text must be read up to its first bad
// character (and the caller told it was cut short), and encoding writes straight into the output buffer.
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Only this value has the top bit set, which marks a character outside the alphabet, "=" included;
// valid entries are 0 to 63.
constexpr quint8 kInvalid = 0xFF;

std::array<quint8, 256> makeDecodeTable()
{
    std::array<quint8, 256> table;
    table.fill(kInvalid);
    for (int i = 0; i < 64; ++i)
        table[static_cast<quint8>(kAlphabet[i])] = static_cast<quint8>(i);
    return table;
}

const std::array<quint8, 256> kDecode = makeDecodeTable();

int encodedLength(int size)
{
    // Four characters per started group of three bytes: 1 byte gives 4 characters, and 4 bytes
    // give 8.
    return (size + 2) / 3 * 4;
}

void encodeInto(const uchar *in, int size, char *out)
{
    int i = 0;
    for (; i + 3 <= size; i += 3) {
        const quint32 v = (quint32(in[i]) << 16) | (quint32(in[i + 1]) << 8) | in[i + 2];
        out[0] = kAlphabet[v >> 18];
        out[1] = kAlphabet[(v >> 12) & 63];
        out[2] = kAlphabet[(v >> 6) & 63];
        out[3] = kAlphabet[v & 63];
        out += 4;
    }
    // The last one or two bytes become one padded group: one byte gives two characters and "==",
    // two bytes give three characters and "=".
    const int rest = size - i;
    if (rest == 0)
        return;
    const quint32 v = (quint32(in[i]) << 16) | (rest == 2 ? quint32(in[i + 1]) << 8 : 0);
    out[0] = kAlphabet[v >> 18];
    out[1] = kAlphabet[(v >> 12) & 63];
    out[2] = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out[3] = '=';
}

// Decodes the valid prefix of in into out (room for size * 3 / 4 + 3 bytes); returns the bytes written and
// sets *consumed to the number of characters read.
int decodeInto(const uchar *in, int size, uchar *out, int *consumed = nullptr)
{
    uchar *start = out;
    int i = 0;
    for (; i + 4 <= size; i += 4) {
        const quint8 a = kDecode[in[i]], b = kDecode[in[i + 1]], c = kDecode[in[i + 2]],
                     d = kDecode[in[i + 3]];
        // One OR over the four lookups tests them all, because only kInvalid has the top bit set.
        if ((a | b | c | d) & 0x80)
            break;
        const quint32 v = (quint32(a) << 18) | (quint32(b) << 12) | (quint32(c) << 6) | d;
        out[0] = uchar(v >> 16);
        out[1] = uchar(v >> 8);
        out[2] = uchar(v);
        out += 3;
    }
    // After the whole groups, up to four more valid characters are collected, stopping at the
    // first invalid one such as "=".
    quint8 group[4];
    int n = 0;
    for (; i < size && n < 4; ++i) {
        const quint8 value = kDecode[in[i]];
        if (value == kInvalid)
            break;
        group[n++] = value;
    }
    if (consumed)
        *consumed = i;
    // Two characters carry one byte and three carry two, e.g. "QQ==" yields one byte; a single
    // leftover character holds too few bits and is dropped.
    if (n >= 2)
        *out++ = uchar((group[0] << 2) | (group[1] >> 4));
    if (n >= 3)
        *out++ = uchar((group[1] << 4) | (group[2] >> 2));
    return int(out - start);
}

// dst[i] = src[i] ^ key[i % keyLength]. The key is first repeated into a block of whole copies, so the inner
// loop is a plain element-wise XOR the compiler vectorises.
void xorInto(const char *src, int size, const char *key, int keyLength, char *dst)
{
    constexpr int kBlock = 512;
    // Short inputs, and keys too long to fit twice in a block, take the plain modulo loop.
    if (size < kBlock || keyLength > kBlock / 2) {
        for (int i = 0, k = 0; i < size; ++i) {
            dst[i] = char(src[i] ^ key[k]);
            if (++k == keyLength)
                k = 0;
        }
        return;
    }
    char pattern[kBlock];
    // period is the longest run of whole key copies that fits 512 bytes, e.g. 512 for a 32-byte
    // key and 500 for a 100-byte key, so each block starts at key offset 0.
    const int period = kBlock / keyLength * keyLength;
    for (int i = 0; i < period; ++i)
        pattern[i] = key[i % keyLength];
    int i = 0;
    for (; i + period <= size; i += period) {
        for (int j = 0; j < period; ++j)
            dst[i + j] = char(src[i + j] ^ pattern[j]);
    }
    // The tail restarts j at 0, which lines up because i is a multiple of period.
    for (int j = 0; i < size; ++i, ++j)
        dst[i] = char(src[i] ^ pattern[j]);
}

QByteArray md5Key(const QByteArray &stamp, const QByteArray &salt, const QByteArray &key)
{
    QCryptographicHash hash(QCryptographicHash::Md5);
    hash.addData(stamp);
    hash.addData(salt);
    hash.addData(key);
    // The body key is the 32-character lower-case hex digest, not the 16 raw bytes.
    return hash.result().toHex();
}

// True when text holds only alphabet characters followed by at most two "=", in whole groups of four.
bool isWholeBase64(const char *text, int size, int validPrefix)
{
    // validPrefix is the count decodeInto consumed, and only "=" may follow it: with 8 characters,
    // 6 valid plus "==" passes, but 5 valid does not.
    const int padding = size - validPrefix;
    if (size % 4 != 0 || padding > 2)
        return false;
    for (int i = validPrefix; i < size; ++i) {
        if (text[i] != '=')
            return false;
    }
    return true;
}

} // namespace

// The key comes from the process-wide Deployment, so every default Encryptor shares it.
Encryptor::Encryptor()
    : Encryptor(Deployment::instance().fileKey())
{ }

// The stamp is the creation time, so every text one object makes shares it; only the salt changes
// per call.
Encryptor::Encryptor(const QByteArray &key)
    : Encryptor(key, QDateTime::currentMSecsSinceEpoch())
{ }

Encryptor::Encryptor(const QByteArray &key, qint64 createdMs)
    : m_key(key)
    , m_createdMs(createdMs)
{ }

QByteArray Encryptor::encrypt(const QByteArray &plain) const
{
    return encryptWithSalt(plain, randomSalt());
}

QByteArray Encryptor::encryptWithSalt(const QByteArray &plain, const QByteArray &salt) const
{
    if (m_key.isEmpty() || salt.size() != kSaltLength || plain.size() > kMaxPlainSize)
        return QByteArray();
    // The reader takes the stamp as exactly 13 bytes; clocks between 2001 and 2286 give 13 digits.
    const QByteArray stamp
        = QByteArray::number(qAbs(m_createdMs)).right(kStampLength).rightJustified(kStampLength, '0');
    // The same stamp, salt and key give the same body key, which is what lets decrypt rebuild it.
    const QByteArray bodyKey = md5Key(stamp, salt, m_key);

    const int bodyLength = encodedLength(plain.size());
    // One buffer holds the body, the masked stamp and the masked salt in that order; decrypt finds
    // the salt in the last kSaltLength bytes by this layout.
    QByteArray body(bodyLength + kStampLength + kSaltLength, Qt::Uninitialized);
    char *out = body.data();
    encodeInto(reinterpret_cast<const uchar *>(plain.constData()), plain.size(), out);
    // src and dst are the same buffer here; each byte is read before it is written, so xorInto
    // works in place.
    xorInto(out, bodyLength, bodyKey.constData(), bodyKey.size(), out);
    xorInto(stamp.constData(), kStampLength, salt.constData(), kSaltLength, out + bodyLength);
    xorInto(salt.constData(), kSaltLength, m_key.constData(), m_key.size(), out + bodyLength + kStampLength);
    return base64Encode(body);
}

QByteArray Encryptor::decrypt(const QByteArray &scrambled, bool *intact) const
{
    if (intact)
        *intact = false;
    if (m_key.isEmpty())
        return QByteArray();
    QByteArray body = base64Decode(scrambled);
    // The body is what remains before the fixed-size stamp and salt; a text too short to hold both
    // gives an empty result.
    const int bodyLength = body.size() - kStampLength - kSaltLength;
    if (bodyLength < 0)
        return QByteArray();
    char *data = body.data();
    char salt[kSaltLength];
    char stamp[kStampLength];
    // The salt is unmasked first because it is the mask of the stamp, and both feed the body key.
    xorInto(data + bodyLength + kStampLength, kSaltLength, m_key.constData(), m_key.size(), salt);
    xorInto(data + bodyLength, kStampLength, salt, kSaltLength, stamp);
    const QByteArray bodyKey = md5Key(
        QByteArray::fromRawData(stamp, kStampLength), QByteArray::fromRawData(salt, kSaltLength), m_key);
    xorInto(data, bodyLength, bodyKey.constData(), bodyKey.size(), data);

    // Room for three bytes per four characters plus one partial group, as decodeInto requires.
    QByteArray plain(bodyLength / 4 * 3 + 3, Qt::Uninitialized);
    int consumed = 0;
    const int written = decodeInto(reinterpret_cast<const uchar *>(data), bodyLength,
        reinterpret_cast<uchar *>(plain.data()), &consumed);
    plain.truncate(written);
    // When the body has stray characters, the decoded prefix is still returned and *intact stays
    // false.
    if (intact)
        *intact = isWholeBase64(data, bodyLength, consumed);
    return plain;
}

QString Encryptor::encryptText(const QString &plain) const
{
    // The scrambled bytes are base64, so Latin-1 maps them to QString characters one for one, and
    // decryptText's toLatin1 reverses it.
    return QString::fromLatin1(encrypt(plain.toUtf8()));
}

QString Encryptor::decryptText(const QString &scrambled) const
{
    return QString::fromUtf8(decrypt(scrambled.toLatin1()));
}

QByteArray Encryptor::xorWithKey(const QByteArray &data, const QByteArray &key)
{
    // An empty key has nothing to repeat, so the result is empty rather than a copy of data.
    if (key.isEmpty())
        return QByteArray();
    QByteArray result(data.size(), Qt::Uninitialized);
    xorInto(data.constData(), data.size(), key.constData(), key.size(), result.data());
    return result;
}

QByteArray Encryptor::randomSalt()
{
    QByteArray salt(kSaltLength, Qt::Uninitialized);
    for (char &c : salt)
        c = char(32 + QRandomGenerator::global()->bounded(90));
    return salt;
}

QByteArray Encryptor::base64Encode(const QByteArray &data)
{
    QByteArray text(encodedLength(data.size()), Qt::Uninitialized);
    encodeInto(reinterpret_cast<const uchar *>(data.constData()), data.size(), text.data());
    return text;
}

QByteArray Encryptor::base64Decode(const QByteArray &text)
{
    // Same sizing as in decrypt; decoding stops at the first character outside the alphabet.
    QByteArray data(text.size() / 4 * 3 + 3, Qt::Uninitialized);
    data.truncate(decodeInto(reinterpret_cast<const uchar *>(text.constData()), text.size(),
        reinterpret_cast<uchar *>(data.data())));
    return data;
}
