/*
 * Saves and reads one UTF-8 text file at a fixed path, logging each save and read. A save replaces
 * the whole file through store::saveFileAtomically().
 */
#include "store/country_limit_file.h"

#include "store/data_files.h"
#include "store/store_log.h"

#include <QFile>

CountryLimitFile::CountryLimitFile(const QString &path)
    : m_path(path)
{ }

bool CountryLimitFile::save(const QString &countryinfo)
{
    QString error;
    if (!store::saveFileAtomically(m_path, countryinfo.toUtf8(), &error)) {
        qCWarning(lcStore).noquote() << "<File save failed>" << m_path << error;
        return false;
    }
    qCDebug(lcStore).noquote() << "<file saved successfully>";
    return true;
}

QString CountryLimitFile::read() const
{
    QFile file(m_path);
    // A missing or unreadable file reads as empty text.
    const QString text = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    qCDebug(lcStore).noquote() << "data:" << text;
    return text;
}
