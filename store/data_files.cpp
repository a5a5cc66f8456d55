/*
 * Reads and writes the client's data files. Every writer goes through saveFileAtomically, which
 * makes the folder, writes through a QSaveFile and commits only after the full byte count has
 * landed, so a failed write leaves the old file in place. Readers share readAll, then optionally
 * unscramble with a default Encryptor and parse as JSON. The MD5 helpers hash either the
 * unscrambled content (getMD5) or the raw file (fileMd5Hex). Failures are logged under lcStore and
 * answered as false or an empty value.
 */
#include "store/data_files.h"

#include "store/encryptor.h"
#include "store/store_log.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>

// The definition of lcStore, the category deployment.cpp also logs to.
Q_LOGGING_CATEGORY(lcStore, "kavoli.store")

namespace store {

namespace {

bool readAll(const QString &path, QByteArray *bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    *bytes = file.readAll();
    // A read error after a successful open still answers false, so a partly read file is never
    // parsed.
    return file.error() == QFileDevice::NoError;
}

QString md5Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

} // namespace

bool ensureFolder(const QString &folder, QString *error)
{
    // An existing folder counts as success without calling mkpath; mkpath also makes every missing
    // parent.
    if (QFileInfo(folder).isDir() || QDir().mkpath(folder))
        return true;
    if (error)
        *error = QStringLiteral("cannot create folder %1").arg(folder);
    return false;
}

bool saveFileAtomically(
    const QString &path, const QByteArray &bytes, QString *error, QFileDevice::Permissions permissions)
{
    // QSaveFile writes its temporary file beside the target, so the folder has to exist before
    // open.
    if (!ensureFolder(QFileInfo(path).absolutePath(), error))
        return false;
    QSaveFile file(path);
    // Every failure goes through fail, which cancels the write so the temporary file is discarded
    // and the target stays as it was.
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        file.cancelWriting();
        return false;
    };
    // Unbuffered: a buffered QSaveFile takes a short write at commit (disk full) for success and would put
    // a cut file in place of the good one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(file.errorString());
    // The default permissions value is empty, so the file keeps the system default unless the
    // caller passes some.
    if (permissions && !file.setPermissions(permissions))
        return fail(file.errorString());
    const qint64 written = file.write(bytes);
    // A negative count reports the device error; a short count such as 400 of 1000 reports the
    // disk-full message instead.
    if (written != bytes.size()) {
        return fail(written < 0
                ? file.errorString()
                : QStringLiteral("disk full: %1 of %2 bytes written").arg(written).arg(bytes.size()));
    }
    // Only commit moves the new file into place; until then the old file is untouched.
    if (!file.commit())
        return fail(file.errorString());
    return true;
}

bool keepDamagedCopy(const QString &path, const QByteArray &bytes, const char *operation)
{
    // The copy goes through the same atomic save, so an earlier ".damaged" file is replaced as a
    // whole.
    const QString copy = path + QStringLiteral(".damaged");
    QString error;
    if (!saveFileAtomically(copy, bytes, &error)) {
        qCWarning(lcStore).noquote() << operation << ":" << path << "was damaged, and its copy" << copy
                                     << "cannot be written -" << error;
        return false;
    }
    qCWarning(lcStore).noquote() << operation << ":" << path << "was damaged; rewritten, the old file kept as"
                                 << copy;
    return true;
}

QJsonObject parseJsonData(const QByteArray &bytes, bool isEncry, QString *error)
{
    // A default Encryptor takes its key from the Deployment instance.
    const QByteArray text = isEncry ? Encryptor().decrypt(bytes) : bytes;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
    if (!document.isObject()) {
        if (error)
            *error = parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                  : QStringLiteral("not a JSON object");
        return QJsonObject();
    }
    return document.object();
}

QJsonObject readJsonfile(const QString &path)
{
    return readJsonfile(path, true);
}

QJsonObject readJsonfile(const QString &path, bool isEncry)
{
    qCDebug(lcStore).noquote() << "readJsonfile-->" << path;
    // A missing file is logged at debug level only; read and parse failures warn.
    if (!QFileInfo::exists(path)) {
        qCDebug(lcStore).noquote() << "<File does not exist>:" << path;
        return QJsonObject();
    }
    QByteArray bytes;
    if (!readAll(path, &bytes)) {
        qCWarning(lcStore).noquote() << "open file error" << path;
        return QJsonObject();
    }
    QString error;
    const QJsonObject object = parseJsonData(bytes, isEncry, &error);
    if (!error.isEmpty())
        qCWarning(lcStore).noquote() << "Parse Json error" << path << (isEncry ? "(scrambled)" : "(plain)")
                                     << error;
    return object;
}

QJsonDocument readDataDocument(const QString &path, bool isEncry, bool *opened)
{
    QByteArray bytes;
    const bool readable = readAll(path, &bytes);
    if (opened)
        *opened = readable;
    if (!readable)
        return QJsonDocument();
    // Unlike readJsonfile, any document kind is returned; a parse failure gives a null document,
    // which callers tell apart from an unreadable file by *opened.
    return QJsonDocument::fromJson(isEncry ? Encryptor().decrypt(bytes) : bytes);
}

