/*
 * Builds the machine identifier from hardware serials. compute() takes the MD5 of identityText(),
 * which decides which serials join the product UUID. It uses isBlankSerial() to skip unset values
 * and memoryText() to join the memory serials in reverse order.
 */
#include "platform/union_id.h"

#include <QCryptographicHash>

namespace union_id {

namespace {
// A serial must bring the text past this length before it alone is combined with the UUID.
constexpr int kLongEnough = 40;
} // namespace

bool isBlankSerial(const QString &text)
{
    for (const QChar c : text) {
        if (c != QLatin1Char('0') && c != QLatin1Char('-'))
            return false;
    }
    return true;
}

QString memoryText(const QStringList &memorySerials)
{
    QString text;
    for (auto it = memorySerials.crbegin(); it != memorySerials.crend(); ++it)
        text += *it;
    return text;
}

QString identityText(const Sources &sources)
{
    const QString &u = sources.productUuid;
    const QString &d = sources.diskSerial;
    const QString &b = sources.boardSerial;
    const QString m = memoryText(sources.memorySerials);
    // When the UUID is blank, all four parts are joined.
    if (isBlankSerial(u))
        return u + d + b + m;
    // Disk, then board, then memory: the first non-blank one whose length plus the UUID's exceeds
    // 40 is used alone. Example: a 36-character UUID and an 8-character disk serial total 44,
    // giving u + d; a 4-character disk serial totals exactly 40, so the board is tried next.
    if (!isBlankSerial(d) && u.size() + d.size() > kLongEnough)
        return u + d;
    if (!isBlankSerial(b) && u.size() + b.size() > kLongEnough)
        return u + b;
    if (!isBlankSerial(m) && u.size() + m.size() > kLongEnough)
        return u + m;
    // No single serial is long enough, so all four parts are joined.
    return u + d + b + m;
}

QString compute(const Sources &sources)
{
    // toLocal8Bit() makes the bytes of non-ASCII serials, and so the hash, depend on the local
    // encoding.
    const QByteArray digest
        = QCryptographicHash::hash(identityText(sources).toLocal8Bit(), QCryptographicHash::Md5);
    return QString::fromLatin1(digest.toHex());
}

} // namespace union_id
