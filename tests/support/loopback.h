#pragma once

#include <QFile>
#include <QHostAddress>
#include <QTcpServer>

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
