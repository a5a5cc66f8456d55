/*
 * Setters of one message-centre entry shown to QML. Each one stores the value and emits its change
 * signal only when the value differs, so bindings re-evaluate only on real changes.
 */
#include "model/msg_center_info.h"

MsgCenterInfo::MsgCenterInfo(QObject *parent)
    : QObject(parent)
{ }

// An equal value returns early, so setting the same id twice emits nothing.
void MsgCenterInfo::setQId(int value)
{
    if (m_id == value)
        return;
    m_id = value;
    emit qIdChanged();
}

void MsgCenterInfo::setQUsed(bool value)
{
    if (m_used == value)
        return;
    m_used = value;
    emit qUsedChanged();
}

void MsgCenterInfo::setQTitleOne(const QString &value)
{
    if (m_titleOne == value)
        return;
    m_titleOne = value;
    emit qTitleOneChanged();
}

void MsgCenterInfo::setQTitleTwo(const QString &value)
{
    if (m_titleTwo == value)
        return;
    m_titleTwo = value;
    emit qTitleTwoChanged();
}

void MsgCenterInfo::setQShowTime(const QString &value)
{
    if (m_showTime == value)
        return;
    m_showTime = value;
    emit qShowTimeChanged();
}

void MsgCenterInfo::setQShowInfo(const QString &value)
{
    if (m_showInfo == value)
        return;
    m_showInfo = value;
    emit qShowInfoChanged();
}
