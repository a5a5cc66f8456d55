/*
 * Setters of CountryInfo, each storing the value and emitting its change signal only when the
 * value actually differs.
 */
#include "model/country_info.h"

CountryInfo::CountryInfo(QObject *parent)
    : QObject(parent)
{ }

void CountryInfo::setQCode(const QString &value)
{
    if (m_code == value)
        return;
    m_code = value;
    emit codeChanged();
}

void CountryInfo::setQName(const QString &value)
{
    if (m_name == value)
        return;
    m_name = value;
    emit nameChanged();
}

void CountryInfo::setQPath(const QString &value)
{
    if (m_path == value)
        return;
    m_path = value;
    emit pathChanged();
}
