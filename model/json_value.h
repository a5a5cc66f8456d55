#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// Readers for the service's loosely typed JSON: numbers sometimes arrive as strings and the other way
// round, so every reader accepts both.
namespace json {

// Strings as they are, numbers in decimal (no trailing ".0"), booleans as "true"/"false", else empty.
QString toText(const QJsonValue &value);
inline QString text(const QJsonObject &object, const char *key)
{
    return toText(object.value(QLatin1String(key)));
}

// Numbers and numeric strings; `fallback` for anything else.
double toDouble(const QJsonValue &value, double fallback = 0);
qint64 toInt64(const QJsonValue &value, qint64 fallback = 0);
inline int toInt(const QJsonValue &value, int fallback = 0)
{
    return static_cast<int>(toInt64(value, fallback));
}
inline int integer(const QJsonObject &object, const char *key, int fallback = 0)
{
    return toInt(object.value(QLatin1String(key)), fallback);
}

// The reply envelope: "code" (0 = success), "msg", "data". A missing code reads as 0; a number or a numeric
// string as that number. A code that is present but not a whole number reads as kUnreadableReplyCode: a
// failure, since an answer the client cannot read must not count as done.
constexpr int kUnreadableReplyCode = 1;
int replyCode(const QJsonObject &envelope);
// The same rule for a code already read as a number (NaN when it was not one).
int replyCodeOfNumber(double number);
inline QString replyMsg(const QJsonObject &envelope)
{
    return envelope.value(QLatin1String("msg")).toString();
}
inline QJsonObject replyData(const QJsonObject &envelope)
{
    return envelope.value(QLatin1String("data")).toObject();
}

} // namespace json
