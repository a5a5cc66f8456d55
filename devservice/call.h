#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QMap>
#include <QString>

namespace devservice {

struct Account;
class State;

// One service request as the handlers see it: form fields, headers and the signed-in account.
struct Call
{
    QString method;
    QString path;
    QMap<QString, QString> headers; // lower-case names
    QMap<QString, QByteArray> fields;
    QByteArray body;
    QString peer;
    QString base; // scheme://host:port of this service, for the addresses it hands out
    Account *account = nullptr;

    QString field(const char *name) const { return QString::fromUtf8(fields.value(QLatin1String(name))); }
    QString plainField(const char *name) const; // a scrambled field, unscrambled
};

// What a handler answers: the envelope's members; `scrambled` sends the whole envelope scrambled.
struct Reply
{
    int code = 0;
    QString msg;
    QJsonValue data = QJsonValue::Undefined;
    bool scrambled = false;
};

inline Reply fail(int code, const QString &msg)
{
    return Reply { code, msg, QJsonValue::Undefined, false };
}

using Handler = Reply (*)(Call &call, State &state);

struct Route
{
    const char *path;
    Handler handler;
    bool needsSession;
};

// The code a request without a valid session gets; the client treats it as "signed out".
constexpr int kCodeSignedOut = 2;

} // namespace devservice
