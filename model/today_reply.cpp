/*
 * Builds parentless ProxyServerInfo lines from the day's line list and from the favourites list,
 * both through makeLine for the shared fields, and keeps the comma-separated address texts used
 * for selections. Day lines are filtered by age before their address is decrypted, then
 * deduplicated against known addresses; favourites are taken as they come. The caller owns every
 * line returned.
 */
#include "model/today_reply.h"

#include "model/json_value.h"
#include "model/line_list.h"
#include "model/proxy_server_info.h"
#include "store/encryptor.h"

#include <QJsonObject>

namespace todayReply {

namespace {

ProxyServerInfo *makeLine(const QJsonObject &element, int index)
{
    // No parent: the lines are made on whichever thread calls and belong to the caller.
    auto *line = new ProxyServerInfo;
    line->setQId(index);
    line->setQPing(LineList::drawPing());
    fillLineFields(line, element);
    line->setQOnLine(json::text(element, "online"));
    line->setQBindPort(0);
    return line;
}

} // namespace

QList<ProxyServerInfo *> newLinesOfTheDay(const QJsonArray &data, qint64 now, const SessionAgeLimits &limits,
    const QSet<QString> &known, const QSet<QString> &favourites, const QByteArray &key)
{
    const Encryptor encryptor(key);
    QSet<QString> taken = known;
    QList<ProxyServerInfo *> lines;
    for (int i = 0; i < data.size(); ++i) {
        const QJsonObject element = data.at(i).toObject();
        const qint64 bindTime = json::toInt64(element.value(QLatin1String("bind_time")));
        // Checked before decrypting, so entries past their age cost no decryption.
        if (limits.outlived(bindTime, now))
            continue;
        const QString ip = encryptor.decryptText(json::text(element, "ip"));
        if (ip.isEmpty() || taken.contains(ip))
            continue;
        // Seeded from known, so addresses already listed and repeats within data are both skipped.
        taken.insert(ip);
        ProxyServerInfo *line = makeLine(element, i);
        line->setQIp(ip);
        // bind_time is narrowed to int for the line.
        line->setQBindTime(int(bindTime));
        // qPrice carries the favourite flag here, "1" or "0", not a price.
        line->setQPrice(favourites.contains(ip) ? QStringLiteral("1") : QStringLiteral("0"));
        line->setQExpired(limits.expiredFlag(bindTime, now));
        lines.append(line);
    }
    return lines;
}

QList<ProxyServerInfo *> favourites(const QJsonArray &data)
{
    QList<ProxyServerInfo *> lines;
    // Favourites get no age, address or duplicate check, and qBindTime is 0.
    for (int i = 0; i < data.size(); ++i) {
        const QJsonObject element = data.at(i).toObject();
        ProxyServerInfo *line = makeLine(element, i);
        line->setQIp(json::text(element, "ip"));
        line->setQRemarks(json::text(element, "remark"));
        line->setQBindTime(0);
        lines.append(line);
    }
    return lines;
}

} // namespace todayReply

namespace addressText {

QStringList entries(const QString &text)
{
    // Empty parts are dropped: "a,,b," gives a and b.
    return text.split(QLatin1Char(','), Qt::SkipEmptyParts);
}

bool contains(const QString &text, const QString &ip)
{
    return entries(text).contains(ip);
}

QString added(const QString &text, const QString &ip)
{
    if (ip.isEmpty() || contains(text, ip))
        return text;
    // Appending to an empty text gives just ip; to "a" it gives "a,ip".
    return text.isEmpty() ? ip : text + QLatin1Char(',') + ip;
}

QString removed(const QString &text, const QStringList &ips)
{
    QStringList kept;
    for (const QString &entry : entries(text)) {
        if (!ips.contains(entry))
            kept << entry;
    }
    // Rejoining drops empty parts too, so "a,,b" with nothing removed comes back as "a,b".
    return kept.join(QLatin1Char(','));
}

} // namespace addressText
