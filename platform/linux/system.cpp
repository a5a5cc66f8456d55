/*
 * Answers system questions for the Linux build from the kernel, /proc, the environment and
 * standard configuration files: architecture and word size, user and session identity, a private
 * runtime directory, whole-file fcntl locks, OS name and version from os-release, and the current
 * IANA time zone. The functions stand alone; small helpers such as osRelease() and isPrivateDir()
 * feed the public answers. Most return a default value (empty, 0, "Linux", "UTC") instead of
 * reporting an error.
 */
#include "platform/platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace platform {

QString nativeArchitecture()
{
    struct utsname name;
    if (uname(&name) != 0)
        return QString();
    return QString::fromLatin1(name.machine);
}

int nativeWordSize()
{
    const QString arch = nativeArchitecture();
    static const char *const k64[] = { "x86_64", "aarch64", "arm64", "ppc64", "ppc64le", "s390x", "riscv64",
        "mips64", "loongarch64", "sparc64", "ia64", "alpha" };
    for (const char *a : k64) {
        if (arch == QLatin1String(a))
            return 64;
    }
    // Machine names not in the 64-bit list count as 32 only when they begin with "i" (i386, i686)
    // or "arm", or are exactly "ppc" or "mips"; any other name gives 0.
    if (arch.isEmpty())
        return 0;
    return arch.startsWith(QLatin1String("i")) || arch.startsWith(QLatin1String("arm"))
            || arch == QLatin1String("ppc") || arch == QLatin1String("mips")
        ? 32
        : 0;
}

qint64 currentUserId()
{
    return qint64(getuid());
}

// The audit session id (set by pam_loginuid at login) names the login session; where it is unset
// (services, containers) the desktop's own session id stands in. The user id always takes part.
QString sessionId()
{
    QString session;
    QFile file(QStringLiteral("/proc/self/sessionid"));
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray text = file.readAll().trimmed();
        // The value that marks an unset audit session is treated as no session at all.
        if (!text.isEmpty() && text != "4294967295")
            session = QString::fromLatin1(text);
    }
    if (session.isEmpty())
        session = qEnvironmentVariable("XDG_SESSION_ID");
    // Filtering keeps the promised [0-9A-Za-z_] alphabet. Example: uid 1000 and session "3" give
    // "u1000s3". A session that filters to nothing becomes "0", and left(32) caps its length.
    session.remove(QRegularExpression(QStringLiteral("[^0-9A-Za-z_]")));
    if (session.isEmpty())
        session = QStringLiteral("0");
    return QStringLiteral("u%1s%2").arg(currentUserId()).arg(session.left(32));
}

static bool isPrivateDir(const QString &path)
{
    struct stat st;
    if (lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    // lstat() rather than stat(), so a symlink that points to a directory is refused. The
    // directory must belong to the real uid and have no group or other permission bits.
    return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

QString privateRuntimeDir()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && isPrivateDir(runtime))
        return runtime;
    const QString dir = QDir::tempPath() + QStringLiteral("/kavoli-%1").arg(currentUserId());
    const QByteArray encoded = QFile::encodeName(dir);
    // EEXIST is accepted because an earlier run may have made the directory; the ownership and
    // mode check below decides whether it is used.
    if (mkdir(encoded.constData(), 0700) != 0 && errno != EEXIST)
        return QString();
    // An existing entry counts only when it is ours and closed to others; anything else may be a trap.
    return isPrivateDir(dir) ? dir : QString();
}

