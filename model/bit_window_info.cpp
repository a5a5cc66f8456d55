/*
 * Setters of BitWindowInfo. Each one stores the new value and emits its property's change signal
 * only when the value differs, so an unchanged write triggers no binding updates or handlers.
 */
#include "model/bit_window_info.h"

BitWindowInfo::BitWindowInfo(QObject *parent)
    : QObject(parent)
{ }

void BitWindowInfo::setQBrowserType(const QString &value)
{
    if (m_browserType == value)
        return;
    m_browserType = value;
    emit browserTypeChanged();
}

// Emits groudNameChanged, the NOTIFY signal the header declares for qGroupName.
void BitWindowInfo::setQGroupName(const QString &value)
{
    if (m_groupName == value)
        return;
    m_groupName = value;
    emit groudNameChanged();
}

// groupId has no q prefix, matching its property name groupId in the header.
void BitWindowInfo::setGroupId(const QString &value)
{
    if (m_groupId == value)
        return;
    m_groupId = value;
    emit groupIdChanged();
}

void BitWindowInfo::setQName(const QString &value)
{
    if (m_name == value)
        return;
    m_name = value;
    emit nameChanged();
}

void BitWindowInfo::setQRemark(const QString &value)
{
    if (m_remark == value)
        return;
    m_remark = value;
    emit remarkChanged();
}

void BitWindowInfo::setQId(const QString &value)
{
    if (m_id == value)
        return;
    m_id = value;
    emit idChanged();
}

void BitWindowInfo::setQCountry(const QString &value)
{
    if (m_country == value)
        return;
    m_country = value;
    emit countryChanged();
}

void BitWindowInfo::setQLocalIp(const QString &value)
{
    if (m_localIp == value)
        return;
    m_localIp = value;
    emit localIpChanged();
}

void BitWindowInfo::setQOperate(const QString &value)
{
    if (m_operate == value)
        return;
    m_operate = value;
    emit operateChanged();
}

// The int setters compare the same way. The fields start at 0, so setting 0 on a new object emits
// nothing.
void BitWindowInfo::setQSeq(int value)
{
    if (m_seq == value)
        return;
    m_seq = value;
    emit seqChanged();
}

void BitWindowInfo::setQStatus(int value)
{
    if (m_status == value)
        return;
    m_status = value;
    emit statusChanged();
}

void BitWindowInfo::setQPort(int value)
{
    if (m_port == value)
        return;
    m_port = value;
    emit portChanged();
}
