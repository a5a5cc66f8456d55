/*
 * Writes or removes an XDG autostart desktop entry that starts a given program at sign-in, and
 * reports whether one exists. All three public functions find the file through autostartFile().
 * setStartupEntry builds the entry text, with execArgument() quoting the program path, and writes
 * it through QSaveFile, so a partly written entry never replaces the old file.
 */
#include "platform/platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace platform {

namespace {

QString autostartFile()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, as the XDG base directory rules require; when it is
    // unset the entry lands at ~/.config/autostart/KavoliProxy.desktop.
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart/KavoliProxy.desktop");
}

// One Exec argument: double-quoted with the characters the desktop entry format reserves escaped, then the
// backslashes of that escaping escaped again for the string value, and "%" doubled for the field codes.
QString execArgument(const QString &path)
{
    QString quoted;
    for (const QChar c : path) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    // Second round of escaping, for the string value. Example: /a"b becomes /a\"b in the loop,
    // /a\\"b here, and "/a\\"b" once quoted; 50% becomes 50%%.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

bool setStartupEntry(bool enabled, const QString &programPath)
{
    const QString path = autostartFile();
    if (!enabled)
        return !QFileInfo::exists(path) || QFile::remove(path);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    // QSaveFile writes to a temporary file and commit() moves it over the target; returning before
    // commit() discards the temporary file and leaves any old entry in place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    const QByteArray entry = QByteArrayLiteral("[Desktop Entry]\nType=Application\nName=Kavoli Proxy\nExec=")
        + execArgument(QFileInfo(programPath).absoluteFilePath()).toUtf8()
        + QByteArrayLiteral("\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");
    // A short write fails the call, and the partial file is never committed.
    if (file.write(entry) != entry.size())
        return false;
    return file.commit();
}

bool hasStartupEntry()
{
    return QFileInfo(autostartFile()).isFile();
}

} // namespace platform
