#include "store/ini_store.h"

#include "store/store_log.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>

namespace {

QString keyOf(const QString &group, const QString &key)
{
    return QLatin1Char('/') + group + QLatin1Char('/') + key;
}

} // namespace

IniStore::IniStore(const QString &path)
    : m_path(path)
{ }

QString IniStore::read(const QString &group, const QString &key) const
{
    QSettings settings(m_path, QSettings::IniFormat);
    settings.setIniCodec("UTF-8");
    const QVariant value = settings.value(keyOf(group, key));
    // A hand-written value with unquoted commas reads back as a list; the text is what was meant.
    if (value.type() == QVariant::StringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

bool IniStore::write(const QString &group, const QString &key, const QString &value)
{
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QSettings settings(m_path, QSettings::IniFormat);
    settings.setIniCodec("UTF-8");
    settings.setValue(keyOf(group, key), value);
    return sync(settings, "setconfigdata");
}

bool IniStore::removeGroup(const QString &group)
{
    QSettings settings(m_path, QSettings::IniFormat);
    settings.setIniCodec("UTF-8");
    settings.remove(QLatin1Char('/') + group);
    return sync(settings, "deleteconfignodedata");
}

bool IniStore::sync(QSettings &settings, const char *operation)
{
    settings.sync();
    if (settings.status() == QSettings::NoError)
        return true;
    qCWarning(lcStore).noquote() << operation << ": cannot write" << m_path
                                 << (settings.status() == QSettings::FormatError ? "(damaged file)"
                                                                                 : "(no access)");
    return false;
}
