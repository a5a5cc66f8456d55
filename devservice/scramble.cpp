#include "devservice/scramble.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QRandomGenerator>

#include <cctype>

// Stand-in for store/Encryptor until the store library is merged; same format, same key.
namespace devservice {

const char kFileKey[] = "m3Kp8vR2tW5s";

namespace {

QByteArray xorWithKey(const QByteArray &data, const QByteArray &key)
{
    if (key.isEmpty())
        return {};
    QByteArray out(data.size(), Qt::Uninitialized);
    for (int i = 0; i < data.size(); ++i)
        out[i] = char(data[i] ^ key[i % key.size()]);
    return out;
}

QByteArray md5Hex(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex();
}

} // namespace

QByteArray scramble(const QByteArray &plain)
{
    const QByteArray key(kFileKey);
    const QByteArray n = QByteArray::number(QDateTime::currentMSecsSinceEpoch());
    QByteArray salt(13, ' ');
    for (char &c : salt)
        c = char(32 + QRandomGenerator::global()->bounded(90));
    const QByteArray digest = md5Hex(n + salt + key);
    const QByteArray body = xorWithKey(plain.toBase64(), digest);
    return (body + xorWithKey(n, salt) + xorWithKey(salt, key)).toBase64();
}

QByteArray unscramble(const QByteArray &text)
{
    const QByteArray key(kFileKey);
    int end = 0;
    while (end < text.size()) {
        const char c = text[end];
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/'))
            break;
        ++end;
    }
    const QByteArray t = QByteArray::fromBase64(text.left(end));
    if (t.size() < 26)
        return {};
    const QByteArray salt = xorWithKey(t.right(13), key);
    const QByteArray n = xorWithKey(t.mid(t.size() - 26, 13), salt);
    const QByteArray digest = md5Hex(n + salt + key);
    return QByteArray::fromBase64(xorWithKey(t.left(t.size() - 26), digest));
}

} // namespace devservice
