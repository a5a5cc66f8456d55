#pragma once

#include <QFile>

// A file that can be locked for reading or writing against other processes. The lock belongs to the
// process and goes away when the process ends, however it ends.
class QtLockedFile : public QFile
{
public:
    enum LockMode { NoLock = 0, ReadLock, WriteLock };

    QtLockedFile() = default;
    explicit QtLockedFile(const QString &name);
    ~QtLockedFile() override;

    bool open(OpenMode mode) override;

    bool lock(LockMode mode, bool block = true);
    bool unlock();
    bool isLocked() const { return m_lockMode != NoLock; }
    LockMode lockMode() const { return m_lockMode; }

private:
    LockMode m_lockMode = NoLock;
};
