/*
 * Sorts lists of lines by one column key in two steps. sortKeysOf copies each line's sortable
 * values into plain LineSortKeys, and sortedOrder then sorts index positions over those copies, so
 * the comparisons never touch the objects. inOrder maps the positions back to the objects, and
 * sortedLines chains these steps while moving elements that are not ProxyServerInfo to the end.
 * displayOrder reverses a result for descending display.
 */
#include "model/line_order.h"

#include "model/proxy_server_info.h"

#include <QString>
#include <QVector>

#include <algorithm>
#include <numeric>

namespace {

// Address order looks only at the first dotted part, as a number ("9.x" before "10.x").
int addressKey(const QString &ip)
{
    // toInt gives 0 for a first part that is not a number, so such addresses sort before 1.x.
    return ip.section(QLatin1Char('.'), 0, 0).toInt();
}

const QString &textKey(const LineSortKeys &k, LineKey key)
{
    switch (key) {
    case LineKey::Country:
        return k.country;
    case LineKey::State:
        return k.state;
    case LineKey::City:
        return k.city;
    case LineKey::Postal:
        return k.postal;
    case LineKey::Isp:
        return k.isp;
    // Only OnLine reaches the default, because sortedOrder sends the number keys to numberKey.
    default:
        return k.onLine;
    }
}

int numberKey(const LineSortKeys &k, LineKey key)
{
    switch (key) {
    case LineKey::Address:
        return k.address;
    case LineKey::Latency:
        return k.ping;
    case LineKey::BindTime:
        return k.bindTime;
    // Only Expiry reaches the default, because isNumberKey admits just these four keys.
    default:
        return k.expired;
    }
}

bool isNumberKey(LineKey key)
{
    return key == LineKey::Address || key == LineKey::Latency || key == LineKey::BindTime
        || key == LineKey::Expiry;
}

} // namespace

LineSortKeys LineSortKeys::of(const ProxyServerInfo &line)
{
    LineSortKeys k;
    k.address = addressKey(line.qIp());
    k.ping = line.qPing();
    k.bindTime = line.qBindTime();
    k.expired = line.qExpired();
    k.country = line.qCountry();
    k.state = line.qState();
    k.city = line.qCity();
    k.postal = line.qZip();
    k.isp = line.qIsp();
    k.onLine = line.qOnLine();
    return k;
}

QVector<LineSortKeys> sortKeysOf(const QList<QObject *> &lines)
{
    QVector<LineSortKeys> keys;
    keys.reserve(lines.size());
    for (QObject *object : lines) {
        const auto *line = qobject_cast<const ProxyServerInfo *>(object);
        keys.append(line ? LineSortKeys::of(*line) : LineSortKeys());
    }
    return keys;
}

QVector<int> sortedOrder(const QVector<LineSortKeys> &keys, LineKey key)
{
    QVector<int> order(keys.size());
    // Positions 0 to n-1 are sorted by each one's key: pings 50, 30, 50 give order 1, 0, 2, and
    // the two 50s keep their order.
    std::iota(order.begin(), order.end(), 0);
    if (isNumberKey(key)) {
        std::stable_sort(order.begin(), order.end(),
            [&](int a, int b) { return numberKey(keys.at(a), key) < numberKey(keys.at(b), key); });
    } else {
        std::stable_sort(order.begin(), order.end(),
            [&](int a, int b) { return textKey(keys.at(a), key) < textKey(keys.at(b), key); });
    }
    return order;
}

QList<QObject *> inOrder(const QList<QObject *> &lines, const QVector<int> &order)
{
    QList<QObject *> out;
    out.reserve(order.size());
    for (int i : order)
        out.append(lines.at(i));
    return out;
}

QList<QObject *> sortedLines(const QList<QObject *> &lines, LineKey key)
{
    QList<QObject *> sortable;
    QList<QObject *> others;
    for (QObject *object : lines)
        (qobject_cast<const ProxyServerInfo *>(object) ? sortable : others).append(object);
    QList<QObject *> out = inOrder(sortable, sortedOrder(sortKeysOf(sortable), key));
    out.append(others);
    return out;
}

QList<QObject *> displayOrder(const QList<QObject *> &sortedCopy, bool descending)
{
    if (!descending)
        return sortedCopy;
    QList<QObject *> out;
    out.reserve(sortedCopy.size());
    // Reversing also reverses ties, so among equal keys the last-arrived line is shown first.
    std::copy(sortedCopy.crbegin(), sortedCopy.crend(), std::back_inserter(out));
    return out;
}
