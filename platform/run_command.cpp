/*
 * Runs an external program without a shell and returns its standard output, cleaned for
 * single-column queries. The command-text overload splits the text and hands it to the
 * program-and-arguments overload. That overload runs the process synchronously and passes what it
 * printed through cleanCommandOutput().
 */
#include "platform/run_command.h"
#include "platform/platform_log.h"

#include <QDebug>
#include <QProcess>

QString cleanCommandOutput(const QByteArray &output)
{
    QString text = QString::fromLocal8Bit(output);
    // The first space-separated word is taken as the column title, and remove() deletes every
    // occurrence of it. Example: "SerialNumber  \r\nABC123" becomes "ABC123".
    const QString title = text.section(QLatin1Char(' '), 0, 0);
    if (!title.isEmpty())
        text.remove(title);
    text.remove(QLatin1Char('\r'));
    return text.simplified();
}

QString runCommand(const QString &program, const QStringList &arguments, int timeoutMs)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted()) {
        qCWarning(lcPlatform) << "runCommand: cannot start" << program << process.errorString();
        return {};
    }
    // On time-out the process is killed, but whatever it had already printed is still returned.
    if (!process.waitForFinished(timeoutMs)) {
        qCWarning(lcPlatform) << "runCommand:" << program << "did not finish in time";
        process.kill();
        // Waiting after kill() lets the process end, so the QProcess object is not destroyed while
        // its process is still running.
        process.waitForFinished();
    }
    return cleanCommandOutput(process.readAllStandardOutput());
}

QString runCommand(const QString &commandText, int timeoutMs)
{
    QStringList parts = QProcess::splitCommand(commandText);
    if (parts.isEmpty())
        return {};
    const QString program = parts.takeFirst();
    return runCommand(program, parts, timeoutMs);
}
