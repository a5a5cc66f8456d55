#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QUdpSocket>
#include <QtTest>

// A scripted diversion agent over real UDP: it sends what the agent sends to the client's channel port and
// reads the commands the client sends to the port it announced.
class FakeAgent
{
public:
    explicit FakeAgent(quint16 channelPort)
        : m_channelPort(channelPort)
    {
        m_commands.bind(QHostAddress(QHostAddress::LocalHost), 0);
    }

    quint16 commandPort() const { return m_commands.localPort(); }

    void send(const QByteArray &datagram)
    {
        QUdpSocket socket;
        socket.writeDatagram(datagram, QHostAddress(QHostAddress::LocalHost), m_channelPort);
    }

    void announce()
    {
        send("{\"state\":\"listenPort\",\"Port\":\"" + QByteArray::number(commandPort()) + "\"}");
    }

    // The next command the client sent, waiting up to ms while the client's events run; empty when none.
    QByteArray nextCommand(int ms = 5000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!m_commands.hasPendingDatagrams() && timer.elapsed() < ms)
            QTest::qWait(5);
        if (!m_commands.hasPendingDatagrams())
            return QByteArray();
        QByteArray datagram(static_cast<int>(m_commands.pendingDatagramSize()), '\0');
        m_commands.readDatagram(datagram.data(), datagram.size());
        return datagram;
    }

    // Every command that arrives within ms.
    QList<QByteArray> commandsWithin(int ms)
    {
        QList<QByteArray> all;
        for (QByteArray c = nextCommand(ms); !c.isEmpty(); c = nextCommand(ms))
            all << c;
        return all;
    }

private:
    quint16 m_channelPort;
    QUdpSocket m_commands;
};
