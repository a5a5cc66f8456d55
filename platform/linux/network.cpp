#include "platform/platform.h"

#include <QNetworkInterface>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

static QString ipv4Text(const sockaddr_in *address)
{
    char text[INET_ADDRSTRLEN] = {};
    if (!inet_ntop(AF_INET, &address->sin_addr, text, sizeof text))
        return QString();
    return QString::fromLatin1(text);
}

QStringList localIpv4Addresses()
{
    QStringList addresses;
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &interface : interfaces) {
        if (!(interface.flags() & QNetworkInterface::IsUp))
            continue;
        const QList<QNetworkAddressEntry> entries = interface.addressEntries();
        for (const QNetworkAddressEntry &entry : entries) {
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
                addresses.append(entry.ip().toString());
        }
    }
    return addresses;
}

// A datagram socket "connected" to a public address learns the source address the routing table picks;
// no packet is sent.
static QString routedSourceAddress()
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return QString();
    sockaddr_in remote = {};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(53);
    inet_pton(AF_INET, "192.0.2.1", &remote.sin_addr);
    QString text;
    sockaddr_in local = {};
    socklen_t length = sizeof local;
    if (::connect(fd, reinterpret_cast<sockaddr *>(&remote), sizeof remote) == 0
        && getsockname(fd, reinterpret_cast<sockaddr *>(&local), &length) == 0)
        text = ipv4Text(&local);
    close(fd);
    return text == QLatin1String("0.0.0.0") ? QString() : text;
}

QString primaryIpv4Address()
{
    const QString routed = routedSourceAddress();
    if (!routed.isEmpty())
        return routed;
    for (const QString &address : localIpv4Addresses()) {
        if (!address.startsWith(QLatin1String("127.")) && address != QLatin1String("0.0.0.0"))
            return address;
    }
    return QString();
}

qint64 localPeerUserId(qintptr socketDescriptor)
{
    ucred credentials = {};
    socklen_t length = sizeof credentials;
    if (getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return -1;
    return qint64(credentials.uid);
}

} // namespace platform
