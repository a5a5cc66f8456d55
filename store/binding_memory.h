#pragma once

#include "store/data_paths.h"
#include "store/ini_store.h"

#include <QString>

// The per-user binding memory: the INI file data folder + "/" + account + "/config.ini", keyed by port
// number in two groups: "ISPUsed" (session record of the last residential line bound to the port) and
// "LongUsed" (the same for a static line). A port remembers one kind at a time.
class BindingMemory
{
public:
    static constexpr int kAllPorts = 9999;

    BindingMemory(const DataPaths &paths, const QString &accountName);

    QString path() const { return m_store.path(); }
    // Nobody is signed in: nothing is read or written.
    bool isAvailable() const { return m_available; }

    // A residential line was bound: its record under "ISPUsed", the port's "LongUsed" emptied.
    bool rememberResidential(int port, const QString &record);
    // A static line was bound: its record under "LongUsed", the port's "ISPUsed" emptied.
    bool rememberStatic(int port, const QString &record);
    // "" when nothing is remembered or the file cannot be read.
    QString residentialRecord(int port) const;
    QString staticRecord(int port) const;
    // Empties the port's two keys; kAllPorts empties every port's.
    bool forget(int port);

private:
    bool remember(int port, const char *group, const QString &record, const char *otherGroup);

    bool m_available;
    IniStore m_store;
};
