/*
 * Turns "proxy.json" into SettingsData and back, on top of values the caller already holds.
 * parse() starts from the current settings, overwrites them from the JSON object through the two
 * member-pointer tables, unscrambles the password with m_fileKey, and passes the ports through
 * keepPortsInRange(); serialize() goes the other way with the defaults as fallback. read() narrows
 * the file's permissions, reads it and reports what happened in a ReadResult. save() first sets a
 * damaged file aside, then replaces it atomically with owner-only rights.
 */
#include "store/settings_file.h"

#include "store/data_files.h"
#include "store/deployment.h"
#include "store/encryptor.h"
#include "store/store_log.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace {

// Both parse() and serialize() loop over this table, so a flag added here is read and written
// under the same key; a flag missing from the file, or not a JSON bool, reads as false.
const struct
{
    const char *key;
    // A pointer to member lets one loop set or read any flag as settings.*member.
    bool SettingsData::*member;
} kFlags[] = {
    { "autoclear", &SettingsData::autoclear },
    { "clearchrome", &SettingsData::clearchrome },
    { "clearedge", &SettingsData::clearedge },
    { "clearfirefox", &SettingsData::clearfirefox },
    { "clearie", &SettingsData::clearie },
    { "auto_close_program", &SettingsData::autoCloseProgram },
    { "auto_change_timezone", &SettingsData::autoChangeTimeZone },
    { "auto_run_app", &SettingsData::autoRunApp },
    { "Auto_Disable_WebRtc", &SettingsData::autoDisableWebRtc },
};

// Texts read back from the file; "version", "showVersion" and "sessionid" are written only.
const struct
{
    const char *key;
    // A key that is absent or holds no JSON string reads as "", replacing the current text rather
    // than keeping it.
    QString SettingsData::*member;
} kTexts[] = {
    { "username", &SettingsData::username },
    { "email", &SettingsData::email },
    { "limitCountry", &SettingsData::limitCountry },
    { "startopen", &SettingsData::startopen },
};

constexpr int kLastPort = 65535;

// The range test runs before the cast, so qint64() only ever sees values within 1..65535. NaN
// fails both comparisons, and 80.5 fails because qint64(80.5) is 80.
bool isPort(double value)
{
    return value >= 1 && value <= kLastPort && value == double(qint64(value));
}

// The port table runs from startPort for portNum ports and must stay within 1..65535: a value that is no
// port, or a table that would run past 65535, is replaced by fallback's.
void keepPortsInRange(double portNum, double startPort, const SettingsData &fallback, SettingsData *settings)
{
    if (!isPort(portNum))
        portNum = fallback.portNum;
    if (!isPort(startPort))
        startPort = fallback.startPort;
    // Both ports are valid on their own here, yet the table may overrun. Example: portNum 30 with
    // startPort 65520 ends at 65549, so both take fallback's values (30 and 10000 for the
    // defaults).
    if (startPort + portNum - 1 > kLastPort) {
        portNum = fallback.portNum;
        startPort = fallback.startPort;
    }
    settings->portNum = int(portNum);
    settings->startPort = int(startPort);
}

// A number, or -1 (no port) for anything else.
double numberOf(const QJsonValue &value)
{
    // A port written as a JSON string such as "30" is not a double, so it becomes -1 and falls
    // back.
    return value.isDouble() ? value.toDouble() : -1;
}

// Used for every read and save of the file, which holds the scrambled password.
const QFileDevice::Permissions kOwnerOnly
    = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;

} // namespace

// Uses the deployment's file key; the other constructor takes the key from its caller.
SettingsFile::SettingsFile(const DataPaths &paths)
    : SettingsFile(paths, Deployment::instance().fileKey())
{ }

SettingsFile::SettingsFile(const DataPaths &paths, const QByteArray &fileKey)
    : m_paths(paths)
    , m_fileKey(fileKey)
{ }

SettingsData SettingsFile::parse(
    const QByteArray &bytes, const SettingsData &current, bool *isObject, bool *passwordIntact) const
{
    // Starts as true because readPassword() leaves it alone when the password is empty or absent,
    // and an empty password counts as intact.
    if (passwordIntact)
        *passwordIntact = true;
    // Bytes that are not valid JSON give a null document, which is not an object, so current comes
    // back unchanged.
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (isObject)
        *isObject = document.isObject();
    if (!document.isObject())
        return current;
    const QJsonObject object = document.object();
    SettingsData settings = current;
    for (const auto &text : kTexts)
        settings.*text.member = object.value(QLatin1String(text.key)).toString();
    settings.password = readPassword(object.value(QLatin1String("password")).toString(), passwordIntact);
    // A number past 64 bits (a damaged file) reads as no uid rather than an undefined conversion.
    const double uid = object.value(QLatin1String("uid")).toDouble();
    // 9.0e18 lies below 2^63 (about 9.22e18), so the cast is always defined. An absent uid reads
    // as 0, and 1e19 also gives 0.
    settings.uid = std::fabs(uid) < 9.0e18 ? qint64(uid) : 0;
    // Ports out of range keep the current ones, and so does a file without "startPort".
    const QJsonValue startPort = object.value(QLatin1String("startPort"));
    // An absent portNum gives -1 and falls back to current.portNum. Example: portNum 50 with no
    // startPort and a current startPort of 10000 yields ports 10000..10049.
    keepPortsInRange(numberOf(object.value(QLatin1String("portNum"))),
        startPort.isUndefined() ? current.startPort : numberOf(startPort), current, &settings);
    for (const auto &flag : kFlags)
        settings.*flag.member = object.value(QLatin1String(flag.key)).toBool();
    return settings;
}

