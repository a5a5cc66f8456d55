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

QJsonObject toObject(const ProxyServerInfo &line)
{
    return QJsonObject { { "server", line.qProxyIp() }, { "country", line.qCountry() },
        { "code", line.qCountryCode() }, { "city", line.qCity() }, { "postal", line.qZip() },
        { "isp", line.qIsp() }, { "forward", line.qForward() }, { "sn", line.qSn() }, { "ip", line.qIp() },
        { "state", line.qState() }, { "bindPort", line.qBindPort() }, { "bindTime", line.qBindTime() },
        { "expired", line.qExpired() }, { "onLine", line.qOnLine() }, { "sessionId", line.qSessionId() },
        { "operator", line.qOperator() }, { "pool_tag", line.qPoolTag() } };
}

ProxyServerInfo *makeLine(const QJsonObject &element, int index, QObject *parent)
{
    auto *line = new ProxyServerInfo(parent);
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

QByteArray toJson(const QList<QObject *> &lines)
{
    QJsonArray array;
    for (QObject *object : lines) {
        if (auto *line = qobject_cast<ProxyServerInfo *>(object))
            array.append(toObject(*line));
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

QList<ProxyServerInfo *> fromJson(
    const QByteArray &json, qint64 now, const SessionAgeLimits &limits, QObject *parent)
{
    const QJsonArray array = QJsonDocument::fromJson(json).array();
    QList<ProxyServerInfo *> lines;
    QSet<QString> addresses;
    for (int i = 0; i < array.size(); ++i) {
        const QJsonObject element = array.at(i).toObject();
        const QString ip = json::text(element, "ip");
        const qint64 bindTime = json::toInt64(element.value(QLatin1String("bindTime")));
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
