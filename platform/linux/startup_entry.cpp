#include "platform/platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace platform {

// XDG autostart: a desktop entry in the user's autostart folder is started by the desktop at login.
QString startupEntryPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/autostart/KavoliProxy.desktop");
}

bool hasStartupEntry()
{
    return QFile::exists(startupEntryPath());
}

// Exec= arguments are quoted as the desktop entry format asks: inside double quotes, the characters
// " ` $ \ are escaped with a backslash; a literal % is written %%.
static QString quotedExecArgument(const QString &argument)
{
    QString quoted;
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
        quoted += c;
    }
    // The format then escapes backslashes once more inside string values.
    quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

bool setStartupEntry(bool enabled, const QString &programPath)
{
    const QString path = startupEntryPath();
    if (!enabled)
        return !QFile::exists(path) || QFile::remove(path);
    if (programPath.isEmpty() || programPath.contains(QLatin1Char('\n')))
        return false;
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=Kavoli Proxy\n"
                                        "Exec=%1\n"
                                        "Terminal=false\n"
                                        "X-GNOME-Autostart-enabled=true\n")
                             .arg(quotedExecArgument(programPath));
    file.write(text.toUtf8());
    return file.commit();
}

} // namespace platform
