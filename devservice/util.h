#pragma once

#include "devservice/call.h"

#include <QJsonObject>
#include <QJsonValue>

namespace devservice {

// Replaces "{base}" in every text of a seed value by this service's own address.
QJsonValue withBase(const QJsonValue &value, const QString &base);

// Copy of a line with its "ip" member scrambled, as the line replies carry it.
QJsonObject scrambledIp(QJsonObject line);

// True when the scrambled account field of an /api/ request names the signed-in account.
bool namesAccount(const Call &call, const char *field);

QString formatTime(qint64 secondsSinceEpoch);

// Dotted IPv4 text to a number and back; false for anything else.
bool parseIpv4(const QString &text, quint32 *out);
QString ipv4Text(quint32 address);

} // namespace devservice
