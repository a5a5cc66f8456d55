#include "platform/browser_table.h"

namespace browser_table {

namespace {

QVector<BrowserRow> buildRows()
{
    // Windows folders as that system's browsers name them (double slashes and all); the Linux folders
    // follow the XDG layout the browsers use there (cache below ~/.cache, settings below ~/.config or
    // their own dot folder).
    QVector<BrowserRow> table;
    table.append({ Browser::Chrome, QStringLiteral("chrome.exe"),
        { { QStringLiteral("chrome.exe") },
            { QStringLiteral("//AppData//Local//Google//Chrome//User Data//Default//Cache//Cache_Data") }, {},
            {} },
        { { QStringLiteral("chrome"), QStringLiteral("google-chrome"), QStringLiteral("chromium"),
              QStringLiteral("chromium-browser") },
            { QStringLiteral(".cache/google-chrome/Default/Cache/Cache_Data"),
                QStringLiteral(".cache/chromium/Default/Cache/Cache_Data") },
            {}, {} } });
    table.append({ Browser::InternetExplorer, QStringLiteral("iexplore.exe"),
        { { QStringLiteral("iexplore.exe") },
            { QStringLiteral("//AppData//Local//Microsoft//Windows//INetCache") }, {}, {} },
        // No such browser on Linux.
        { {}, {}, {}, {} } });
    table.append({ Browser::Edge, QStringLiteral("msedge.exe"),
        { { QStringLiteral("msedge.exe") },
            { QStringLiteral(
                "//AppData//Local//Packages//Microsoft.MicrosoftEdge_8//AC//#\uFF01001//MicrosoftEdge//"
                "Cache") },
            {}, {} },
        { { QStringLiteral("msedge"), QStringLiteral("microsoft-edge"),
              QStringLiteral("microsoft-edge-stable") },
            { QStringLiteral(".cache/microsoft-edge/Default/Cache/Cache_Data") }, {}, {} } });
    table.append({ Browser::Firefox, QStringLiteral("firefox.exe"),
        { { QStringLiteral("firefox.exe") }, {},
            QStringLiteral("//AppData//Local//Mozilla//Firefox//Profiles"),
            QStringLiteral("//AppData//Roaming//Mozilla//Firefox//Profiles") },
        { { QStringLiteral("firefox"), QStringLiteral("firefox-esr"), QStringLiteral("firefox-bin") }, {},
            QStringLiteral(".cache/mozilla/firefox"), QStringLiteral(".mozilla/firefox") } });
    return table;
}

} // namespace

const QVector<BrowserRow> &rows()
{
    static const QVector<BrowserRow> table = buildRows();
    return table;
}

const BrowserRow &row(Browser browser)
{
    for (const BrowserRow &r : rows()) {
        if (r.browser == browser)
            return r;
    }
    return rows().first();
}

const BrowserPaths &hostPaths(const BrowserRow &row)
{
#ifdef Q_OS_WIN
    return row.windowsPaths;
#else
    return row.linuxPaths;
#endif
}

} // namespace browser_table
