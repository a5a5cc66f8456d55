/*
 * Edits files inside Firefox profile folders: it finds release profiles below a root, appends a
 * WebRTC-off preference to prefs.js, and rewrites the main window's size in xulstore.json. Each
 * edit takes its path from profileFile and reads the whole file with readWhole. It then changes
 * the bytes in memory and passes the result to replaceFile, which writes through
 * store::saveFileAtomically.
 */
#include "model/browser_profiles.h"
#include "model/model_log.h"
#include "platform/browser_table.h"
#include "store/data_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace browser_profiles {

namespace {

// Keys of xulstore.json: the document of Firefox's main browser window, and the id of its window
// element, under which the size attributes live.
const char kWindowDocument[] = "chrome://browser/content/browser.xhtml";
const char kWindowId[] = "main-window";

// A file of the profile that the client may replace: present, regular, not a link.
QString profileFile(const QString &profile, const QString &name)
{
    const QString path = profile + QLatin1Char('/') + name;
    const QFileInfo info(path);
    // An absent path, a folder or a symbolic link gives an empty path, which every caller treats
    // as failure before reading.
    if (!info.isFile() || info.isSymLink()) {
        qCInfo(lcModel).noquote() << "browser profile:" << path << "is not a file of its own; skipped";
        return QString();
    }
    return path;
}

bool readWhole(const QString &path, QByteArray *bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    *bytes = file.readAll();
    return true;
}

bool replaceFile(const QString &path, const QByteArray &bytes)
{
    QString error;
    // The new file gets owner read and write permissions only. On failure the reason is logged and
    // false is returned.
    if (store::saveFileAtomically(path, bytes, &error, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return true;
    qCWarning(lcModel).noquote() << "browser profile:" << path << "not written -" << error;
    return false;
}

} // namespace

QStringList releaseProfiles(const QString &root)
{
    QStringList profiles;
    // Hidden is included so dot-named folders are found. Symbolic links are skipped even when
    // their name matches.
    const QFileInfoList entries = QDir(root).entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (!entry.isSymLink() && entry.fileName().contains(browser_table::releaseProfileMarker()))
            profiles.append(entry.absoluteFilePath());
    }
    return profiles;
}

QByteArray webRtcOffPreference()
{
    return QByteArrayLiteral("user_pref(\"media.peerconnection.enabled\", false);");
}

bool appendWebRtcOff(const QString &profile)
{
    const QString path = profileFile(profile, QStringLiteral("prefs.js"));
    QByteArray bytes;
    if (path.isEmpty() || !readWhole(path, &bytes))
        return false;
    // A last line without its end (a comment, say) would swallow the preference.
    if (!bytes.isEmpty() && !bytes.endsWith('\n'))
        bytes.append('\n');
    bytes.append(webRtcOffPreference());
    qCInfo(lcModel).noquote() << "now WebRtc:" << path << "Byte" << webRtcOffPreference();
    return replaceFile(path, bytes);
}

QByteArray withWindowSize(const QByteArray &xulstore, const QString &width, const QString &height)
{
    // The file keeps everything else Firefox remembers (toolbars, sidebars, other windows); a damaged file
    // starts afresh.
    QJsonObject store = QJsonDocument::fromJson(xulstore).object();
    // A missing document or window entry reads as an empty object, so the entries are created when
    // absent.
    QJsonObject document = store.value(QLatin1String(kWindowDocument)).toObject();
    QJsonObject window = document.value(QLatin1String(kWindowId)).toObject();
    window.insert(QStringLiteral("height"), height);
    window.insert(QStringLiteral("width"), width);
    // The window is placed at 4,4 and sizemode is set to an empty string. All values are stored as
    // JSON strings, for example width "1280".
    window.insert(QStringLiteral("screenY"), QStringLiteral("4"));
    window.insert(QStringLiteral("screenX"), QStringLiteral("4"));
    window.insert(QStringLiteral("sizemode"), QString());
    document.insert(QLatin1String(kWindowId), window);
    store.insert(QLatin1String(kWindowDocument), document);
    return QJsonDocument(store).toJson(QJsonDocument::Compact);
}

bool writeWindowSize(const QString &profile, const QString &width, const QString &height)
{
    const QString path = profileFile(profile, QStringLiteral("xulstore.json"));
    QByteArray bytes;
    if (path.isEmpty() || !readWhole(path, &bytes))
        return false;
    qCInfo(lcModel).noquote() << "now Browser:" << path;
    return replaceFile(path, withWindowSize(bytes, width, height));
}

QStringList resolutionList()
{
    return { QStringLiteral("Default"), QStringLiteral("800 x 600"), QStringLiteral("1024 x 600"),
        QStringLiteral("1024 x 768"), QStringLiteral("1280 x 720"), QStringLiteral("1280 x 960"),
        QStringLiteral("1280 x 1024"), QStringLiteral("1600 x 900"), QStringLiteral("1600 x 1200"),
        QStringLiteral("1920 x 1080"), QStringLiteral("2048 x 1152"), QStringLiteral("2560 x 1440"),
        QStringLiteral("2880 x 1800"), QStringLiteral("4096 x 2304"), QStringLiteral("5120 x 2880") };
}

void applyResolution(const QString &choice, QString *width, QString *height)
{
    if (choice == QLatin1String("Default"))
        return;
    if (choice.isEmpty()) {
        *width = QStringLiteral("1024");
        *height = QStringLiteral("768");
        return;
    }
    // "1280 x 720" gives width "1280" and height "720". A choice without " x " sets width to the
    // whole choice and height to empty, since section 1 does not exist.
    const QString separator = QStringLiteral(" x ");
    *width = choice.section(separator, 0, 0);
    *height = choice.section(separator, 1);
}

} // namespace browser_profiles
