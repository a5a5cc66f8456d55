#include "model/port_info.h"

PortInfo::PortInfo(QObject *parent)
    : QObject(parent)
{ }

PortInfo::PortInfo(int port, QObject *parent)
    : QObject(parent)
    , m_port(port)
{ }

void PortInfo::setQUsed(bool value)
{
    if (m_used == value)
        return;
    m_used = value;
    emit usedChanged();
}

void PortInfo::setQPort(int value)
{
    if (m_port == value)
        return;
    m_port = value;
    emit portChanged();
}

// Emitted so that a screen bound to the line type does not keep showing the old one.
void PortInfo::setQLineType(const QString &value)
{
    if (m_lineType == value)
        return;
    m_lineType = value;
    emit lineTypeChanged();
}

void PortInfo::setQLineInfo(QObject *value)
{
    m_lineInfo = value;
}

void PortInfo::setQAllocate(const QString &value)
{
    if (m_allocate == value)
        return;
    m_allocate = value;
    emit allocateChanged();
}
