/*
 * Opens the client's end of the agent channel and reads it one datagram at a time. bind() must
 * succeed first: it creates the socket, sets the receive time-out and learns the port the system
 * picked. Until then, receive() returns false. receive() keeps only loopback senders and cuts
 * their bytes with agentDatagramText.
 */
#include "worker/agent_channel.h"
#include "worker/agent_message.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

AgentChannelSocket::~AgentChannelSocket()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool AgentChannelSocket::bind()
{
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0) {
        m_error = QStringLiteral("Failed to create driver server socket ！\n");
        return false;
    }
    timeval timeout {};
    // 200 ms becomes 200000 microseconds, under one second, so tv_sec stays zero.
    timeout.tv_usec = kReceiveTimeoutMs * 1000;
    ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    // Port 0 in the zeroed address lets the system choose, and getsockname then reads back the
    // port it chose.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        m_error = QStringLiteral("Driver server socket binding failed: %1 ...").arg(errno);
        ::close(m_fd);
        m_fd = -1;
        return false;
    }
    m_port = ntohs(address.sin_port);
    return true;
}

bool AgentChannelSocket::receive(QByteArray &text)
{
    if (m_fd < 0)
        return false;
    char buffer[kBufferSize];
    sockaddr_in sender {};
    socklen_t length = sizeof sender;
    const ssize_t got
        = ::recvfrom(m_fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr *>(&sender), &length);
    // Also taken when the time-out passes with nothing received.
    if (got < 0)
        return false;
    // Only programs on this machine speak to the channel; 127.0.0.0/8 is the loopback network.
    if (sender.sin_family != AF_INET || (ntohl(sender.sin_addr.s_addr) >> 24) != 127)
        return false;
    text = agentDatagramText(QByteArray(buffer, static_cast<int>(got)));
    return true;
}
