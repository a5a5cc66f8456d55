#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

// Reading and writing the client's data files. Writers replace a file atomically: a write that fails
// (full disk, folder not writable) leaves the previous file whole.
namespace store {

// The whole file, unscrambled when isEncry is set, as a JSON object; an empty object on any failure.
// The one-argument form reads a scrambled file, the form every data file is written in.
QJsonObject readJsonfile(const QString &path);
QJsonObject readJsonfile(const QString &path, bool isEncry);
// The parsing half of readJsonfile, for bytes already in memory. Logs nothing.
QJsonObject parseJsonData(const QByteArray &bytes, bool isEncry, QString *error = nullptr);

// The whole file, unscrambled when isEncry is set, as a JSON document of any kind (the area file holds an
// array); a null document when it does not parse. *opened is false when the file cannot be read.
QJsonDocument readDataDocument(const QString &path, bool isEncry, bool *opened = nullptr);

// Text of a file that may be kept plain or scrambled, told apart by content: text containing plainMarker
// (e.g. the port tables' INI group "lineInfo") is plain, anything else is unscrambled first. *ok is false
// when the file cannot be read.
QByteArray readPlainOrScrambled(const QString &path, const QByteArray &plainMarker, bool *ok = nullptr);

// Stores data (scrambled when isEncry is set), creating missing folders.
bool writeDataFile(const QString &path, const QByteArray &data, bool isEncry = true);
// Stores data unchanged, creating missing folders.
bool writeRawFile(const QString &path, const QByteArray &data);

// Lower-case hex MD5 of the file's content, unscrambled first when ifEncryption is set; "" for a missing,
// unreadable or empty file.
QString getMD5(bool ifEncryption, const QString &fileNamePath);
// True when the digest named by the last path component of source (taken only when source contains a ".")
// contains the local file's digest.
bool checkMd5(const QString &source, const QString &localPath, bool ifEncryption = true);

// Creates an empty file and its folder. An existing file is deleted first when replace is set or when it is
// empty; a non-empty file is kept when replace is false.
bool createfile(const QString &path, bool replace);

// Lower-case hex MD5 of the raw file; "" when it is missing or unreadable.
QString fileMd5Hex(const QString &path);
// Replaces dest by a copy of source when their contents differ. A missing or unreadable source leaves dest
// untouched and answers false.
bool copyIfChanged(const QString &dest, const QString &source);
// Replaces dest's content by source's. A missing or unreadable source leaves dest untouched.
bool copyFileContents(const QString &source, const QString &dest);

// folder exists as a folder, made when missing; else *error says why.
bool ensureFolder(const QString &folder, QString *error = nullptr);

// Sets the bytes of a damaged file aside as path + ".damaged" before the file is rewritten, so nothing the
// user had is lost, and logs it under operation. False when that copy cannot be written.
bool keepDamagedCopy(const QString &path, const QByteArray &bytes, const char *operation);

// Atomic replace of path with bytes, creating its folder; on failure *error says why. permissions, when
// given, apply from the first byte written.
bool saveFileAtomically(const QString &path, const QByteArray &bytes, QString *error = nullptr,
    QFileDevice::Permissions permissions = {});

} // namespace store
