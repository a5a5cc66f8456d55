#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

class QNetworkRequest;

// What identifies the client and the signed-in user on every service request.
struct RequestIdentity
{
    QString sessionId; // empty before sign-in
    qint64 uid = 0; // 0 before sign-in
    QString username; // empty before sign-in
    QString languageName; // English name of the system locale's language
    QString timeZone;
    QString languageCode; // interface language
    QString unionId;
    QString version;
    QString signToken;
    QString system; // product type immediately followed by product version
};

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// The fifteen headers in the order the service expects them.
HeaderList requestHeaders(const RequestIdentity &identity, qint64 unixSeconds);

// Sets requestHeaders() on a request.
void applyRequestHeaders(QNetworkRequest &request, const RequestIdentity &identity, qint64 unixSeconds);

// The "language" and "system" values of this machine.
QString systemLanguageName();
QString systemProductText();
