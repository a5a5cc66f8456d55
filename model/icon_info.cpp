/*
 * Implements the six property setters, each storing a new value and emitting its change signal
 * only when the value differs, so a repeated write of the same value triggers no notification.
 */
#include "model/icon_info.h"

IconInfo::IconInfo(QObject *parent)
    : QObject(parent)
{ }

void IconInfo::setQId(int value)
{
    // Comparing first also ends the cycle when a binding writes the same value back.
    if (m_id == value)
        return;
    m_id = value;
    emit qIdChanged();
}

void IconInfo::setQImgHover(const QString &value)
{
    if (m_imgHover == value)
        return;
    m_imgHover = value;
    emit qImgHoverChanged();
}

void IconInfo::setQImgDefault(const QString &value)
{
    if (m_imgDefault == value)
        return;
    m_imgDefault = value;
    emit qImgDefaultChanged();
}

void IconInfo::setQUrl(const QString &value)
{
    if (m_url == value)
        return;
    m_url = value;
    emit qUrlChanged();
}

void IconInfo::setQHoverPath(const QString &value)
{
    if (m_hoverPath == value)
        return;
    m_hoverPath = value;
    emit qHoverPathChanged();
}

void IconInfo::setQDefaultPath(const QString &value)
{
    if (m_defaultPath == value)
        return;
    m_defaultPath = value;
    emit qDefaultPathChanged();
}
