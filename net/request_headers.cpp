/*
 * Builds fifteen raw headers in a fixed order from a RequestIdentity and a timestamp, and copies
 * them onto a request; it also reads this machine's language name and product text.
 */
#include "net/request_headers.h"

#include <QLocale>
#include <QNetworkRequest>
#include <QSysInfo>

namespace {
// Qt leaves out a raw header whose value is a null byte array; an empty value must still be sent.
QByteArray headerValue(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    // toUtf8() of a null QString gives a null array; this swaps it for a non-null empty one.
    return bytes.isNull() ? QByteArray("") : bytes;
}
} // namespace

HeaderList requestHeaders(const RequestIdentity &identity, qint64 unixSeconds)
{
    // Six values are constants; uid and timestamp are decimal text, so uid 0 gives "0", and the
    // other fields pass through headerValue().
    return {
        { "session-id", headerValue(identity.sessionId) },
        { "auth-name", "socks5" },
        { "platform", "pc" },
        { "oem", "Tamsel" },
        { "language", headerValue(identity.languageName) },
        { "time-zone", headerValue(identity.timeZone) },
        { "channel", "normal" },
        { "uid", QByteArray::number(identity.uid) },
        { "sign", headerValue(identity.signToken) },
        { "lang", headerValue(identity.languageCode) },
        { "union-id", headerValue(identity.unionId) },
        { "version", headerValue(identity.version) },
        { "timestamp", QByteArray::number(unixSeconds) },
        { "username", headerValue(identity.username) },
        { "system", headerValue(identity.system) },
    };
}

void applyRequestHeaders(QNetworkRequest &request, const RequestIdentity &identity, qint64 unixSeconds)
{
    // setRawHeader() replaces a header of the same name, so applying the list twice leaves one
    // copy of each.
    for (const auto &header : requestHeaders(identity, unixSeconds))
        request.setRawHeader(header.first, header.second);
}

QString systemLanguageName()
{
    // The default locale's language as an English name, such as "German" for a German locale.
    return QLocale::languageToString(QLocale().language());
}

QString systemProductText()
{
    // Joined without a separator: "windows" and "10" give "windows10".
    return QSysInfo::productType() + QSysInfo::productVersion();
}
