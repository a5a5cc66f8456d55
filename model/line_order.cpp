#include "model/line_order.h"

#include "model/proxy_server_info.h"

#include <QString>
#include <QVector>

#include <algorithm>

namespace {

// Address order looks only at the first dotted part, as a number ("9.x" before "10.x").
int addressKey(const ProxyServerInfo &line)
{
    return line.qIp().section(QLatin1Char('.'), 0, 0).toInt();
}

QString textKey(const ProxyServerInfo &line, LineKey key)
{
    switch (key) {
    case LineKey::Country:
        return line.qCountry();
    case LineKey::State:
        return line.qState();
    case LineKey::City:
        return line.qCity();
    case LineKey::Postal:
        return line.qZip();
    case LineKey::Isp:
        return line.qIsp();
    case LineKey::Address:
    case LineKey::Latency:
        break;
    }
    return {};
}

template<typename Key, typename KeyOf> QList<QObject *> sortByKey(const QList<QObject *> &lines, KeyOf keyOf)
{
    struct Keyed
    {
        Key key;
        QObject *line;
    };
    QVector<Keyed> keyed;
    keyed.reserve(lines.size());
    QList<QObject *> others;
    for (QObject *object : lines) {
        if (const auto *line = qobject_cast<const ProxyServerInfo *>(object))
            keyed.append(Keyed { keyOf(*line), object });
        else
            others.append(object);
    }
    std::stable_sort(
        keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) { return a.key < b.key; });
    QList<QObject *> out;
    out.reserve(lines.size());
    for (const Keyed &k : qAsConst(keyed))
        out.append(k.line);
    out.append(others);
    return out;
}

} // namespace

QList<QObject *> sortedLines(const QList<QObject *> &lines, LineKey key)
{
    switch (key) {
    case LineKey::Address:
        return sortByKey<int>(lines, addressKey);
    case LineKey::Latency:
        return sortByKey<int>(lines, [](const ProxyServerInfo &line) { return line.qPing(); });
    default:
        return sortByKey<QString>(lines, [key](const ProxyServerInfo &line) { return textKey(line, key); });
    }
}

QList<QObject *> displayOrder(const QList<QObject *> &sortedCopy, bool descending)
{
    if (!descending)
        return sortedCopy;
    QList<QObject *> out;
    out.reserve(sortedCopy.size());
    std::copy(sortedCopy.crbegin(), sortedCopy.crend(), std::back_inserter(out));
    return out;
}
