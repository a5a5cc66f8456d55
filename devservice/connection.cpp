/*
 * Reaches the socket behind an HTTP-library request, which the library does not expose, by
 * scanning the process's open descriptors for a socket whose local and peer ports equal the
 * request's. It then makes one socket call on it: shutdown to drop the connection, or TCP_QUICKACK
 * to acknowledge at once. Both do nothing when no socket matches.
 */
#include "devservice/connection.h"

#include <httplib.h>

#include <QDir>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>

namespace devservice {

namespace {

// Port in host byte order for IPv4 and IPv6 addresses; -1 for other families, such as Unix
// sockets.
int portOf(const sockaddr_storage &a)
{
    if (a.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in &>(a).sin_port);
    if (a.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6 &>(a).sin6_port);
    return -1;
}

// The HTTP library gives handlers no socket; find it by the connection's two ports.
int socketOf(const httplib::Request &req)
{
    const QStringList fds
        = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
    for (const QString &name : fds) {
        const int fd = name.toInt();
        struct stat st;
        // Files, pipes and other non-sockets are skipped, and so are sockets without a peer, whose
        // getpeername fails.
        if (fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode))
            continue;
        sockaddr_storage local {}, peer {};
        socklen_t len = sizeof local;
        if (getsockname(fd, reinterpret_cast<sockaddr *>(&local), &len) != 0)
            continue;
        len = sizeof peer;
        if (getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &len) != 0)
            continue;
        // Addresses are not compared, so the first descriptor with both ports equal is taken.
        if (portOf(local) == req.local_port && portOf(peer) == req.remote_port)
            return fd;
    }
    return -1;
}

} // namespace

void dropConnection(const httplib::Request &req)
{
    const int fd = socketOf(req);
    if (fd >= 0)
        shutdown(fd, SHUT_RDWR);
}

void acknowledgeNow(const httplib::Request &req)
{
    const int fd = socketOf(req);
    const int on = 1;
    // TCP_QUICKACK is a Linux option that is not permanent: it affects the acknowledgements
    // pending now, which is what this call is for.
    if (fd >= 0)
        setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
}

} // namespace devservice
