#pragma once

#include <QString>
#include <QStringList>

// Which of the machine's IPv4 addresses the client uses, given the addresses of its network adapters in
// the system's order (loopback adapters excluded by the caller or not: loopback entries are ignored).
namespace local_addresses {

// The last adapter address that is neither "0.0.0.0" nor loopback; "127.0.0.1" when there is none.
QString apiIp(const QStringList &adapterAddresses);

// The address used as this machine's local IP: apiIp(), with "" and "0.0.0.0" read as "127.0.0.1".
QString localIp(const QStringList &adapterAddresses);

// The local IP list shown to the user: the local IP, "127.0.0.1", then every other adapter address
// except "0.0.0.0" and loopback.
QStringList localIpList(const QString &localIp, const QStringList &adapterAddresses);

} // namespace local_addresses
