#include "model/json_value.h"

#include <cmath>
#include <limits>

namespace json {

QString toText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        const double number = value.toDouble();
        // Whole numbers below 9e15 are written as integers, so 42.0 gives "42"; others get 15
        // significant digits, so 0.1 stays "0.1".
        if (std::floor(number) == number && std::fabs(number) < 9.0e15)
            return QString::number(static_cast<qint64>(number));
        return QString::number(number, 'g', 15);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return {};
    }
}

double toDouble(const QJsonValue &value, double fallback)
{
    if (value.isDouble())
        return value.toDouble();
    if (value.isString()) {
        bool ok = false;
        const double number = value.toString().trimmed().toDouble(&ok);
        return ok && std::isfinite(number) ? number : fallback;
    }
    return fallback;
}

qint64 toInt64(const QJsonValue &value, qint64 fallback)
{
    const double number = toDouble(value, std::numeric_limits<double>::quiet_NaN());
    // NaN marks an unusable value; the 9e18 bound keeps the cast within qint64, whose limit is
    // about 9.22e18.
    if (std::isnan(number) || std::fabs(number) > 9.0e18)
        return fallback;
    return static_cast<qint64>(number);
}

int replyCode(const QJsonObject &envelope)
{
    const QJsonValue code = envelope.value(QLatin1String("code"));
    if (code.isUndefined())
        return 0;
    return replyCodeOfNumber(toDouble(code, std::numeric_limits<double>::quiet_NaN()));
}

int replyCodeOfNumber(double number)
{
    // 3.5, NaN and 3e9 all give kUnreadableReplyCode; 7 and the string "7" give 7.
    if (std::isnan(number) || std::floor(number) != number
        || std::fabs(number) > std::numeric_limits<int>::max())
        return kUnreadableReplyCode;
    return static_cast<int>(number);
}

} // namespace json
