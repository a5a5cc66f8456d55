// Browsers: opening addresses, launch and clean-up, time zone, start-up entry.
#include "controller/controller.h"
#include "controller/controller_log.h"

#include "model/browser_profiles.h"
#include "platform/browser_system.h"
#include "platform/browser_table.h"
#include "platform/platform.h"
#include "store/data_paths.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QJsonDocument>
#include <QUrl>

using browser_table::Browser;
using browser_table::BrowserRow;

namespace {

QString homeFolder(const QString &relative)
{
    // The relative path is joined to the home folder with "/".
    return QDir::homePath() + QLatin1Char('/') + relative;
}

// The program list names the browser by its Windows file name or by one of its names here.
bool inProgramList(const QString &startList, const BrowserRow &row)
{
    // The first test is a substring match on the whole list: if programListName is "a.exe", a list
    // holding "xa.exe" also matches. The split test compares whole comma-separated entries against
    // the executable names.
    if (startList.contains(row.programListName))
        return true;
    const QStringList parts = startList.split(QLatin1Char(','));
    for (const QString &name : browser_table::hostPaths(row).executables) {
        if (parts.contains(name))
            return true;
    }
    return false;
}

QString firefoxSettingsRoot()
{
    return homeFolder(browser_table::hostPaths(browser_table::row(Browser::Firefox)).profileSettingsRoot);
}

// The release profiles below root; says so in the log when there is none.
QStringList releaseProfilesLogged(const QString &root)
{
    const QStringList profiles = browser_profiles::releaseProfiles(root);
    if (profiles.isEmpty())
        qCInfo(lcController).noquote() << "no Firefox release profile in" << root;
    return profiles;
}

} // namespace

void Controller::jumpUrl(QString url)
{
    qCInfo(lcController).noquote() << "jumpUrl =" << url;
    QDesktopServices::openUrl(QUrl::fromUserInput(url));
}

