#pragma once

#include <QString>

// The one place that builds the client's folder and file paths. The data folder is per user (documents
// location + "/KavoliS5Proxy"); the install folder holds the program and its shipped files.
class DataPaths
{
public:
    // The folders of this process: the documents location and the program's folder.
    static DataPaths system();
    DataPaths(const QString &dataFolder, const QString &installFolder);

    QString dataFolder() const { return m_dataFolder; }
    QString installFolder() const { return m_installFolder; }
    QString tmpFolder() const { return m_dataFolder + QStringLiteral("/tmp"); }
    // Per-user files (lines of the day, port tables, static lines). The account name comes from outside, so
    // characters that would lead out of the data folder ("/", "\\", a name of only dots) become "_".
    QString userFolder(const QString &account) const;
    QString dataFile(const QString &name) const { return m_dataFolder + QLatin1Char('/') + name; }
    QString tmpFile(const QString &name) const { return tmpFolder() + QLatin1Char('/') + name; }
    QString installFile(const QString &relativePath) const
    {
        return m_installFolder + QLatin1Char('/') + relativePath;
    }

    QString settingsFile() const { return dataFile(QStringLiteral("proxy.json")); }
    QString iniStore() const { return tmpFile(QStringLiteral("config.ini")); }
    QString installMarker() const { return installFile(QStringLiteral("config/install.ini")); }
    QString countryLimitFile() const { return installFile(QStringLiteral("config/countrylimit.ini")); }
    // Where older builds kept the settings file.
    QString oldSettingsFile() const { return installFile(QStringLiteral("config/proxy.json")); }

private:
    QString m_dataFolder;
    QString m_installFolder;
};
