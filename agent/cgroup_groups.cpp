/*
 * Manages the agent's two cgroup v2 groups through the kernel's files. Membership is read from
 * /proc/<pid>/cgroup and changed by writing a pid to a group's cgroup.procs. When a process is
 * moved from a group outside the agent's own, its original group is appended to an origins file in
 * the state folder as a "pid group" line. release and the static removeAll read that file back to
 * return processes, falling back to the tree's root. The constructor finds the mount once, and
 * create must succeed before move, since it makes the group folders that moves write into.
 */
#include "agent/cgroup_groups.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QTextStream>

namespace {

const QString kCgroupRoot = QStringLiteral("/sys/fs/cgroup");
const QString kOriginsFile = QStringLiteral("/origins");

// Any open failure reads as empty data, which callers treat as no lines.
QByteArray readSmall(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Unbuffered, so the write goes straight to the file and a refusal by the kernel shows in
// write()'s return value. A short write counts as failure.
bool writeText(const QString &path, const QByteArray &text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    return file.write(text) == text.size();
}

// The process's group in the v2 tree ("0::/path"), relative to the tree's root.
QString v2GroupOf(qint64 pid)
{
    // Only the "0::" line belongs to the v2 tree. A process that is gone gives empty text, which
    // move reads as the process being gone.
    const QList<QByteArray> lines = readSmall(QStringLiteral("/proc/%1/cgroup").arg(pid)).split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith("0::"))
            return QString::fromUtf8(line.mid(3));
    }
    return QString();
}

QHash<qint64, QString> readOrigins(const QString &stateFolder)
{
    QHash<qint64, QString> origins;
    // Lines without a space, including empty ones, are skipped. A later line for the same pid
    // replaces an earlier one in the hash, so the last recorded origin wins.
    for (const QByteArray &line : readSmall(stateFolder + kOriginsFile).split('\n')) {
        const int blank = line.indexOf(' ');
        if (blank > 0)
            origins.insert(line.left(blank).toLongLong(), QString::fromUtf8(line.mid(blank + 1)));
    }
    return origins;
}

void appendOrigin(const QString &stateFolder, qint64 pid, const QString &group)
{
    QFile file(stateFolder + kOriginsFile);
    // Append mode creates the file when needed. If the open fails, nothing is recorded and the
    // process later goes back to the root.
    if (file.open(QIODevice::Append))
        file.write(QByteArray::number(pid) + ' ' + group.toUtf8() + '\n');
}

QList<qint64> processesOf(const QString &groupPath)
{
    QList<qint64> pids;
    // cgroup.procs lists one pid per line, and the trailing newline yields an empty entry that is
    // skipped.
    for (const QByteArray &line : readSmall(groupPath + QStringLiteral("/cgroup.procs")).split('\n')) {
        if (!line.isEmpty())
            pids << line.toLongLong();
    }
    return pids;
}

// Moves pid into the group at relative path `group` of the tree at `mount`, or to the root when that
// group no longer exists.
void moveBack(const QString &mount, qint64 pid, const QString &group)
{
    const QString target = mount + group;
    // An empty origin, or a write refused because that group folder is gone, falls through to the
    // root.
    if (!group.isEmpty() && writeText(target + QStringLiteral("/cgroup.procs"), QByteArray::number(pid)))
        return;
    writeText(mount + QStringLiteral("/cgroup.procs"), QByteArray::number(pid));
}

} // namespace

QString CgroupGroups::findMount()
{
    // Fields: id parent major:minor root mount-point options [optional...] - fstype source options
    for (const QByteArray &line : readSmall(QStringLiteral("/proc/self/mountinfo")).split('\n')) {
        // For example, "36 25 0:30 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw" has "-" at index 6,
        // so field 7 is "cgroup2" and field 4 is "/sys/fs/cgroup". The first cgroup2 line found
        // wins.
        const QList<QByteArray> fields = line.split(' ');
        const int separator = fields.indexOf("-");
        if (separator > 4 && separator + 1 < fields.size() && fields.at(separator + 1) == "cgroup2")
            return QString::fromUtf8(fields.at(4));
    }
    return QString();
}

