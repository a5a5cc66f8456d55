/*
 * Keeps, per account, the session record last bound to each port, in an IniStore file under the
 * account's folder. Both remember methods go through remember(), which in one write sets the
 * chosen group's key and empties the same key in the other group. Every method reads and writes
 * nothing when the account name was empty.
 */
#include "store/binding_memory.h"

namespace {
const char kResidentialGroup[] = "ISPUsed";
const char kStaticGroup[] = "LongUsed";
} // namespace

// An empty account name makes the object unavailable, although the store path is still built.
BindingMemory::BindingMemory(const DataPaths &paths, const QString &accountName)
    : m_available(!accountName.isEmpty())
    , m_store(paths.userFolder(accountName) + QStringLiteral("/config.ini"))
{ }

bool BindingMemory::rememberResidential(int port, const QString &record)
{
    return remember(port, kResidentialGroup, record, kStaticGroup);
}

bool BindingMemory::rememberStatic(int port, const QString &record)
{
    return remember(port, kStaticGroup, record, kResidentialGroup);
}

QString BindingMemory::residentialRecord(int port) const
{
    // Returns "" when unavailable.
    return m_available ? m_store.read(QLatin1String(kResidentialGroup), QString::number(port)) : QString();
}

QString BindingMemory::staticRecord(int port) const
{
    return m_available ? m_store.read(QLatin1String(kStaticGroup), QString::number(port)) : QString();
}

bool BindingMemory::forget(int port)
{
    if (!m_available)
        return false;
    // kAllPorts (9999) removes both groups whole. Because of &&, a failure to remove the first
    // group returns false without trying the second.
    if (port == kAllPorts) {
        return m_store.removeGroup(QLatin1String(kResidentialGroup))
            && m_store.removeGroup(QLatin1String(kStaticGroup));
    }
    const QString key = QString::number(port);
    // An empty value for each key clears both kinds for this one port in a single write.
    return m_store.write({ { QLatin1String(kResidentialGroup), key, QString() },
        { QLatin1String(kStaticGroup), key, QString() } });
}

bool BindingMemory::remember(int port, const char *group, const QString &record, const char *otherGroup)
{
    if (!m_available)
        return false;
    // One change of the file: a port never ends up remembering both kinds.
    const QString key = QString::number(port);
    return m_store.write(
        { { QLatin1String(group), key, record }, { QLatin1String(otherGroup), key, QString() } });
}
