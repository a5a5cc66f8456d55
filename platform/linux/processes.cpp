#include "platform/browser_system.h"
#include "platform/platform_log.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <signal.h>
#include <unistd.h>

namespace platform {

namespace {

QString fileNameOf(QString path)
{
    path.remove(QStringLiteral(" (deleted)"));
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// The names a process goes by: its program file, the first word of its command line and its short name.
QStringList processNames(const QString &procDir)
{
    QStringList names;
    names.append(fileNameOf(QFileInfo(procDir + QStringLiteral("/exe")).symLinkTarget()));
    QFile cmdline(procDir + QStringLiteral("/cmdline"));
    if (cmdline.open(QIODevice::ReadOnly))
        names.append(fileNameOf(QString::fromLocal8Bit(cmdline.readAll().split('\0').value(0))));
    QFile comm(procDir + QStringLiteral("/comm"));
    if (comm.open(QIODevice::ReadOnly))
        names.append(QString::fromLocal8Bit(comm.readAll().trimmed()));
    names.removeAll(QString());
    return names;
}

bool matches(const QStringList &names, const QStringList &wanted)
{
    for (const QString &name : names) {
        for (const QString &w : wanted) {
            // The short name is cut to 15 characters by the kernel.
            if (name == w || (name.size() == 15 && w.startsWith(name)))
                return true;
        }
    }
    return false;
}

QList<pid_t> processesNamed(const QStringList &wanted)
{
    QList<pid_t> found;
    const uid_t me = getuid();
    const pid_t self = getpid();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool numeric = false;
        const pid_t pid = pid_t(entry.toInt(&numeric));
        if (!numeric || pid == self)
            continue;
        const QString dir = QStringLiteral("/proc/") + entry;
        if (QFileInfo(dir).ownerId() != me)
            continue;
        if (matches(processNames(dir), wanted))
            found.append(pid);
    }
    return found;
}

// Gone, or only waiting for its parent to collect it.
bool hasEnded(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    const int close = text.lastIndexOf(')');
    return close < 0 || text.mid(close + 2, 1) == "Z";
}

} // namespace

int endProcessesNamed(const QStringList &names, int graceMs)
{
    QStringList wanted = names;
    wanted.removeAll(QString());
    if (wanted.isEmpty())
        return 0;
    const QList<pid_t> pids = processesNamed(wanted);
    for (pid_t pid : pids)
        ::kill(pid, SIGTERM);
    QElapsedTimer clock;
    clock.start();
    QList<pid_t> running = pids;
    while (!running.isEmpty()) {
        running.erase(std::remove_if(running.begin(), running.end(), hasEnded), running.end());
        if (running.isEmpty() || clock.elapsed() >= graceMs)
            break;
        QThread::msleep(50);
    }
    for (pid_t pid : qAsConst(running)) {
        qCInfo(lcPlatform) << "end process: forcing" << pid;
        ::kill(pid, SIGKILL);
    }
    return pids.size();
}

} // namespace platform