bool lockFile(int fd, FileLock mode, bool wait)
{
    // Zero-initialising sets l_start and l_len to 0, which covers the whole file whatever its
    // length.
    struct flock lock = {};
    lock.l_whence = SEEK_SET;
    lock.l_type = mode == FileLock::Unlock ? F_UNLCK : mode == FileLock::Read ? F_RDLCK : F_WRLCK;
    int rc;
    // A signal arriving while F_SETLKW waits makes fcntl fail with EINTR, so the call is retried.
    do {
        rc = fcntl(fd, wait ? F_SETLKW : F_SETLK, &lock);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

bool attachConsole()
{
    // Standard output already goes to the terminal (or file) the client was started from.
    return true;
}

QString osReleaseValue(const QByteArray &osRelease, const QByteArray &key)
{
    for (const QByteArray &rawLine : osRelease.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        // Matching requires "KEY=" at the start of the trimmed line, so NAME does not match
        // PRETTY_NAME. The first matching line wins.
        if (!line.startsWith(key + '='))
            continue;
        QByteArray value = line.mid(key.size() + 1);
        // Only a matching pair of quotes is stripped: NAME="Debian" gives Debian, while a lone
        // leading quote is kept.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'')
            && value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        return QString::fromUtf8(value);
    }
    return QString();
}

static QByteArray osRelease()
{
    // The first file that opens is used, even when it is empty.
    for (const char *path : { "/etc/os-release", "/usr/lib/os-release" }) {
        QFile file(QString::fromLatin1(path));
        if (file.open(QIODevice::ReadOnly))
            return file.readAll();
    }
    return QByteArray();
}

QString osProductName()
{
    QString name = osReleaseValue(osRelease(), "PRETTY_NAME");
    if (name.isEmpty()) {
        struct utsname un;
        name = uname(&un) == 0 ? QString::fromLatin1(un.sysname) : QStringLiteral("Linux");
    }
    return name;
}

QString osVersion()
{
    QString version = osReleaseValue(osRelease(), "VERSION_ID");
    if (version.isEmpty()) {
        struct utsname un;
        if (uname(&un) == 0)
            version = QString::fromLatin1(un.release);
    }
    return version;
}

static bool isZoneId(const QString &id)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_+\\-]+(/[A-Za-z0-9_+\\-]+)*$"));
    // Rejecting ".." and any character outside the pattern keeps the id from naming a path outside
    // the zoneinfo tree.
    return !id.isEmpty() && !id.contains(QLatin1String("..")) && pattern.match(id).hasMatch();
}

static QString zoneFromLocaltimeLink()
{
    const QString target = QFileInfo(QStringLiteral("/etc/localtime")).symLinkTarget();
    const int at = target.indexOf(QLatin1String("zoneinfo/"));
    if (at < 0)
        return QString();
    // 9 is the length of "zoneinfo/". Example: /usr/share/zoneinfo/posix/Europe/Berlin gives
    // Europe/Berlin once the posix/ prefix is dropped below.
    QString id = target.mid(at + 9);
    for (const char *prefix : { "posix/", "right/" }) {
        if (id.startsWith(QLatin1String(prefix)))
            id = id.mid(int(strlen(prefix)));
    }
    return id;
}

// Same order of precedence as the C library: TZ first, then the system's configured zone.
QString currentTimeZoneId()
{
    QString tz = qEnvironmentVariable("TZ");
    if (tz.startsWith(QLatin1Char(':')))
        tz = tz.mid(1);
    // 20 is the length of "/usr/share/zoneinfo/". Example: TZ=":/usr/share/zoneinfo/Asia/Tokyo"
    // becomes Asia/Tokyo, which is accepted only if that zone file exists.
    if (tz.startsWith(QLatin1String("/usr/share/zoneinfo/")))
        tz = tz.mid(20);
    if (isZoneId(tz) && QFileInfo::exists(QStringLiteral("/usr/share/zoneinfo/") + tz))
        return tz;
    QString id = zoneFromLocaltimeLink();
    if (isZoneId(id))
        return id;
    QFile file(QStringLiteral("/etc/timezone"));
    if (file.open(QIODevice::ReadOnly)) {
        id = QString::fromUtf8(file.readAll().trimmed());
        if (isZoneId(id))
            return id;
    }
    return QStringLiteral("UTC");
}

bool deployKindApplies(DeployKind kind)
{
    // The agent runs here as a plain program; drivers and capture libraries are Windows-only files.
    return kind == DeployKind::AgentProgram;
}

} // namespace platform
