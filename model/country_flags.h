#pragma once

#include "model/image_cache.h"

#include <QJsonArray>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

class CountryInfo;

// One country of the "/api/server/get_country" answer.
struct CountryFlag
{
    QString code;
    QString name;
    QString img; // address of the flag picture
};

// The country list with flag pictures. Pictures are cached in the data folder's "national" folder under a
// file name made safe from their address.
namespace countryflags {

QVector<CountryFlag> parse(const QJsonArray &data);

// A new CountryInfo: qName "[code] name", qPath the cached picture when present, else its address.
CountryInfo *makeCountryInfo(const CountryFlag &flag, const QString &nationalFolder, QObject *parent);

// The local file name of a picture address: its last path component without query or fragment. Characters
// other than ASCII letters, digits, ".", "_" and "-", leading dots and names a Windows file system reserves
// are replaced, and a name changed that way gets a short digest of the address so two addresses do not
// share a file. Empty when the address names no file.
QString pictureFileName(const QString &address);
// nationalFolder + "/" + pictureFileName; empty when the address names no file.
QString picturePath(const QString &nationalFolder, const QString &address);
// Only http and https addresses are fetched.
bool isRemotePicture(const QString &address);

// The entries getCountryInfo shows (positions in `codes`): with a value, the codes containing it; without,
// every code when limitCountry is empty, else the codes matching each of its comma-separated parts in turn.
// Case is ignored; no entry is listed twice.
QVector<int> select(const QStringList &codes, const QString &value, const QString &limitCountry);

// The picture job: fetches every remote picture among `paths` (the qPath values) into the folder and answers
// (position, new qPath) for each one now cached. Blocking; runs on a worker thread.
QVector<QPair<int, QString>> fetchPictures(
    const QStringList &paths, const QString &nationalFolder, const imagecache::Downloader &download);

} // namespace countryflags
