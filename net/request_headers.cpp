#include "net/request_headers.h"

#include <QLocale>
#include <QNetworkRequest>
#include <QSysInfo>

HeaderList requestHeaders(const RequestIdentity &identity, qint64 unixSeconds)
{
    return {
        { "session-id", identity.sessionId.toUtf8() },
        { "auth-name", "socks5" },
        { "platform", "pc" },
        { "oem", "Tamsel" },
        { "language", identity.languageName.toUtf8() },
        { "time-zone", identity.timeZone.toUtf8() },
        { "channel", "normal" },
        { "uid", QByteArray::number(identity.uid) },
        { "sign", identity.signToken.toUtf8() },
        { "lang", identity.languageCode.toUtf8() },
        { "union-id", identity.unionId.toUtf8() },
        { "version", identity.version.toUtf8() },
        { "timestamp", QByteArray::number(unixSeconds) },
        { "username", identity.username.toUtf8() },
        { "system", identity.system.toUtf8() },
    };
}

void applyRequestHeaders(QNetworkRequest &request, const RequestIdentity &identity, qint64 unixSeconds)
{
    for (const auto &header : requestHeaders(identity, unixSeconds))
        request.setRawHeader(header.first, header.second);
}

QString systemLanguageName()
{
    return QLocale::languageToString(QLocale().language());
}

QString systemProductText()
{
    return QSysInfo::productType() + QSysInfo::productVersion();
}