QByteArray readPlainOrScrambled(const QString &path, const QByteArray &plainMarker, bool *ok)
{
    QByteArray bytes;
    const bool readable = readAll(path, &bytes);
    if (ok)
        *ok = readable;
    // An unreadable file's bytes come back as read, never unscrambled; a marker match comes back
    // exactly as stored.
    if (!readable || bytes.contains(plainMarker))
        return bytes;
    return Encryptor().decrypt(bytes);
}

bool writeDataFile(const QString &path, const QByteArray &data, bool isEncry)
{
    QString error;
    if (saveFileAtomically(path, isEncry ? Encryptor().encrypt(data) : data, &error))
        return true;
    qCWarning(lcStore).noquote() << "writeDataFile: cannot write" << path << "-" << error;
    return false;
}

bool writeRawFile(const QString &path, const QByteArray &data)
{
    QString error;
    if (saveFileAtomically(path, data, &error))
        return true;
    qCWarning(lcStore).noquote() << "writeRawFile: cannot write" << path << "-" << error;
    return false;
}

QString getMD5(bool ifEncryption, const QString &fileNamePath)
{
    QByteArray bytes;
    // An empty file gives "" rather than the digest of nothing, so checkMd5 can never match it.
    if (!readAll(fileNamePath, &bytes) || bytes.isEmpty())
        return QString();
    return md5Hex(ifEncryption ? Encryptor().decrypt(bytes) : bytes);
}

bool checkMd5(const QString &source, const QString &localPath, bool ifEncryption)
{
    // The expected digest is the last path component, e.g. "files/ab12.json" gives "ab12.json"; a
    // source without any dot gives "" and fails.
    const QString expected
        = source.contains(QLatin1Char('.')) ? source.section(QLatin1Char('/'), -1) : QString();
    const QString actual = getMD5(ifEncryption, localPath);
    qCDebug(lcStore).noquote() << "checkMd5:" << expected << actual;
    // contains lets the component carry an extension, so a digest d matches the component
    // "d.json".
    return !expected.isEmpty() && !actual.isEmpty() && expected.contains(actual);
}

bool createfile(const QString &path, bool replace)
{
    qCDebug(lcStore).noquote() << "createfile-->" << path;
    // A path with no slash, or with only a leading one, has no folder to make.
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash > 0 ? path.left(slash) : QString();
    if (!folder.isEmpty() && !QFileInfo::exists(folder) && !QDir().mkpath(folder)) {
        qCWarning(lcStore).noquote() << "<file operation>: Failed to create file directory";
        return false;
    }
    QFile file(path);
    if (file.exists()) {
        qCDebug(lcStore).noquote() << "<file operation>: The current file already exists<" + path + ">";
        // An empty existing file is removed and recreated even without replace; a non-empty one is
        // opened as is, and ReadWrite does not truncate it.
        if (replace || file.size() == 0) {
            if (!file.remove()) {
                qCWarning(lcStore).noquote() << "<file operation>: delete file<" + path + ">fail";
                return false;
            }
            qCDebug(lcStore).noquote() << "<file operation>: delete file<" + path + ">success!";
        }
    }
    // ReadWrite creates the file when it is missing.
    if (!file.open(QIODevice::ReadWrite)) {
        qCWarning(lcStore).noquote() << "<file operation>: Failed to create file";
        return false;
    }
    qCDebug(lcStore).noquote() << "<file operation>: file created successfully!";
    return true;
}

QString fileMd5Hex(const QString &path)
{
    QFile file(path);
    // A folder or a missing path gives "" before any open.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Md5);
    // addData reads from the device in chunks, so a large file is hashed without being loaded
    // whole.
    if (!hash.addData(&file))
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}

bool copyIfChanged(const QString &dest, const QString &source)
{
    const QString sourceMd5 = fileMd5Hex(source);
    if (sourceMd5.isEmpty()) {
        qCWarning(lcStore).noquote() << "copy " + source + " failed";
        return false;
    }
    // Equal digests leave nothing to copy; a missing dest hashes to "", which never equals a
    // non-empty source digest.
    if (sourceMd5 == fileMd5Hex(dest))
        return true;
    QByteArray bytes;
    QString error;
    // The source is read whole and saved atomically, so a failed copy leaves the previous dest.
    if (!readAll(source, &bytes) || !saveFileAtomically(dest, bytes, &error)) {
        qCWarning(lcStore).noquote() << "copy " + source + " failed" << error;
        return false;
    }
    // Programs copied into the tmp folder must stay runnable.
    QFile::setPermissions(dest, QFile::permissions(source));
    return true;
}

bool copyFileContents(const QString &source, const QString &dest)
{
    QByteArray bytes;
    // Nothing is written when source is not a readable file.
    if (!QFileInfo(source).isFile() || !readAll(source, &bytes)) {
        qCWarning(lcStore).noquote() << "copyFileContents: cannot read" << source << "- kept" << dest;
        return false;
    }
    QString error;
    if (saveFileAtomically(dest, bytes, &error))
        return true;
    qCWarning(lcStore).noquote() << "copyFileContents: cannot write" << dest << "-" << error;
    return false;
}

} // namespace store
