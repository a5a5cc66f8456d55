/*
 * Implements the repair tool's actions, chosen by name in run. "host" copies the agent's backup
 * over /etc/hosts and then deletes the backup. "flushdns" runs resolvectl and nscd when they are
 * found, and "ressys" defers to the agent's trace removal. Each action returns a Result and leaves
 * its message in the error text.
 */
#include "agent/repair.h"
#include "agent/divert_agent.h"

#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

namespace repair {

namespace {

Result restoreHosts(QString *error)
{
    QFile backup(hostsBackup());
    // Without a backup there is nothing to restore, so this counts as success.
    if (!backup.exists())
        return Result::Done; // the agent never touched it
    if (!backup.open(QIODevice::ReadOnly)) {
        *error = backup.errorString();
        return Result::Failed;
    }
    QSaveFile hosts(QStringLiteral("/etc/hosts"));
    // QSaveFile writes to a temporary file and replaces /etc/hosts only on commit, so a failed
    // write leaves the current file in place.
    if (!hosts.open(QIODevice::WriteOnly) || hosts.write(backup.readAll()) < 0 || !hosts.commit()) {
        *error = hosts.errorString();
        return Result::Failed;
    }
    // The backup is deleted only after a successful commit, so a failed restore can be run again.
    backup.remove();
    return Result::Done;
}

// systemd-resolved is the cache that runs on most systems; others (nscd) are flushed when present.
Result flushDns(QString *error)
{
    bool any = false;
    const QString resolvectl = QStandardPaths::findExecutable(QStringLiteral("resolvectl"));
    if (!resolvectl.isEmpty()) {
        any = true;
        if (QProcess::execute(resolvectl, { QStringLiteral("flush-caches") }) != 0)
            *error = QStringLiteral("resolvectl flush-caches failed (systemd-resolved not running?)");
    }
    const QString nscd = QStandardPaths::findExecutable(QStringLiteral("nscd"));
    if (!nscd.isEmpty()) {
        any = true;
        QProcess::execute(nscd, { QStringLiteral("-i"), QStringLiteral("hosts") });
    }
    Q_UNUSED(any) // no cache running: nothing to flush
    return Result::Done;
}

} // namespace

QString hostsBackup()
{
    return DivertAgent::stateFolder() + QStringLiteral("/hosts.backup");
}

Result run(const QString &action, QString *error)
{
    if (action == QLatin1String("ressys"))
        return DivertAgent::removeTraces(error) ? Result::Done : Result::Failed;
    if (action == QLatin1String("host"))
        return restoreHosts(error);
    if (action == QLatin1String("flushdns"))
        return flushDns(error);
    // Any other name, including an empty one, gives UnknownAction, which the tool reports with
    // exit code 2.
    return Result::UnknownAction;
}

} // namespace repair
