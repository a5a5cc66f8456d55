/*
 * Builds every client path from two roots: a per-user data folder under the documents location and
 * the program's folder.
 */
#include "store/data_paths.h"

#include <QCoreApplication>
#include <QStandardPaths>

DataPaths DataPaths::system()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Without an application object the install folder is "", so install files become "/" plus
    // their relative path.
    const QString install = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    return DataPaths(documents + QStringLiteral("/KavoliS5Proxy"), install);
}

DataPaths::DataPaths(const QString &dataFolder, const QString &installFolder)
    : m_dataFolder(dataFolder)
    , m_installFolder(installFolder)
{ }

QString DataPaths::userFolder(const QString &account) const
{
    QString name = account;
    name.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    // A name of only dots, e.g. "..", becomes "__" so it cannot name the data folder's parent.
    if (!name.isEmpty() && name.count(QLatin1Char('.')) == name.size())
        name.fill(QLatin1Char('_'));
    return m_dataFolder + QLatin1Char('/') + name;
}
