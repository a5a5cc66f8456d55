/*
 * Helpers for tests that need their own network namespace. unavailableReason tells why such a test
 * cannot run here, runInside runs the program again under unshare -n with a marker variable set,
 * and inside reports that marker, so the program runs its tests only on the second pass. setUp
 * then brings up loopback in the namespace and adds host addresses to it. systemResolver reads the
 * host's first nameserver that is neither IPv4 loopback nor IPv6.
 */
#include "private_network.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <unistd.h>
#include <vector>

namespace private_network {

namespace {
// The marker is set before exec and survives it, which is how the program can tell it already runs
// in the new namespace.
const char *const kMarker = "KAVOLI_TEST_OWN_NETNS";

int run(const QString &program, const QStringList &arguments, QString *output = nullptr)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(20000))
        return -1;
    if (output)
        *output = QString::fromLocal8Bit(process.readAll());
    // A timeout or a crash gives -1, so callers need only check for 0.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}
} // namespace

QString unavailableReason()
{
    if (::geteuid() != 0)
        return QStringLiteral("needs root (cgroups, nftables, a network namespace)");
    for (const char *tool : { "nft", "unshare", "ip", "curl", "microsocks" }) {
        // Also looks in the sbin directories for tools that are not on PATH.
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty()
            && QStandardPaths::findExecutable(QLatin1String(tool), { "/usr/sbin", "/sbin" }).isEmpty())
            return QStringLiteral("needs the program %1 (scripts/deps installs it)").arg(QLatin1String(tool));
    }
    return QString();
}

bool inside()
{
    return qEnvironmentVariableIsSet(kMarker);
}

int runInside(int argc, char *argv[])
{
    ::setenv(kMarker, "1", 1);
    // The program's own argv follows "--", so unshare runs the same program with the same
    // arguments.
    std::vector<char *> arguments { const_cast<char *>("unshare"), const_cast<char *>("-n"),
        const_cast<char *>("--") };
    for (int i = 0; i < argc; ++i)
        arguments.push_back(argv[i]);
    arguments.push_back(nullptr);
    ::execvp("unshare", arguments.data());
    // execvp returns only when it fails, and -1 is returned then.
    return -1;
}

bool setUp(const QStringList &addresses, QString *error)
{
    QString output;
    if (run("ip", { "link", "set", "lo", "up" }, &output) != 0) {
        *error = output;
        return false;
    }
    for (const QString &address : addresses) {
        // Each address goes on lo as a /32 host address; the first failure stops setUp and hands
        // the command's output back as the error.
        if (run("ip", { "addr", "add", address + "/32", "dev", "lo" }, &output) != 0) {
            *error = output;
            return false;
        }
    }
    return true;
}

QString systemResolver()
{
    QFile conf("/etc/resolv.conf");
    if (!conf.open(QIODevice::ReadOnly))
        return QString();
    for (const QByteArray &line : conf.readAll().split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() >= 2 && words.first() == "nameserver" && !words.at(1).startsWith("127.")
            && !words.at(1).contains(':'))
            return QString::fromLatin1(words.at(1));
    }
    return QString();
}

} // namespace private_network
