#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QList>
#include <QSet>
#include <QString>

class ProxyServerInfo;
class QObject;

// Static lines as the service describes them.
namespace staticLines {

// The lines of an answer to "/api/v2/static_list" ("ip" scrambled with key) whose address is not among
// known; an address repeated in the answer is taken once.
QList<ProxyServerInfo *> offered(
    const QJsonArray &data, const QSet<QString> &known, const QByteArray &key, QObject *parent);

// The user's taken lines of an answer to "/api/static_used", the layout "LongUsedList.json" keeps too.
QList<ProxyServerInfo *> taken(const QJsonArray &data, QObject *parent);

// Seconds left of a taken line at now (its qBindTime holds the service's end time); 0 once it ended.
qint64 secondsLeft(const ProxyServerInfo &line, qint64 now);

} // namespace staticLines