QByteArray SettingsFile::serialize(const SettingsData &settings) const
{
    // Ports out of range are written as the defaults: the file never holds a table that cannot work.
    SettingsData ports;
    // ports is only a holder for the two checked values; its other fields go unused.
    keepPortsInRange(settings.portNum, settings.startPort, SettingsData(), &ports);
    QJsonObject object;
    object.insert(QStringLiteral("username"), settings.username);
    // Each call scrambles anew with a fresh salt, so two saves of the same settings write
    // different bytes.
    object.insert(QStringLiteral("password"), Encryptor(m_fileKey).encryptText(settings.password));
    object.insert(QStringLiteral("email"), settings.email);
    object.insert(QStringLiteral("version"), settings.version);
    object.insert(QStringLiteral("showVersion"), settings.showVersion);
    object.insert(QStringLiteral("portNum"), ports.portNum);
    object.insert(QStringLiteral("startPort"), ports.startPort);
    object.insert(QStringLiteral("sessionid"), settings.sessionid);
    object.insert(QStringLiteral("limitCountry"), settings.limitCountry);
    // JSON numbers are doubles, so a uid beyond 2^53 is stored rounded.
    object.insert(QStringLiteral("uid"), double(settings.uid));
    for (const auto &flag : kFlags)
        object.insert(QLatin1String(flag.key), settings.*flag.member);
    object.insert(QStringLiteral("startopen"), settings.startopen);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QString SettingsFile::readPassword(const QString &scrambled, bool *intact) const
{
    // Returns before any call to decrypt(), leaving *intact as the caller set it.
    if (scrambled.isEmpty())
        return QString();
    bool whole = false;
    // The scrambled text is Base64, hence ASCII, so toLatin1() loses nothing.
    const QByteArray plain = Encryptor(m_fileKey).decrypt(scrambled.toLatin1(), &whole);
    if (intact)
        *intact = whole;
    // Bytes unscrambled with the wrong key are no password; sending them would only fail the sign-in.
    return whole ? QString::fromUtf8(plain) : QString();
}

SettingsFile::ReadResult SettingsFile::read(const SettingsData &current) const
{
    const QString filePath = path();
    qCDebug(lcStore).noquote() << "readConfigFromFile-->:" << filePath;
    ReadResult result;
    // Every early return below carries current unchanged.
    result.settings = current;
    QFile file(filePath);
    // Owner-only rights are applied on each read, even before opening, so a file made with wider
    // rights is narrowed; a failure here is ignored.
    if (file.exists())
        file.setPermissions(kOwnerOnly);
    if (!file.open(QIODevice::ReadOnly)) {
        qCDebug(lcStore).noquote() << "<--file open failed-->";
        return result;
    }
    result.opened = true;
    bool passwordIntact = true;
    result.settings = parse(file.readAll(), current, &result.applied, &passwordIntact);
    if (!result.applied) {
        qCWarning(lcStore).noquote() << "readConfigFromFile:" << filePath
                                     << "holds no JSON object, settings unchanged";
        return result;
    }
    // The other settings are still applied; only the password reads as empty.
    if (!passwordIntact) {
        result.passwordLost = true;
        qCWarning(lcStore).noquote() << "readConfigFromFile:" << filePath
                                     << "holds a password scrambled with another key or damaged;"
                                     << "the password must be entered again";
    }
    // The mkpath() result is ignored; a failure does not make the read fail.
    if (!result.settings.username.isEmpty())
        QDir().mkpath(m_paths.userFolder(result.settings.username));
    return result;
}

SettingsFile::SaveResult SettingsFile::save(const SettingsData &settings) const
{
    qCDebug(lcStore).noquote() << "<Save the configuration>" << settings.portNum << settings.startPort;
    const QString oldFile = m_paths.oldSettingsFile();
    // The old copy is removed before the save and whatever its outcome.
    if (!m_paths.installFolder().isEmpty() && QFile::exists(oldFile))
        QFile::remove(oldFile);

    SaveResult result;
    // This must come before saveFileAtomically(), which would overwrite the damaged bytes.
    if (!keepIfDamaged()) {
        result.error = QStringLiteral("damaged file, and no room to keep a copy of it");
        qCWarning(lcStore).noquote() << "<File proxy.json save failed>" << path() << result.error;
        return result;
    }
    // The file holds the account: only its owner may read it, from the first byte written.
    result.ok = store::saveFileAtomically(path(), serialize(settings), &result.error, kOwnerOnly);
    if (!result.ok) {
        qCWarning(lcStore).noquote() << "<File proxy.json save failed>" << path() << result.error;
        return result;
    }
    qCDebug(lcStore).noquote() << "<File proxy.json saved successfully>";
    return result;
}

bool SettingsFile::keepIfDamaged() const
{
    // A missing or unreadable file returns true, so the save goes ahead.
    QFile file(path());
    if (!file.open(QIODevice::ReadOnly))
        return true; // nothing there to keep
    const QByteArray bytes = file.readAll();
    // An empty file or a JSON object needs no copy; any other content is copied, and a failed copy
    // blocks the save.
    if (bytes.isEmpty() || QJsonDocument::fromJson(bytes).isObject())
        return true;
    return store::keepDamagedCopy(path(), bytes, "saveConfigToFile");
}

// Takes its argument by value, so the caller's settings are left as they were.
SettingsData SettingsFile::loggedOut(SettingsData settings)
{
    settings.username.clear();
    settings.password.clear();
    settings.sessionid.clear();
    settings.uid = 0;
    return settings;
}
