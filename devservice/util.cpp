/*
 * Small helpers for the request handlers: reading a scrambled form field as text, putting the
 * service address into seed values, scrambling a line's address, checking that a field names the
 * signed-in account, UTC time text, and IPv4 conversions.
 */
#include "devservice/util.h"

#include "devservice/scramble.h"
#include "devservice/state.h"

#include <QDateTime>
#include <QJsonArray>

namespace devservice {

QString Call::plainField(const char *name) const
{
    return QString::fromUtf8(unscramble(fields.value(QLatin1String(name))));
}

QJsonValue withBase(const QJsonValue &value, const QString &base)
{
    // Works recursively through arrays and objects and replaces every occurrence; numbers,
    // booleans and null come back unchanged.
    if (value.isString())
        return value.toString().replace(QLatin1String("{base}"), base);
    if (value.isArray()) {
        QJsonArray out;
        for (const QJsonValue &v : value.toArray())
            out.append(withBase(v, base));
        return out;
    }
    if (value.isObject()) {
        QJsonObject out = value.toObject();
        for (auto it = out.begin(); it != out.end(); ++it)
            it.value() = withBase(it.value(), base);
        return out;
    }
    return value;
}

QJsonObject scrambledIp(QJsonObject line)
{
    line.insert("ip", QString::fromLatin1(scramble(line.value("ip").toString().toUtf8())));
    return line;
}

bool namesAccount(const Call &call, const char *field)
{
    // False when no account is signed in; otherwise the unscrambled field is compared with the
    // account's e-mail, ignoring case.
    return call.account && call.plainField(field).compare(call.account->email, Qt::CaseInsensitive) == 0;
}

QString formatTime(qint64 secondsSinceEpoch)
{
    // e.g. 0 gives "1970-01-01 00:00:00".
    return QDateTime::fromSecsSinceEpoch(secondsSinceEpoch, Qt::UTC)
        .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

bool parseIpv4(const QString &text, quint32 *out)
{
    const QStringList parts = text.trimmed().split('.');
    if (parts.size() != 4)
        return false;
    quint32 value = 0;
    for (const QString &p : parts) {
        bool ok = false;
        const uint octet = p.toUInt(&ok);
        if (!ok || octet > 255 || p.size() > 3)
            return false;
        value = (value << 8) | octet;
    }
    *out = value;
    return true;
}

QString ipv4Text(quint32 a)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(a >> 24)
        .arg((a >> 16) & 0xFF)
        .arg((a >> 8) & 0xFF)
        .arg(a & 0xFF);
}

} // namespace devservice
