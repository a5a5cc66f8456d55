/*
 * Ties the controller to its stored settings. settingsSnapshot joins m_settings with the account
 * kept by UserInfo, the port range and the limit countries. SettingsFile saves or reads that whole
 * set under the paths built from the data and install folders, and applySettings spreads a read
 * result back. The start-up flag is taken from the system's start-up entry before each save and
 * after each read. The remaining methods pass keyed INI values, the install marker, the
 * country-limit text and data files to store helpers, using m_isEncry where the caller gives no
 * choice.
 */
#include "controller/controller.h"

#include "model/user_info.h"
#include "platform/platform.h"
#include "store/country_limit_file.h"
#include "store/data_files.h"
#include "store/data_paths.h"
#include "store/ini_store.h"
#include "store/settings_file.h"

#include <QCoreApplication>

namespace {

QString startupFlag()
{
    // "1" when the start-up entry exists, "0" otherwise.
    return platform::hasStartupEntry() ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

// The file also carries the account, the port range and the limit countries, which live elsewhere.
SettingsData Controller::settingsSnapshot() const
{
    SettingsData s = m_settings;
    const UserInfo *user = UserInfo::instance();
    s.username = user->getUserName();
    s.password = user->getPassword();
    s.email = user->getEmail();
    s.sessionid = user->getSessionId();
    s.uid = user->getUid();
    s.version = getVersion();
    s.showVersion = getShowVersion();
    s.portNum = getPortNum();
    s.startPort = getStartPort();
    s.limitCountry = getLimitCountry();
    return s;
}

// The session id and version are read into m_settings but not passed back to UserInfo; uid is
// narrowed to int.
void Controller::applySettings(const SettingsData &s)
{
    m_settings = s;
    UserInfo *user = UserInfo::instance();
    user->setUserName(s.username);
    user->setPassword(s.password);
    user->setEmail(s.email);
    user->setUid(int(s.uid));
    setPortNum(s.portNum);
    setStartPort(s.startPort);
    setLimitCountry(s.limitCountry);
}

DataPaths Controller::paths() const
{
    return DataPaths(m_dataFolder, installFolder());
}

QString Controller::installFolder() const
{
    // An empty install folder falls back to the executable's own directory.
    return m_installFolder.isEmpty() ? QCoreApplication::applicationDirPath() : m_installFolder;
}

void Controller::saveConfigToFile()
{
    setStartOpen(startupFlag());
    const SettingsFile::SaveResult result = SettingsFile(paths()).save(settingsSnapshot());
    emit proxyClientMessage(2, result.ok,
        result.ok ? QStringLiteral("successfully") : QStringLiteral("File save failed-->") + result.error);
}

// Clears the credentials, session and uid before saving, so the file keeps no login; the email
// stays.
void Controller::logoutAndsaveConfigToFile()
{
    UserInfo *user = UserInfo::instance();
    user->setUserName(QString());
    user->setPassword(QString());
    user->setSessionId(QString());
    user->setUid(0);
    saveConfigToFile();
}

// Returns false only when the file cannot be opened. A read that is not applied still reports
// message 2 as success. WebRTC is sent only when the settings were applied and autoDisableWebRtc
// is set.
bool Controller::readConfigFromFile()
{
    const SettingsFile::ReadResult result = SettingsFile(paths()).read(settingsSnapshot());
    if (!result.opened)
        return false;
    if (result.applied) {
        applySettings(result.settings);
        if (m_settings.autoDisableWebRtc)
            sendWebRtc();
    }
    // The start-up flag follows the entry itself, whatever the file says.
    setStartOpen(startupFlag());
    emit proxyClientMessage(2, true, QStringLiteral("successfull"));
    return true;
}

QString Controller::readconfigdata(QString title, QString key)
{
    return IniStore(paths().iniStore()).read(title, key);
}

void Controller::setconfigdata(QString title, QString key, QString keyvalue)
{
    IniStore(paths().iniStore()).write(title, key, keyvalue);
}

void Controller::deleteconfignodedata(QString title)
{
    IniStore(paths().iniStore()).removeGroup(title);
}

QString Controller::readInstallMarker(const QString &title, const QString &key)
{
    return IniStore(paths().installMarker()).read(title, key);
}

void Controller::setInstallMarker(const QString &title, const QString &key, const QString &keyvalue)
{
    IniStore(paths().installMarker()).write(title, key, keyvalue);
}

bool Controller::saveCountryLimitInfo(QString countryinfo)
{
    return CountryLimitFile(paths().countryLimitFile()).save(countryinfo);
}

QString Controller::readCountryLimitInfo()
{
    return CountryLimitFile(paths().countryLimitFile()).read();
}

bool Controller::createfile(QString path, bool replace)
{
    return store::createfile(path, replace);
}

QJsonObject Controller::readJsonfile(const QString &path)
{
    return store::readJsonfile(path, m_isEncry);
}

QJsonObject Controller::readJsonfile(const QString &path, bool isEncry)
{
    return store::readJsonfile(path, isEncry);
}

bool Controller::writeDataFile(const QString &path, const QByteArray &data)
{
    return store::writeDataFile(path, data, m_isEncry);
}

bool Controller::writeRawFile(const QString &path, const QByteArray &data)
{
    return store::writeRawFile(path, data);
}

QString Controller::getMD5(bool ifEncryption, const QString &fileNamePath)
{
    return store::getMD5(ifEncryption, fileNamePath);
}

// Without a flag, the check assumes the encrypted form.
bool Controller::checkMd5(const QString &source, const QString &localPath)
{
    return store::checkMd5(source, localPath, true);
}

bool Controller::checkMd5(const QString &source, const QString &localPath, bool ifEncryption)
{
    return store::checkMd5(source, localPath, ifEncryption);
}
