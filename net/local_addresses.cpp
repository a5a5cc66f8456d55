#include "net/local_addresses.h"

namespace local_addresses {

namespace {
const QString kLoopback = QStringLiteral("127.0.0.1");
const QString kAny = QStringLiteral("0.0.0.0");

// The adapter table of other systems never lists loopback; here the interface list does.
bool isLoopback(const QString &address)
{
    return address.startsWith(QLatin1String("127."));
}
} // namespace

QString apiIp(const QStringList &adapterAddresses)
{
    QString found = kLoopback;
    for (const QString &address : adapterAddresses) {
        if (!address.isEmpty() && address != kAny && !isLoopback(address))
            found = address;
    }
    return found;
}

QString localIp(const QStringList &adapterAddresses)
{
    const QString ip = apiIp(adapterAddresses);
    return (ip.isEmpty() || ip == kAny) ? kLoopback : ip;
}

QStringList localIpList(const QString &localIp, const QStringList &adapterAddresses)
{
    QStringList list { localIp, kLoopback };
    for (const QString &address : adapterAddresses) {
        if (!address.isEmpty() && address != localIp && address != kAny && !isLoopback(address))
            list.append(address);
    }
    return list;
}

} // namespace local_addresses
