/*
 * Turns the country list reply into CountryFlag records and CountryInfo objects, and manages the
 * flag pictures cached in the national folder. pictureFileName, built on lastPathComponent and the
 * character and device-name checks, derives every cache file name. picturePath, makeCountryInfo
 * and fetchPictures all go through it, so a picture saved by fetchPictures is the file
 * makeCountryInfo later finds.
 */
#include "model/country_flags.h"

#include "model/country_info.h"
#include "model/json_value.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

namespace countryflags {

namespace {

// Length limits for a cache name: 96 characters before a digest is added. A suffix of up to 10
// characters, counting its dot, is kept intact.
constexpr int kMaxNameLength = 96;
constexpr int kMaxSuffixLength = 10;

bool isSafeCharacter(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '.' || u == '_'
        || u == '-';
}

// Device names that Windows opens instead of a file, whatever the extension.
bool isReservedOnWindows(const QString &name)
{
    static const QStringList kDevices
        = { QStringLiteral("con"), QStringLiteral("prn"), QStringLiteral("aux"), QStringLiteral("nul") };
    // Only the part before the first dot counts, and case is ignored. "COM3.png" and "nul.tar.gz"
    // are reserved, while "com0" and "console" are not.
    const QString base = name.section(QLatin1Char('.'), 0, 0).toLower();
    if (kDevices.contains(base))
        return true;
    return base.size() == 4
        && (base.startsWith(QLatin1String("com")) || base.startsWith(QLatin1String("lpt")))
        && base.at(3) >= QLatin1Char('1') && base.at(3) <= QLatin1Char('9');
}

QString lastPathComponent(const QString &address)
{
    QString path = address;
    const int end = path.indexOf(QRegularExpression(QStringLiteral("[?#]")));
    if (end >= 0)
        path.truncate(end);
    const int slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(slash + 1);
}

} // namespace

QVector<CountryFlag> parse(const QJsonArray &data)
{
    QVector<CountryFlag> flags;
    flags.reserve(data.size());
    for (const QJsonValue &value : data) {
        const QJsonObject entry = value.toObject();
        flags.append({ json::text(entry, "code"), json::text(entry, "name"), json::text(entry, "img") });
    }
    return flags;
}

CountryInfo *makeCountryInfo(const CountryFlag &flag, const QString &nationalFolder, QObject *parent)
{
    auto *info = new CountryInfo(parent);
    info->setQCode(flag.code);
    info->setQName(QLatin1Char('[') + flag.code + QStringLiteral("] ") + flag.name);
    info->setQPath(imagecache::displaySource(picturePath(nationalFolder, flag.img), flag.img));
    return info;
}

QString pictureFileName(const QString &address)
{
    const QString original = lastPathComponent(address);
    if (original.count(QLatin1Char('.')) == original.size())
        return {}; // empty, "." or ".."
    QString name = original;
    for (QChar &c : name) {
        if (!isSafeCharacter(c))
            c = QLatin1Char('_');
    }
    // Leading dots become underscores, so ".png" becomes "_png", which then has no suffix.
    for (int i = 0; i < name.size() && name.at(i) == QLatin1Char('.'); ++i)
        name[i] = QLatin1Char('_');
    if (isReservedOnWindows(name))
        name.prepend(QLatin1Char('_'));
    int dot = name.lastIndexOf(QLatin1Char('.'));
    // A last dot followed by more than 9 characters is not treated as a suffix. The whole name is
    // then the base and may be truncated.
    if (dot < 0 || name.size() - dot > kMaxSuffixLength)
        dot = name.size();
    QString base = name.left(dot);
    const QString suffix = name.mid(dot);
    if (name.size() > kMaxNameLength)
        base.truncate(kMaxNameLength - suffix.size());
    // A name needing no change is used as it is. A changed name such as "flag fr.png" becomes
    // "flag_fr-", then the first 8 hex digits of the address's MD5, then ".png".
    if (base + suffix == original)
        return original;
    const QByteArray digest
        = QCryptographicHash::hash(address.toUtf8(), QCryptographicHash::Md5).toHex().left(8);
    return base + QLatin1Char('-') + QString::fromLatin1(digest) + suffix;
}

QString picturePath(const QString &nationalFolder, const QString &address)
{
    const QString name = pictureFileName(address);
    return name.isEmpty() ? QString() : nationalFolder + QLatin1Char('/') + name;
}

bool isRemotePicture(const QString &address)
{
    const QUrl url(address);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

QVector<int> select(const QStringList &codes, const QString &value, const QString &limitCountry)
{
    QVector<int> chosen;
    // Adds, in codes order, each code not yet chosen that contains the part, ignoring case. Codes
    // US, GB, AU with limitCountry "au,us" give 2, then 0.
    auto addMatches = [&](const QString &part) {
        const QString lowered = part.toLower();
        for (int i = 0; i < codes.size(); ++i) {
            if (codes[i].toLower().contains(lowered) && !chosen.contains(i))
                chosen.append(i);
        }
    };
    // A non-empty value overrides limitCountry entirely.
    if (!value.isEmpty()) {
        addMatches(value);
    } else if (limitCountry.isEmpty()) {
        for (int i = 0; i < codes.size(); ++i)
            chosen.append(i);
    } else {
        // An empty part (",," or a trailing comma) would match every country.
        for (const QString &part : limitCountry.split(QLatin1Char(','), Qt::SkipEmptyParts))
            addMatches(part);
    }
    return chosen;
}

QVector<QPair<int, QString>> fetchPictures(
    const QStringList &paths, const QString &nationalFolder, const imagecache::Downloader &download)
{
    QVector<QPair<int, QString>> cached;
    // The folder is created on each call before any download. An empty download function only
    // collects pictures already on disk.
    QDir().mkpath(nationalFolder);
    for (int i = 0; i < paths.size(); ++i) {
        if (!isRemotePicture(paths[i]))
            continue;
        const QString local = picturePath(nationalFolder, paths[i]);
        if (local.isEmpty())
            continue;
        if (download)
            download(paths[i], local);
        if (imagecache::isHaveFile(local))
            cached.append({ i, imagecache::displaySource(local, paths[i]) });
    }
    return cached;
}

} // namespace countryflags