void Controller::openProgram(QString path)
{
    qCInfo(lcController).noquote() << "Open Path:" << path;
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void Controller::killProcess(const QString &name)
{
    qCInfo(lcController).noquote() << "killProcess:" << name;
    // The Windows name of a browser stands for all of its names here.
    QStringList names { name };
    // If name matches a row's programListName regardless of case, it is replaced by that row's
    // executables; if several rows match, the last one wins.
    for (const BrowserRow &row : browser_table::rows()) {
        if (row.programListName.compare(name, Qt::CaseInsensitive) == 0)
            names = browser_table::hostPaths(row).executables;
    }
    // m_processEnder, when set, takes the place of the platform call. Success is judged only by
    // whether at least one process ended.
    const int ended = m_processEnder ? m_processEnder(names) : platform::endProcessesNamed(names);
    if (ended > 0)
        qCInfo(lcController) << "<-- Close process succeeded -->";
    else
        qCInfo(lcController) << "<-- Failed to close process -->";
}

bool Controller::clear_browser_cache(bool chrome, bool firefox, bool ie, bool edge)
{
    qCInfo(lcController).noquote() << "clear_browser_cache-->:" << chrome << firefox << ie << edge
                                   << m_startExeName;
    const BrowserRow &firefoxRow = browser_table::row(Browser::Firefox);
    if (firefox && inProgramList(m_startExeName, firefoxRow)) {
        const QString cacheRoot = homeFolder(browser_table::hostPaths(firefoxRow).profileCacheRoot);
        // Firefox is killed once for each release profile before that profile's cache2 folder is
        // cleared. With no profile, nothing is killed or cleared.
        for (const QString &profile : releaseProfilesLogged(cacheRoot)) {
            killProcess(firefoxRow.programListName);
            platform::clearFolderFiles(profile + QStringLiteral("/cache2"));
        }
    }
    const std::pair<Browser, bool> others[]
        = { { Browser::Chrome, chrome }, { Browser::InternetExplorer, ie }, { Browser::Edge, edge } };
    for (const auto &[browser, chosen] : others) {
        const BrowserRow &row = browser_table::row(browser);
        // A browser is handled only when it is both chosen and listed in m_startExeName; otherwise
        // its process and cache are left alone.
        if (!chosen || !inProgramList(m_startExeName, row))
            continue;
        killProcess(row.programListName);
        for (const QString &folder : browser_table::hostPaths(row).cacheFolders)
            platform::clearFolderFiles(homeFolder(folder));
    }
    // Message 13 and true are returned whatever was actually cleared, including when nothing was.
    emit proxyClientMessage(13, true, QStringLiteral("Browser cache cleared successfully"));
    return true;
}

void Controller::sendWebRtc()
{
    // Firefox is ended first, then every release profile gets the WebRTC setting appended.
    killProcess(browser_table::row(Browser::Firefox).programListName);
    const QString root = firefoxSettingsRoot();
    qCInfo(lcController).noquote() << "Firefox_cache:" << root;
    for (const QString &profile : releaseProfilesLogged(root))
        browser_profiles::appendWebRtcOff(profile);
}

QStringList Controller::initResolutionList()
{
    return browser_profiles::resolutionList();
}

void Controller::getBrowser_Resolution()
{
    // Sets the width and height from the chosen resolution; setBrowserScreenResolution writes
    // those values, so this must run first.
    browser_profiles::applyResolution(
        m_selectedBrowserResolution, &m_browserDefaultWidth, &m_browserDefaultHeight);
}

bool Controller::setBrowserScreenResolution()
{
    killProcess(browser_table::row(Browser::Firefox).programListName);
    const QString root = firefoxSettingsRoot();
    qCInfo(lcController).noquote() << "Browser:" << root;
    for (const QString &profile : releaseProfilesLogged(root))
        browser_profiles::writeWindowSize(profile, m_browserDefaultWidth, m_browserDefaultHeight);
    return true;
}

QString Controller::choice_time_zone(QString country)
{
    qCInfo(lcController) << "choice_time_zone-->";
    // The file is read on every call. A country missing from it gives an empty string, and the
    // country is kept for change_time_zone.
    const QJsonObject zones = readJsonfile(paths().dataFile(QStringLiteral("time_zone.json")));
    qCInfo(lcController).noquote() << "now json:" << QJsonDocument(zones).toJson(QJsonDocument::Compact);
    m_timeZoneCountry = country;
    return zones.value(country).toString();
}

bool Controller::change_time_zone(QString place)
{
    if (place.isEmpty())
        return false;
    qCInfo(lcController).noquote() << "change_time_zone-->" << place;
    // The Windows id is turned into an IANA zone using the country remembered by choice_time_zone.
    // An unknown id stores the error text and returns false.
    const QString zone = platform::ianaZoneForWindowsId(place, m_timeZoneCountry);
    if (zone.isEmpty()) {
        m_timeZoneError = QStringLiteral("unknown time zone ") + place;
        qCWarning(lcController).noquote() << "change_time_zone:" << m_timeZoneError;
        return false;
    }
    const QString bus = m_timeDateBus.isEmpty() ? platform::systemBusName() : m_timeDateBus;
    m_timeZoneError.clear();
    if (!platform::setSystemTimeZone(bus, zone, &m_timeZoneError))
        return false;
    // The change is marked only when the new zone differs from the one recorded as current, so
    // setting the current zone again leaves nothing to restore.
    m_timeZoneChanged = zone != m_currentTimeZone;
    return true;
}

bool Controller::get_now_time_zone()
{
    // Sets the recorded current zone again; an empty one fails at once in change_time_zone. The
    // changed mark is cleared only on success.
    const bool restored = change_time_zone(m_currentTimeZone);
    if (restored)
        m_timeZoneChanged = false;
    return restored;
}

void Controller::restoreTimeZoneAtExit()
{
    // Nothing is done unless change_time_zone marked a change.
    if (m_timeZoneChanged)
        get_now_time_zone();
}

bool Controller::createLink()
{
    const QString program = QCoreApplication::applicationFilePath();
    qCInfo(lcController).noquote() << "createLink-->";
    qCInfo(lcController).noquote() << "<shortcut> create shortcut, path:" << m_startupFolder << program;
    // The result of setStartupEntry is not checked, so this always returns true; m_startupFolder
    // is only logged.
    platform::setStartupEntry(true, program);
    return true;
}

bool Controller::deleteStratUpLink()
{
    qCInfo(lcController) << "deleteStratUpLink-->";
    // Returns false without changing anything when there is no start-up entry.
    return platform::hasStartupEntry() && platform::setStartupEntry(false, QString());
}
