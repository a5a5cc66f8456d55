#pragma once

#include <QString>

#include <functional>

// Pictures named by the service (icons, pop-ups, level images) are cached under one folder by the
// file name of their address, so a picture already fetched is shown from disk.
namespace imagecache {

// Blocking fetch of `address` into `path`; writes nothing on failure.
using Downloader = std::function<void(const QString &address, const QString &path)>;

// The text after the last "/" of an address that contains a "."; empty when there is none or when it
// would leave the cache folder ("..", a backslash).
QString fileNameOf(const QString &address);

// Cache file of `address` inside `folder`; empty when the address names no file.
QString localPath(const QString &folder, const QString &address);

// A regular file larger than 0 bytes.
bool isHaveFile(const QString &path);

// What an image element shows: the cached file as a file URL when present, else the remote address.
QString displaySource(const QString &localPath, const QString &remoteAddress);

// Makes sure the picture is cached, downloading it when it is not, and answers its local path (empty
// when the address names no file). The file may still be missing when the download failed.
QString ensureCached(const QString &folder, const QString &address, const Downloader &download);

} // namespace imagecache
