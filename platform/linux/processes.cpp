// Processes found by name in /proc, ended by signals (no shell); elevation through pkexec.
#include "platform/browser_system.h"
#include "platform/platform.h"
#include "platform/platform_log.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace platform {

namespace {

QString fileNameOf(QString path)
{
    // A program file replaced or removed while running still names the process.
    path.remove(QStringLiteral(" (deleted)"));
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// The names a process goes by: its program file (readable for our own processes, and for everyone's as
// root), the first word of its command line and its short name.
QStringList processNames(const QString &procDir)
{
    QStringList names;
    names.append(fileNameOf(QFileInfo(procDir + QStringLiteral("/exe")).symLinkTarget()));
    QFile cmdline(procDir + QStringLiteral("/cmdline"));
    if (cmdline.open(QIODevice::ReadOnly))
        names.append(fileNameOf(QString::fromLocal8Bit(cmdline.read(4096).split('\0').value(0))));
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

enum class Owner { Anyone, ThisUser };

// Ids of the processes named one of wanted, this one never included, in ascending order.
QList<pid_t> processesNamed(const QStringList &wanted, Owner owner)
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
        if (owner == Owner::ThisUser && QFileInfo(dir).ownerId() != me)
            continue;
        if (matches(processNames(dir), wanted))
            found.append(pid);
    }
    std::sort(found.begin(), found.end());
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

QList<qint64> processIdsByName(const QString &executableName)
{
    QList<qint64> ids;
    if (executableName.isEmpty())
        return ids;
    for (pid_t pid : processesNamed({ executableName }, Owner::Anyone))
        ids << qint64(pid);
    return ids;
}

int endProcesses(const QString &executableName)
{
    if (executableName.isEmpty())
        return 0;
    int signalled = 0;
    for (pid_t pid : processesNamed({ executableName }, Owner::ThisUser)) {
        if (::kill(pid, SIGTERM) == 0)
            ++signalled;
    }
    return signalled;
}

int endProcessesNamed(const QStringList &names, int graceMs)
{
    QStringList wanted = names;
    wanted.removeAll(QString());
    if (wanted.isEmpty())
        return 0;
    const QList<pid_t> pids = processesNamed(wanted, Owner::ThisUser);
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
