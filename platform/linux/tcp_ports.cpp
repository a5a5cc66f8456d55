#include "platform/platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

struct TcpRow
{
    int localPort = 0;
    quint64 inode = 0; // 0: no socket holds the row any more (TIME_WAIT and the like)
};

// One line of /proc/net/tcp or tcp6: "sl local_address rem_address st ... uid timeout inode ...", the
// local address as hex "ADDRESS:PORT".
bool parseRow(const QByteArray &line, TcpRow *row)
{
    const QList<QByteArray> fields = line.simplified().split(' ');
    constexpr int kInodeField = 9;
    if (fields.size() <= kInodeField)
        return false;
    const QByteArray &local = fields.at(1);
    const int colon = local.lastIndexOf(':');
    bool portOk = false;
    bool inodeOk = false;
    row->localPort = local.mid(colon + 1).toInt(&portOk, 16);
    row->inode = fields.at(kInodeField).toULongLong(&inodeOk);
    return colon > 0 && portOk && inodeOk;
}

QVector<TcpRow> readTcpTable(const QString &path)
{
    QVector<TcpRow> rows;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return rows;
    // Proc files report size 0, so QFile::atEnd() stops after the first buffer: read to the real end.
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (int i = 1; i < lines.size(); ++i) { // line 0: column titles
        TcpRow row;
        if (parseRow(lines.at(i), &row))
            rows.append(row);
    }
    return rows;
}

QString programFileName(const QString &processDir)
{
    QString target = QFile::symLinkTarget(processDir + QStringLiteral("/exe"));
    if (!target.isEmpty()) {
        target.remove(QStringLiteral(" (deleted)"));
        return QFileInfo(target).fileName();
    }
    // Another user's process: only its short command name can be read.
    QFile comm(processDir + QStringLiteral("/comm"));
    return comm.open(QIODevice::ReadOnly) ? QString::fromUtf8(comm.readAll().trimmed()) : QString();
}

bool isNamed(const QString &fileName, const QStringList &programs)
{
    constexpr int kCommLength = 15; // the kernel cuts command names to this
    for (const QString &program : programs) {
        if (!fileName.isEmpty() && (fileName == program || fileName == program.left(kCommLength)))
            return true;
    }
    return false;
}

// Socket inodes open in the processes of the named programs; those of other users stay unknown.
QSet<quint64> socketsOfPrograms(const QStringList &programs)
{
    QSet<quint64> inodes;
    const QStringList processes = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : processes) {
        bool numeric = false;
        pid.toLongLong(&numeric);
        const QString processDir = QStringLiteral("/proc/") + pid;
        if (!numeric || !isNamed(programFileName(processDir), programs))
            continue;
        const QDir fds(processDir + QStringLiteral("/fd"));
        for (const QString &fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
            const QString target = QFile::symLinkTarget(fds.filePath(fd));
            const QString name = QFileInfo(target).fileName();
            if (name.startsWith(QLatin1String("socket:[")))
                inodes.insert(name.mid(8, name.size() - 9).toULongLong());
        }
    }
    return inodes;
}

} // namespace

QList<int> tcpPortsInUse(const QStringList &exceptPrograms)
{
    const QSet<quint64> excluded
        = exceptPrograms.isEmpty() ? QSet<quint64>() : socketsOfPrograms(exceptPrograms);
    QSet<int> ports;
    for (const QString &table : { QStringLiteral("/proc/net/tcp"), QStringLiteral("/proc/net/tcp6") }) {
        for (const TcpRow &row : readTcpTable(table)) {
            if (row.inode != 0 && !excluded.contains(row.inode))
                ports.insert(row.localPort);
        }
    }
    QList<int> sorted = ports.values();
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

bool tcpPortInUse(int port)
{
    if (port <= 0 || port > 65535)
        return false;
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // Windows lets a new socket take a port whose old connections are still waiting out their time; so
    // does this option here. A socket that listens on or holds the port still refuses the bind.
    const int reuse = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    const bool inUse = ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0
        && errno == EADDRINUSE;
    close(fd);
    return inUse;
}

} // namespace platform
