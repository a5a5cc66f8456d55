#pragma once

#include "model/port_session.h"

#include <QByteArray>
#include <QJsonArray>
#include <QList>
#include <QSet>
#include <QString>

class ProxyServerInfo;

// Lines of the day and favourites as the service sends them. The functions make parentless lines on the
// calling thread and touch no shared state, so a worker can run them.
namespace todayReply {

// The lines of an answer's "data" to "/api/get_tl" that are still alive at now and whose address is not
// among known. "ip" arrives scrambled with key; qPrice is "1" for an address among favourites.
QList<ProxyServerInfo *> newLinesOfTheDay(const QJsonArray &data, qint64 now, const SessionAgeLimits &limits,
    const QSet<QString> &known, const QSet<QString> &favourites, const QByteArray &key);

// The favourites of an answer's "data" to "/api/collect_list" ("ip" plain, "remark" into qRemarks).
QList<ProxyServerInfo *> favourites(const QJsonArray &data);

} // namespace todayReply

// A comma-separated text of addresses the user picked (the batch selection) or the offline lines. Entries
// are compared whole, so 1.2.3.4 is never found inside 11.2.3.45.
namespace addressText {

bool contains(const QString &text, const QString &ip);
// text with ip appended (comma before it) unless it holds it already.
QString added(const QString &text, const QString &ip);
// text without any entry equal to one of ips.
QString removed(const QString &text, const QStringList &ips);
QStringList entries(const QString &text);

} // namespace addressText
