/*
 * Converts between live ProxyServerInfo lines and the compact JSON array of the day's file.
 * Writing goes through snapshot, which copies the fields into Records, and toJson turns each
 * Record into one object; reading parses the array, drops entries without an address, repeated
 * addresses and those the age limits reject, and makes one line per remaining entry with its
 * expired flag set from the same limits.
 */
#include "model/today_file.h"

#include "model/json_value.h"
#include "model/line_list.h"
#include "model/proxy_server_info.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace todayFile {

namespace {

QJsonObject toObject(const Record &r)
{
    // Some keys differ from the Record fields: "operator" comes from lineOperator and "pool_tag"
    // from poolTag.
    return QJsonObject { { "server", r.server }, { "country", r.country }, { "code", r.code },
        { "city", r.city }, { "postal", r.postal }, { "isp", r.isp }, { "forward", r.forward },
        { "sn", r.sn }, { "ip", r.ip }, { "state", r.state }, { "bindPort", r.bindPort },
        { "bindTime", r.bindTime }, { "expired", r.expired }, { "onLine", r.onLine },
        { "sessionId", r.sessionId }, { "operator", r.lineOperator }, { "pool_tag", r.poolTag } };
}

ProxyServerInfo *makeLine(const QJsonObject &element, int index, QObject *parent)
{
    auto *line = new ProxyServerInfo(parent);
    // qId is the element's index in the file, so skipped elements leave gaps.
    line->setQId(index);
    line->setQPing(LineList::drawPing());
    fillLineFields(line, element);
    line->setQIp(json::text(element, "ip"));
    line->setQBindPort(json::integer(element, "bindPort"));
    line->setQBindTime(json::integer(element, "bindTime"));
    line->setQOnLine(json::text(element, "onLine"));
    line->setQSessionId(json::text(element, "sessionId"));
    return line;
}

} // namespace

QVector<Record> snapshot(const QList<QObject *> &lines)
{
    QVector<Record> records;
    records.reserve(lines.size());
    for (QObject *object : lines) {
        const auto *line = qobject_cast<ProxyServerInfo *>(object);
        // Objects that are not ProxyServerInfo are skipped.
        if (!line)
            continue;
        // Aggregate initialisation follows Record's declaration order: the fourteen strings, then
        // bindPort, bindTime, expired; server, postal and the operator field take qProxyIp, qZip
        // and qOperator.
        records.append({ line->qProxyIp(), line->qCountry(), line->qCountryCode(), line->qCity(),
            line->qZip(), line->qIsp(), line->qForward(), line->qSn(), line->qIp(), line->qState(),
            line->qOnLine(), line->qSessionId(), line->qOperator(), line->qPoolTag(), line->qBindPort(),
            line->qBindTime(), line->qExpired() });
    }
    return records;
}

QByteArray toJson(const QVector<Record> &records)
{
    QJsonArray array;
    for (const Record &record : records)
        array.append(toObject(record));
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

QByteArray toJson(const QList<QObject *> &lines)
{
    return toJson(snapshot(lines));
}

QList<ProxyServerInfo *> fromJson(
    const QByteArray &json, qint64 now, const SessionAgeLimits &limits, QObject *parent)
{
    // Input that is not a JSON array gives an empty array and so no lines.
    const QJsonArray array = QJsonDocument::fromJson(json).array();
    QList<ProxyServerInfo *> lines;
    QSet<QString> addresses;
    for (int i = 0; i < array.size(); ++i) {
        const QJsonObject element = array.at(i).toObject();
        const QString ip = json::text(element, "ip");
        // Read as 64 bits for the age checks, while makeLine stores the same value through
        // json::integer.
        const qint64 bindTime = json::toInt64(element.value(QLatin1String("bindTime")));
        // Checks run in order: empty address, an address already met earlier in the file, then the
        // age limits; only the first of repeated addresses is kept.
        if (ip.isEmpty() || addresses.contains(ip) || limits.outlived(bindTime, now))
            continue;
        addresses.insert(ip);
        ProxyServerInfo *line = makeLine(element, i, parent);
        line->setQExpired(limits.expiredFlag(bindTime, now));
        lines.append(line);
    }
    return lines;
}

} // namespace todayFile
