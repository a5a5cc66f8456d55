#pragma once

#include "model/port_session.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVector>

class ProxyServerInfo;
class QObject;

// The lines of the day as the per-user file "todayList.json" keeps them: a JSON array with one object per
// line ("server", "country", "code", "city", "postal", "isp", "forward", "sn", "ip", "state", "bindPort",
// "bindTime", "expired", "onLine", "sessionId", "operator", "pool_tag").
namespace todayFile {

// What the file keeps of one line, copied off the line so that another thread can write it.
struct Record
{
    QString server, country, code, city, postal, isp, forward, sn, ip, state, onLine, sessionId, lineOperator,
        poolTag;
    int bindPort = 0;
    int bindTime = 0;
    int expired = 0;
};
QVector<Record> snapshot(const QList<QObject *> &lines);
QByteArray toJson(const QVector<Record> &records);
// The lines (ProxyServerInfo) in list order, as compact JSON.
QByteArray toJson(const QList<QObject *> &lines);

// The stored lines still alive at now, made with parent: qId is the element's index, qPing a fresh figure,
// qExpired follows the age. A line whose address came earlier in the file is left out.
QList<ProxyServerInfo *> fromJson(
    const QByteArray &json, qint64 now, const SessionAgeLimits &limits, QObject *parent);

} // namespace todayFile
