/*
 * Stores the fields of one program-proxy entry and tells the screens of each change through one
 * signal per field. kPlaceholder holds the name of the add tile.
 */
#include "model/program_info.h"

const QString ProgramInfo::kPlaceholder = QStringLiteral("Click to add program");

ProgramInfo::ProgramInfo(QObject *parent)
    : QObject(parent)
{ }

void ProgramInfo::setExeName(const QString &value)
{
    // Each setter returns early on an equal value, so a signal is sent only when a value actually
    // changes.
    if (m_exeName == value)
        return;
    m_exeName = value;
    emit exeNameChanged();
}

void ProgramInfo::setLinkName(const QString &value)
{
    if (m_linkName == value)
        return;
    m_linkName = value;
    emit linkNameChanged();
}

void ProgramInfo::setIconPath(const QString &value)
{
    if (m_iconPath == value)
        return;
    m_iconPath = value;
    emit iconPathChanged();
}

void ProgramInfo::setUsed(bool value)
{
    if (m_used == value)
        return;
    m_used = value;
    emit usedChanged();
}

void ProgramInfo::setId(int value)
{
    if (m_id == value)
        return;
    m_id = value;
    emit idChanged();
}

void ProgramInfo::setExePath(const QString &value)
{
    if (m_exePath == value)
        return;
    m_exePath = value;
    emit exePathChanged();
}
