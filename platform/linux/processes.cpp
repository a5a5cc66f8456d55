// Processes by program file name, read from /proc; elevation through pkexec.
#include "platform/platform.h"
#include "platform/platform_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace platform {

namespace {

// The file name of the process's program: the target of /proc/PID/exe (readable for our own processes
// and for everyone's as root), else the first word of its command line.
QString programFileName(const QString &pid)
{
    const QString base = QStringLiteral("/proc/") + pid;
    QString target = QFile::symLinkTarget(base + QStringLiteral("/exe"));
    if (!target.isEmpty()) {
        // A program file replaced or removed while running still names the process.
        target.remove(QRegularExpression(QStringLiteral(" \\(deleted\\)$")));
        return QFileInfo(target).fileName();
    }
    QFile cmdline(base + QStringLiteral("/cmdline"));
    if (!cmdline.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray first = cmdline.read(4096).split('\0').value(0);
    return QFileInfo(QString::fromLocal8Bit(first)).fileName();
}

} // namespace

QList<qint64> processIdsByName(const QString &executableName)
{
    QList<qint64> ids;
    if (executableName.isEmpty())
        return ids;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool isNumber = false;
        const qint64 pid = entry.toLongLong(&isNumber);
        if (isNumber && programFileName(entry) == executableName)
            ids << pid;
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

int endProcesses(const QString &executableName)
{
    int signalled = 0;
    for (qint64 pid : processIdsByName(executableName)) {
        if (pid != getpid() && ::kill(static_cast<pid_t>(pid), SIGTERM) == 0)
            ++signalled;
    }
    return signalled;
}

bool startElevated(const QString &program, const QStringList &arguments)
{
    if (geteuid() == 0)
        return QProcess::startDetached(program, arguments);
    const QString pkexec = QStandardPaths::findExecutable(QStringLiteral("pkexec"));
    if (pkexec.isEmpty()) {
        qCWarning(lcPlatform) << "no elevation program (pkexec) to start" << program;
        return false;
    }
    return QProcess::startDetached(pkexec, QStringList { program } + arguments);
}

} // namespace platform
