#pragma once

#include <QString>

// The agent's two groups in the cgroup v2 tree: "kavoli_divert" holds the listed programs' processes,
// "kavoli_divert_exempt" the agent itself and the programs of the client's family, which are never
// diverted. A process keeps its group across fork and exec, so children follow their parent.
//
// Before a process is moved, its original group is written to the state folder, so that processes go back
// where they came from when the agent ends, or, after a crash, when the repair tool or the next agent runs.
class CgroupGroups
{
public:
    enum Group { Divert, Exempt };

    // Mount point of the cgroup v2 tree (from /proc/self/mountinfo); empty when none is mounted.
    static QString findMount();
    // Group paths as nftables' "socket cgroupv2" names them: relative to /sys/fs/cgroup.
    static QString ruleName(const QString &mount, Group group);
    static QString groupName(Group group);

    explicit CgroupGroups(const QString &stateFolder);
    bool create(QString *error);
    QString mount() const { return m_mount; }

    // Moves the process (and so its future children) into the group. False when it is gone.
    bool move(qint64 pid, Group group);
    // Back to its original group: used when a program leaves the list.
    bool release(qint64 pid);
    bool contains(qint64 pid, Group group) const;

    // Every process of both groups back to its original group (or the tree's root), the groups removed and
    // the record deleted. Works from the record alone, so it also cleans up after an agent that was killed.
    static bool removeAll(const QString &stateFolder, QString *error = nullptr);

private:
    QString groupPath(Group group) const;
    QString m_stateFolder;
    QString m_mount;
};
