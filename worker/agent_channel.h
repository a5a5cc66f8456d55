#pragma once

#include <QByteArray>
#include <QString>

// The client's end of the diversion agent channel: a UDP socket on 127.0.0.1 at a port the system chooses,
// read with a short time-out so that its reader can look up between datagrams.
class AgentChannelSocket
{
public:
    static constexpr int kReceiveTimeoutMs = 200;
    static constexpr int kBufferSize = 512;

    AgentChannelSocket() = default;
    ~AgentChannelSocket();
    AgentChannelSocket(const AgentChannelSocket &) = delete;
    AgentChannelSocket &operator=(const AgentChannelSocket &) = delete;

    // Creates and binds the socket. False (with the reason in error()) when it cannot.
    bool bind();
    quint16 port() const { return m_port; }
    QString error() const { return m_error; }

    // Waits up to the time-out for one datagram. True with its text (up to the first zero byte, at most 511
    // bytes) when one came from a loopback sender; datagrams from anywhere else are dropped unread.
    bool receive(QByteArray &text);

private:
    int m_fd = -1;
    quint16 m_port = 0;
    QString m_error;
};
