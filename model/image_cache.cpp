/*
 * Maps a picture address to a file under a cache folder and fetches it on demand. localPath builds
 * the path from fileNameOf, and isHaveFile decides whether a cached copy counts; ensureCached and
 * displaySource both rely on it to choose between downloading or showing the copy on disk.
 */
#include "model/image_cache.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace imagecache {

QString fileNameOf(const QString &address)
{
    if (!address.contains(QLatin1Char('.')))
        return {};
    // With no "/" lastIndexOf gives -1, so the whole address is the name; "a/b/c.png" gives
    // "c.png".
    const QString name = address.mid(address.lastIndexOf(QLatin1Char('/')) + 1);
    if (name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QLatin1Char('\\')))
        return {};
    return name;
}

QString localPath(const QString &folder, const QString &address)
{
    const QString name = fileNameOf(address);
    return name.isEmpty() ? QString() : folder + QLatin1Char('/') + name;
}

bool isHaveFile(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    // A 0-byte file counts as missing, so ensureCached fetches it again.
    return info.isFile() && info.size() > 0;
}

QString displaySource(const QString &localPath, const QString &remoteAddress)
{
    return isHaveFile(localPath) ? QUrl::fromLocalFile(localPath).toString() : remoteAddress;
}

QString ensureCached(const QString &folder, const QString &address, const Downloader &download)
{
    const QString path = localPath(folder, address);
    if (path.isEmpty() || isHaveFile(path))
        return path;
    QDir().mkpath(folder);
    if (download)
        download(address, path);
    return path;
}

} // namespace imagecache
