#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

// Where each supported browser keeps its program, cache and profiles, for both systems the client runs
// on. Folders are relative to the user's home folder. The Windows column keeps the folders as that system
// names them; the column of the running system is the one used (hostPaths).
namespace browser_table {

enum class Browser { Chrome, InternetExplorer, Edge, Firefox };

struct BrowserPaths
{
    // Executable file names a running copy of the browser has.
    QStringList executables;
    // Cache folders cleared as a whole (files deleted, folders kept).
    QStringList cacheFolders;
    // Firefox only: the folder holding the profiles' caches ("<profile>/cache2" below it) and the folder
    // holding the profiles' settings ("<profile>/prefs.js", "<profile>/xulstore.json").
    QString profileCacheRoot;
    QString profileSettingsRoot;
};

struct BrowserRow
{
    Browser browser;
    // The name the program list holds for this browser (Windows file name, also used on Linux).
    QString programListName;
    BrowserPaths windowsPaths;
    BrowserPaths linuxPaths;
};

const QVector<BrowserRow> &rows();
const BrowserRow &row(Browser browser);
// The column of the system the client is running on.
const BrowserPaths &hostPaths(const BrowserRow &row);

// Profiles whose folder name contains this are the ones the client prepares.
inline QString releaseProfileMarker()
{
    return QStringLiteral("release");
}

} // namespace browser_table