QString CgroupGroups::groupName(Group group)
{
    return group == Divert ? QStringLiteral("kavoli_divert") : QStringLiteral("kavoli_divert_exempt");
}

QString CgroupGroups::ruleName(const QString &mount, Group group)
{
    // Strips the /sys/fs/cgroup prefix and its slash. Mount "/sys/fs/cgroup/unified" gives
    // "unified/kavoli_divert", and the root itself gives just the group name.
    QString below = mount == kCgroupRoot ? QString() : mount.mid(kCgroupRoot.size() + 1);
    return below.isEmpty() ? groupName(group) : below + QLatin1Char('/') + groupName(group);
}

CgroupGroups::CgroupGroups(const QString &stateFolder)
    : m_stateFolder(stateFolder)
    , m_mount(findMount())
{ }

QString CgroupGroups::groupPath(Group group) const
{
    return m_mount + QLatin1Char('/') + groupName(group);
}

bool CgroupGroups::create(QString *error)
{
    if (m_mount.isEmpty()) {
        *error = QStringLiteral("no cgroup v2 tree is mounted");
        return false;
    }
    // ruleName cuts the /sys/fs/cgroup prefix off the mount, so a mount elsewhere would give wrong
    // rule names. Such mounts are refused here instead.
    if (!m_mount.startsWith(kCgroupRoot)) {
        *error = QStringLiteral("the cgroup v2 tree is not below /sys/fs/cgroup: ") + m_mount;
        return false;
    }
    QDir().mkpath(m_stateFolder);
    for (Group group : { Divert, Exempt }) {
        if (!QDir().mkpath(groupPath(group))) {
            *error = QStringLiteral("cannot make ") + groupPath(group);
            return false;
        }
    }
    return true;
}

bool CgroupGroups::move(qint64 pid, Group group)
{
    const QString current = v2GroupOf(pid);
    if (current.isEmpty())
        return false;
    // The process is already in the target group, so there is no record and no write.
    if (current == QLatin1Char('/') + groupName(group))
        return true;
    // A process already in one of the agent's groups is not recorded again, so its first outside
    // group stays its origin. The prefix also matches "/kavoli_divert_exempt".
    if (!current.startsWith(QStringLiteral("/kavoli_divert")))
        appendOrigin(m_stateFolder, pid, current);
    return writeText(groupPath(group) + QStringLiteral("/cgroup.procs"), QByteArray::number(pid));
}

bool CgroupGroups::release(qint64 pid)
{
    // The origins are read afresh on each call, and a pid without a record goes to the root. The
    // result is true whether or not the move worked.
    moveBack(m_mount, pid, readOrigins(m_stateFolder).value(pid));
    return true;
}

bool CgroupGroups::contains(qint64 pid, Group group) const
{
    return v2GroupOf(pid) == QLatin1Char('/') + groupName(group);
}

bool CgroupGroups::removeAll(const QString &stateFolder, QString *error)
{
    const QString mount = findMount();
    // Without a cgroup v2 tree there are no groups to remove, which counts as success.
    if (mount.isEmpty())
        return true;
    const QHash<qint64, QString> origins = readOrigins(stateFolder);
    bool ok = true;
    for (Group group : { Divert, Exempt }) {
        const QString path = mount + QLatin1Char('/') + groupName(group);
        if (!QFileInfo::exists(path))
            continue;
        // A process forking meanwhile lands its child here too: go round until the group is empty.
        for (int round = 0; round < 20; ++round) {
            const QList<qint64> pids = processesOf(path);
            if (pids.isEmpty())
                break;
            for (qint64 pid : pids)
                moveBack(mount, pid, origins.value(pid));
        }
        // rmdir removes a cgroup folder only when it is empty.
        if (!QDir().rmdir(path)) {
            ok = false;
            if (error)
                *error = QStringLiteral("cannot remove ") + path;
        }
    }
    // The record is deleted even when a group could not be removed.
    QFile::remove(stateFolder + kOriginsFile);
    QDir().rmdir(stateFolder); // only when nothing else (a hosts backup) is kept there
    return ok;
}
