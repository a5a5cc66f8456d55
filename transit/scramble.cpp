#include "transit/scramble.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDateTime>
#include <QRandomGenerator>

// Stand-in for store/encryptor and store/deployment until they are available here.
namespace transit {

namespace {

const QByteArray kFileKey = "m3Kp8vR2tW5s";

QByteArray xorWithKey(const QByteArray &data, const QByteArray &key)
{
    QByteArray out(data.size(), Qt::Uninitialized);
    for (int i = 0; i < data.size(); ++i)
        out[i] = char(data[i] ^ key[i % key.size()]);
    return out;
}

QByteArray decodeBase64(const QByteArray &text)
{
    int end = 0;
    while (end < text.size()) {
        const char c = text[end];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+'
                || c == '/'))
            break;
        ++end;
    }
    return QByteArray::fromBase64(text.left(end));
}

QByteArray md5Hex(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex();
}

} // namespace

std::string scramble(const std::string &plain)
{
    const QByteArray stamp = QByteArray::number(QDateTime::currentMSecsSinceEpoch());
    QByteArray salt(13, Qt::Uninitialized);
    for (char &c : salt)
        c = char(32 + QRandomGenerator::global()->bounded(90));
    const QByteArray digest = md5Hex(stamp + salt + kFileKey);
    const QByteArray body = QByteArray::fromStdString(plain).toBase64();
    const QByteArray out = xorWithKey(body, digest) + xorWithKey(stamp, salt) + xorWithKey(salt, kFileKey);
    return out.toBase64().toStdString();
}

std::string unscramble(const std::string &text)
{
    const QByteArray decoded = decodeBase64(QByteArray::fromStdString(text));
    if (decoded.size() < 26)
        return {};
    const QByteArray salt = xorWithKey(decoded.right(13), kFileKey);
    const QByteArray stamp = xorWithKey(decoded.mid(decoded.size() - 26, 13), salt);
    const QByteArray digest = md5Hex(stamp + salt + kFileKey);
    return decodeBase64(xorWithKey(decoded.left(decoded.size() - 26), digest)).toStdString();
}

ServiceDefaults serviceDefaults()
{
    ServiceDefaults defaults;
    defaults.apiBaseUrl = qEnvironmentVariable("KAVOLI_API_BASE", "https://api.kavoli.example").toStdString();
    defaults.signToken = "5c2e9f0a7b3d41e68a0c4f2b9d7e1a36";
    defaults.caCertificateFile = qEnvironmentVariable("KAVOLI_CA_CERT").toStdString();
    return defaults;
}

} // namespace transit
