#include "store/ini_store.h"

#include "store/data_files.h"
#include "store/store_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSettings>
#include <QStringList>
#include <QTemporaryFile>

namespace {

QString keyOf(const QString &group, const QString &key)
{
    return QLatin1Char('/') + group + QLatin1Char('/') + key;
}

using Values = QMap<QString, QVariant>;

// A change reads the file, edits a copy and puts it back; two at once in one process would lose one.
QMutex updateMutex;

Values allValues(const QString &path)
{
    QSettings settings(path, QSettings::IniFormat);
    settings.setIniCodec("UTF-8");
    Values values;
    const QStringList keys = settings.allKeys();
    for (const QString &key : keys)
        values.insert(key, settings.value(key));
    return values;
}

const char kScratchSuffix[] = ".scratch-";

// Changes are serialised by updateMutex, and only the one running client changes its stores, so any scratch
// copy found before a change is the leftover of a killed process.
void removeScratchCopies(const QString &storePath)
{
    const QFileInfo store(storePath);
    const QStringList leftovers = store.dir().entryList(
        { store.fileName() + QLatin1String(kScratchSuffix) + QLatin1Char('*') }, QDir::Files | QDir::Hidden);
    for (const QString &name : leftovers)
        QFile::remove(store.dir().filePath(name));
}

} // namespace

IniStore::IniStore(const QString &path)
    : m_path(path)
{ }

QStringList IniStore::groupValues(const QString &group) const
{
    QSettings settings(m_path, QSettings::IniFormat);
    settings.setIniCodec("UTF-8");
    settings.beginGroup(group);
    QStringList values;
    const QStringList keys = settings.childKeys();
    for (const QString &key : keys)
        values.append(settings.value(key).toString());
    return values;
}

QString IniStore::read(const QString &group, const QString &key) const
{
    QSettings settings(m_path, QSettings::IniFormat);
    settings.setIniCodec("UTF-8");
    const QVariant value = settings.value(keyOf(group, key));
    if (settings.status() == QSettings::FormatError)
        qCWarning(lcStore).noquote() << "readconfigdata:" << m_path
                                     << "is damaged, only its readable part is used";
    // A hand-written value with unquoted commas reads back as a list; the text is what was meant.
    if (value.type() == QVariant::StringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

bool IniStore::write(const QString &group, const QString &key, const QString &value)
{
    return write(QVector<IniEntry> { { group, key, value } });
}

bool IniStore::write(const QVector<IniEntry> &entries)
{
    return update("setconfigdata", [&](QSettings &settings) {
        for (const IniEntry &entry : entries)
            settings.setValue(keyOf(entry.group, entry.key), entry.value);
    });
}

bool IniStore::removeGroup(const QString &group)
{
    return update(
        "deleteconfignodedata", [&](QSettings &settings) { settings.remove(QLatin1Char('/') + group); });
}

// QSettings writes its file in place of the old one even when the disk filled up halfway, and reports
// success. So the change is made on a scratch copy, the copy is checked against the values it must hold,
// and only then does it replace the store atomically.
bool IniStore::update(const char *operation, const std::function<void(QSettings &)> &change)
{
    QMutexLocker lock(&updateMutex);
    auto fail = [&](const QString &why) {
        qCWarning(lcStore).noquote() << operation << ": cannot write" << m_path << "-" << why;
        return false;
    };
    QByteArray current;
    QFile file(m_path);
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly))
            return fail(file.errorString());
        current = file.readAll();
        file.close();
    }
    // The scratch copy lives beside the store, as QSaveFile's does, so a process killed here leaves nothing
    // in the system's temporary folder; the next change removes what such a kill left.
    QString error;
    if (!store::ensureFolder(QFileInfo(m_path).absolutePath(), &error))
        return fail(error);
    removeScratchCopies(m_path);
    QTemporaryFile scratchFile(m_path + QLatin1String(kScratchSuffix) + QStringLiteral("XXXXXX"));
    if (!scratchFile.open() || scratchFile.write(current) != current.size() || !scratchFile.flush())
        return fail(QStringLiteral("no room for a scratch copy"));
    const QString scratch = scratchFile.fileName();
    scratchFile.close();

    Values expected;
    bool damaged = false;
    {
        QSettings settings(scratch, QSettings::IniFormat);
        settings.setIniCodec("UTF-8");
        change(settings);
        for (const QString &key : settings.allKeys())
            expected.insert(key, settings.value(key));
        settings.sync();
        if (settings.status() == QSettings::AccessError)
            return fail(QStringLiteral("scratch copy not written"));
        damaged = settings.status() == QSettings::FormatError;
    }
    if (allValues(scratch) != expected)
        return fail(QStringLiteral("scratch copy came out incomplete"));
    // A damaged store is rewritten with what could be read, so it works again; the old bytes are kept.
    if (damaged && !store::keepDamagedCopy(m_path, current, operation))
        return fail(QStringLiteral("damaged file, and no room to keep a copy of it"));
    QFile result(scratch);
    if (!result.open(QIODevice::ReadOnly))
        return fail(result.errorString());
    if (!store::saveFileAtomically(m_path, result.readAll(), &error))
        return fail(error);
    return true;
}
