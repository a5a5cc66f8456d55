/*
 * Turns service answers about static lines into ProxyServerInfo objects made with parent. Offered
 * lines get their address decrypted, repeats and known addresses dropped, the address partly
 * masked and a price cut from the unit text; taken lines copy the service's times and flags. Both
 * set a fresh ping and then call fillLineFields before their own setters, so a setter that follows
 * it overwrites any field it also set. secondsLeft reads the end time that taken stores in
 * qBindTime.
 */
#include "model/static_lines.h"

#include "model/json_value.h"
#include "model/line_list.h"
#include "model/proxy_server_info.h"
#include "store/encryptor.h"

#include <QJsonObject>

namespace staticLines {

namespace {

QString hiddenIp(const QString &ip)
{
    return ip.section(QLatin1Char('.'), 0, 1) + QStringLiteral(".***.***");
}

// "$ 5 / month" -> "5": the second word of the unit, cut before " /".
QString priceOf(const QString &unit)
{
    // value(1) yields an empty string when the unit has fewer than two words, so the price is then
    // empty.
    const QString word = unit.split(QLatin1Char(' '), Qt::SkipEmptyParts).value(1);
    return word.section(QStringLiteral(" /"), 0, 0);
}

} // namespace

QList<ProxyServerInfo *> offered(
    const QJsonArray &data, const QSet<QString> &known, const QByteArray &key, QObject *parent)
{
    const Encryptor encryptor(key);
    // Seeded with the known addresses, so both those and repeats within data are skipped; the
    // first occurrence wins.
    QSet<QString> taken = known;
    QList<ProxyServerInfo *> lines;
    for (int i = 0; i < data.size(); ++i) {
        const QJsonObject element = data.at(i).toObject();
        const QString ip = encryptor.decryptText(json::text(element, "ip"));
        // An element whose decrypted address is empty is dropped as well.
        if (ip.isEmpty() || taken.contains(ip))
            continue;
        taken.insert(ip);
        auto *line = new ProxyServerInfo(parent);
        // qId is the element's index in data, so skipped elements leave gaps in the ids.
        line->setQId(i);
        line->setQPing(LineList::drawPing());
        fillLineFields(line, element);
        line->setQIp(ip);
        line->setQHideIp(hiddenIp(ip));
        const QString unit = json::text(element, "unit");
        line->setQUnit(unit);
        line->setQPrice(priceOf(unit));
        // An offered line is not bound yet: no port, no bind time, and qExpired set to 1.
        line->setQBindPort(0);
        line->setQBindTime(0);
        line->setQExpired(1);
        lines.append(line);
    }
    return lines;
}

QList<ProxyServerInfo *> taken(const QJsonArray &data, QObject *parent)
{
    QList<ProxyServerInfo *> lines;
    for (const QJsonValue &value : data) {
        const QJsonObject element = value.toObject();
        auto *line = new ProxyServerInfo(parent);
        line->setQId(json::integer(element, "id"));
        line->setQPing(LineList::drawPing());
        fillLineFields(line, element);
        line->setQIp(json::text(element, "ip"));
        // The taken layout keeps the end and creation times in qZip and qSn, the "expired" end
        // time in qBindTime, and is_used as text in qHideIp.
        line->setQZip(json::text(element, "expire_time"));
        line->setQSn(json::text(element, "create_time"));
        line->setQBindTime(json::integer(element, "expired"));
        line->setQExpired(json::integer(element, "is_expire"));
        line->setQHideIp(QString::number(json::integer(element, "is_used")));
        line->setQBindPort(0);
        lines.append(line);
    }
    return lines;
}

qint64 secondsLeft(const ProxyServerInfo &line, qint64 now)
{
    // Clamped at zero: bindTime 1000 at now 900 gives 100, at now 1300 gives 0.
    return qMax<qint64>(0, qint64(line.qBindTime()) - now);
}

} // namespace staticLines
