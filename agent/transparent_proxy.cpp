#include "agent/transparent_proxy.h"

#include "transit/socks5.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/netfilter_ipv4.h>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kHandshakeTimeoutMs = 10000;
constexpr size_t kPipeChunk = 1 << 16;

struct Fd
{
    int fd = -1;
    explicit Fd(int value = -1)
        : fd(value)
    { }
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
};

bool waitFor(int fd, short events)
{
    pollfd p { fd, events, 0 };
    return ::poll(&p, 1, kHandshakeTimeoutMs) == 1 && (p.revents & events);
}

bool sendAll(int fd, const void *data, size_t size)
{
    const auto *bytes = static_cast<const uint8_t *>(data);
    while (size > 0) {
        const ssize_t sent = ::send(fd, bytes, size, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        bytes += sent;
        size -= static_cast<size_t>(sent);
    }
    return true;
}

bool readExact(int fd, uint8_t *data, size_t size)
{
    while (size > 0) {
        if (!waitFor(fd, POLLIN))
            return false;
        const ssize_t got = ::recv(fd, data, size, 0);
        if (got <= 0)
            return false;
        data += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

int connectTo(const std::string &host, uint16_t port)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1)
        return -1;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// SOCKS5 without authentication (the program port takes local programs as they are), CONNECT to the name
// when one is known, else to the address.
bool socksConnect(int fd, const sockaddr_in &destination, const std::string &name)
{
    const uint8_t greeting[] = { socks5::kVersion, 1, socks5::kMethodNoAuth };
    uint8_t choice[2] = {};
    if (!sendAll(fd, greeting, sizeof greeting) || !readExact(fd, choice, 2) || choice[0] != socks5::kVersion
        || choice[1] != socks5::kMethodNoAuth)
        return false;
    std::string request { char(socks5::kVersion), char(socks5::kCommandConnect), 0 };
    if (!name.empty() && name.size() <= 255) {
        request += char(socks5::kAtypDomain);
        request += char(name.size());
        request += name;
    } else {
        request += char(socks5::kAtypIpv4);
        request.append(reinterpret_cast<const char *>(&destination.sin_addr), 4);
    }
    request.append(reinterpret_cast<const char *>(&destination.sin_port), 2);
    if (!sendAll(fd, request.data(), request.size()))
        return false;
    // The reply is read exactly, so that no byte of the destination's data is taken with it: its first five
    // bytes tell its length, then the rest comes in one read.
    uint8_t reply[262] = {};
    size_t have = 0;
    size_t size = 5;
    for (;;) {
        if (size > sizeof reply || !readExact(fd, reply + have, size - have))
            return false;
        have = size;
        uint8_t code = 0;
        const socks5::Status status = socks5::parseReply(reply, have, size, code);
        if (status == socks5::Status::Ok)
            return code == 0 && size == have;
        if (status == socks5::Status::Bad || size <= have)
            return false;
    }
}

// One direction until its source ends; then the far side learns of the end.
void pump(int from, int to)
{
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        ::shutdown(to, SHUT_WR);
        return;
    }
    for (;;) {
        ssize_t got = ::splice(from, nullptr, pipeFds[1], nullptr, kPipeChunk, SPLICE_F_MOVE);
        if (got <= 0)
            break;
        while (got > 0) {
            const ssize_t put = ::splice(pipeFds[0], nullptr, to, nullptr, size_t(got), SPLICE_F_MOVE);
            if (put <= 0) {
                got = -1;
                break;
            }
            got -= put;
        }
        if (got < 0)
            break;
    }
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    ::shutdown(to, SHUT_WR);
    ::shutdown(from, SHUT_RD);
}

void relay(int client, const std::string &host, uint16_t port, const TransparentProxy::NameLookup &lookup)
{
    auto clientFd = std::make_shared<Fd>(client);
    sockaddr_in destination {};
    socklen_t length = sizeof destination;
    if (::getsockopt(client, SOL_IP, SO_ORIGINAL_DST, &destination, &length) != 0)
        return;
    auto upstream = std::make_shared<Fd>(connectTo(host, port));
    const std::string name = lookup ? lookup(destination.sin_addr.s_addr) : std::string();
    if (upstream->fd < 0 || !socksConnect(upstream->fd, destination, name))
        return;
    // The program's request goes up at once on this thread; the answer comes later, by which time the
    // thread that carries it down is running.
    std::thread down([clientFd, upstream]() { pump(upstream->fd, clientFd->fd); });
    pump(clientFd->fd, upstream->fd);
    down.join();
}

} // namespace

TransparentProxy::TransparentProxy(const std::string &programHost, uint16_t programPort, NameLookup lookup)
    : m_programHost(programHost)
    , m_programPort(programPort)
    , m_lookup(std::move(lookup))
{ }

TransparentProxy::~TransparentProxy()
{
    stop();
}

bool TransparentProxy::start()
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listener < 0)
        return false;
    const int one = 1;
    ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::listen(m_listener, 512) != 0
        || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        ::close(m_listener);
        m_listener = -1;
        return false;
    }
    m_port = ntohs(address.sin_port);
    m_acceptThread = std::thread([this]() { acceptLoop(); });
    return true;
}

void TransparentProxy::stop()
{
    if (m_listener < 0)
        return;
    m_stopping = true;
    ::shutdown(m_listener, SHUT_RDWR);
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    ::close(m_listener);
    m_listener = -1;
}

void TransparentProxy::acceptLoop()
{
    while (!m_stopping) {
        const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            if (m_stopping || (errno != EINTR && errno != ECONNABORTED && errno != EMFILE && errno != ENFILE))
                break;
            continue;
        }
        const int one = 1;
        ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::thread(relay, client, m_programHost, m_programPort, m_lookup).detach();
    }
}
