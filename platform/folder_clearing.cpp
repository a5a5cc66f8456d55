#include "platform/browser_system.h"
#include "platform/platform_log.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QTimeZone>

namespace platform {

int clearFolderFiles(const QString &folder)
{
    const QFileInfo root(folder);
    if (!root.isDir() || root.isSymLink()) {
        qCInfo(lcPlatform).noquote() << "clear folder: no folder at" << folder;
        return 0;
    }
    int deleted = 0;
    // Without FollowSymlinks the walk never enters a linked folder; links themselves are listed as files
    // (System brings dangling ones) and removing them removes only the link.
    QDirIterator it(folder, QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (QFile::remove(path))
            ++deleted;
    }
    // Links to folders are not files to the walk above; take them out as links too.
    QDirIterator links(
        folder, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    QStringList linkedFolders;
    while (links.hasNext()) {
        const QString path = links.next();
        if (QFileInfo(path).isSymLink())
            linkedFolders.append(path);
    }
    for (const QString &link : qAsConst(linkedFolders)) {
        if (QFile::remove(link))
            ++deleted;
    }
    return deleted;
}

namespace {

// ISO country code to Qt's country, from the locales Qt knows.
QLocale::Country countryForCode(const QString &code)
{
    static const QHash<QString, QLocale::Country> byCode = [] {
        QHash<QString, QLocale::Country> table;
        for (int c = QLocale::AnyCountry + 1; c <= QLocale::LastCountry; ++c) {
            const QList<QLocale> locales
                = QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::Country(c));
            if (!locales.isEmpty())
                table.insert(locales.first().name().section(QLatin1Char('_'), -1), QLocale::Country(c));
        }
        return table;
    }();
    return byCode.value(code.trimmed().toUpper(), QLocale::AnyCountry);
}

} // namespace

QString ianaZoneForWindowsId(const QString &windowsId, const QString &countryCode)
{
    const QByteArray id = windowsId.trimmed().toUtf8();
    if (id.isEmpty())
        return QString();
    QByteArray iana = QTimeZone::windowsIdToDefaultIanaId(id);
    if (iana.isEmpty())
        return QTimeZone::isTimeZoneIdAvailable(id) ? QString::fromUtf8(id) : QString();
    const QLocale::Country country = countryForCode(countryCode);
    if (country != QLocale::AnyCountry) {
        const QByteArray local = QTimeZone::windowsIdToDefaultIanaId(id, country);
        if (!local.isEmpty())
            iana = local;
    }
    return QString::fromUtf8(iana);
}

} // namespace platform
