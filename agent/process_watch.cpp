/*
 * Reports each program executed on the machine. It marks every mount that is not a pseudo
 * filesystem with fanotify. A background thread reads the exec events and passes the process id
 * and the executed file's name to the callback. start tries permission events first and falls back
 * to plain notifications. stop wakes the thread through a pipe, joins it and closes the
 * descriptors; the destructor calls stop.
 */
#include "agent/process_watch.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <unistd.h>

namespace {

// Filesystems programs are never started from.
const QSet<QByteArray> kPseudoFilesystems = { "proc", "sysfs", "cgroup", "cgroup2", "devpts", "mqueue",
    "debugfs", "tracefs", "securityfs", "pstore", "bpf", "configfs", "fusectl", "hugetlbfs", "autofs",
    "binfmt_misc", "rpc_pipefs", "nsfs", "efivarfs" };

// In /proc/self/mountinfo, field 4 is the mount point and the field after the lone "-" is the
// filesystem type. So "36 35 98:0 / /mnt rw - ext4 /dev/sda1 rw" contributes "/mnt".
QList<QByteArray> mountPoints()
{
    QList<QByteArray> points;
    QFile mountinfo(QStringLiteral("/proc/self/mountinfo"));
    if (!mountinfo.open(QIODevice::ReadOnly))
        return points;
    for (const QByteArray &line : mountinfo.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        const int separator = fields.indexOf("-");
        // A separator index above 4 guarantees that field 4 exists and lies before the separator.
        if (separator > 4 && separator + 1 < fields.size()
            && !kPseudoFilesystems.contains(fields.at(separator + 1)))
            points << fields.at(4);
    }
    return points;
}

QString fileNameOf(int fd)
{
    char path[PATH_MAX];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    // readlink adds no terminator, so the returned length bounds the string; an unreadable link
    // gives an empty name.
    const ssize_t length = ::readlink(link.constData(), path, sizeof path - 1);
    if (length <= 0)
        return QString();
    // Only the last path component is reported: "/usr/bin/curl" gives "curl".
    return QFileInfo(QString::fromLocal8Bit(path, int(length))).fileName();
}

} // namespace

ProcessWatch::ProcessWatch(Started started)
    : m_started(std::move(started))
{ }

ProcessWatch::~ProcessWatch()
{
    stop();
}

bool ProcessWatch::start(QString *error)
{
    // Permission events hold the exec until the agent answered, so the program's first socket is already in
    // its group; plain notifications (older kernels, or without that right) race with the program.
    m_fanotify = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_LARGEFILE | O_CLOEXEC);
    // The mask must match the class: permission events need FAN_CLASS_CONTENT, while plain exec
    // notifications work with FAN_CLASS_NOTIF.
    m_mask = FAN_OPEN_EXEC_PERM;
    if (m_fanotify < 0) {
        m_fanotify = ::fanotify_init(FAN_CLASS_NOTIF | FAN_CLOEXEC, O_RDONLY | O_LARGEFILE | O_CLOEXEC);
        m_mask = FAN_OPEN_EXEC;
    }
    if (m_fanotify < 0) {
        *error = QStringLiteral("fanotify: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    int marked = 0;
    for (const QByteArray &point : mountPoints()) {
        // A mount that cannot be marked is skipped; start fails only when no mount at all is
        // marked.
        if (::fanotify_mark(m_fanotify, FAN_MARK_ADD | FAN_MARK_MOUNT, m_mask, AT_FDCWD, point.constData())
            == 0)
            ++marked;
    }
    // On failure the fanotify descriptor is closed and m_fanotify reset to -1, so a later stop
    // returns at once.
    if (marked == 0 || ::pipe2(m_stopPipe, O_CLOEXEC) != 0) {
        *error = QStringLiteral("fanotify: no mount could be watched");
        ::close(m_fanotify);
        m_fanotify = -1;
        return false;
    }
    m_thread = std::thread([this]() { readLoop(); });
    return true;
}

void ProcessWatch::stop()
{
    // A negative descriptor means never started or already stopped, so repeated calls do nothing.
    if (m_fanotify < 0)
        return;
    const char byte = 0;
    (void)!::write(m_stopPipe[1], &byte, 1);
    if (m_thread.joinable())
        m_thread.join();
    ::close(m_fanotify);
    ::close(m_stopPipe[0]);
    ::close(m_stopPipe[1]);
    m_fanotify = -1;
}

void ProcessWatch::readLoop()
{
    alignas(fanotify_event_metadata) char buffer[8192];
    for (;;) {
        pollfd fds[2] = { { m_fanotify, POLLIN, 0 }, { m_stopPipe[0], POLLIN, 0 } };
        if (::poll(fds, 2, -1) < 0 && errno != EINTR)
            return;
        // The stop pipe wins over pending events: once stop writes, unread events are left unread.
        if (fds[1].revents)
            return;
        if (!(fds[0].revents & POLLIN))
            continue;
        const ssize_t length = ::read(m_fanotify, buffer, sizeof buffer);
        if (length <= 0)
            continue;
        auto *event = reinterpret_cast<fanotify_event_metadata *>(buffer);
        // The macros walk the variable-length records contained in the bytes read.
        for (ssize_t left = length; FAN_EVENT_OK(event, left); event = FAN_EVENT_NEXT(event, left)) {
            // An event without a descriptor (such as a queue overflow) names no file and needs no
            // answer.
            if (event->fd < 0)
                continue;
            const QString name = fileNameOf(event->fd);
            if (!name.isEmpty())
                m_started(event->pid, name);
            // Always allowed: the agent only watches. The answer goes out whatever happened above.
            if (event->mask & FAN_OPEN_EXEC_PERM) {
                // The response names the event's own descriptor, which identifies the held exec;
                // the descriptor is closed only after answering.
                const fanotify_response response { event->fd, FAN_ALLOW };
                (void)!::write(m_fanotify, &response, sizeof response);
            }
            ::close(event->fd);
        }
    }
}
