/*
 * Setters store a new package name or balance and emit the matching change signal only when the
 * value differs.
 */
#include "model/static_balance.h"

void StaticBalance::setQPakName(const QString &value)
{
    if (m_pakName == value)
        return;
    m_pakName = value;
    emit pakNameChanged();
}

void StaticBalance::setQBalance(const QString &value)
{
    if (m_balance == value)
        return;
    m_balance = value;
    emit balanceChanged();
}
