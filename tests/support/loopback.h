#pragma once

#include <QByteArray>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

#include <optional>

// A loopback TCP port nobody listens on at the moment of asking; 0 when none could be had.
inline int freeLoopbackPort()
{
    QTcpServer server;
    return server.listen(QHostAddress::LocalHost) ? server.serverPort() : 0;
}

// Resident memory of a process in MiB; -1 when it cannot be read.
inline int residentMegabytes(qint64 pid)
{
    QFile status(QString("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toInt() / 1024;
    }
    return -1;
}

// Whether something listens on the loopback port (a connection is taken within 200 ms).
inline bool acceptsOnLoopback(int port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    return socket.waitForConnected(200);
}

// The body of url fetched with curl through the SOCKS5 port on loopback, names resolved at the far end, as a
// user's program would; nullopt when curl fails.
inline std::optional<QByteArray> fetchThroughSocks(int socksPort, const QString &url)
{
    QProcess curl;
    curl.start("curl",
        { "--silent", "--show-error", "--max-time", "5", "--socks5-hostname",
            QStringLiteral("127.0.0.1:%1").arg(socksPort), url });
    if (!curl.waitForFinished(10000) || curl.exitStatus() != QProcess::NormalExit || curl.exitCode() != 0)
        return std::nullopt;
    return curl.readAllStandardOutput();
}
