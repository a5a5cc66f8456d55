/*
 * QFile with a process-level lock through the platform layer; the current mode is kept in
 * m_lockMode so repeated requests skip the system call.
 */
#include "app/qt_locked_file.h"

#include "platform/platform.h"

#include <QDebug>

QtLockedFile::QtLockedFile(const QString &name)
    : QFile(name)
{ }

QtLockedFile::~QtLockedFile()
{
    if (isOpen())
        unlock();
}

bool QtLockedFile::open(OpenMode mode)
{
    // Truncate is refused before the file is touched.
    if (mode & QIODevice::Truncate) {
        qWarning("QtLockedFile::open(): Truncate mode not allowed.");
        return false;
    }
    return QFile::open(mode);
}

bool QtLockedFile::lock(LockMode mode, bool block)
{
    if (!isOpen()) {
        qWarning("QtLockedFile::lock(): file is not opened");
        return false;
    }
    if (mode == NoLock)
        return unlock();
    // Asking for the mode already held returns true; switching between read and write goes to the
    // platform.
    if (mode == m_lockMode)
        return true;
    const platform::FileLock kind = mode == ReadLock ? platform::FileLock::Read : platform::FileLock::Write;
    if (!platform::lockFile(handle(), kind, block))
        return false;
    m_lockMode = mode;
    return true;
}

bool QtLockedFile::unlock()
{
    // With the file closed or unlocked, the answer is whether no lock is recorded.
    if (!isOpen() || !isLocked())
        return !isLocked();
    if (!platform::lockFile(handle(), platform::FileLock::Unlock, false))
        return false;
    m_lockMode = NoLock;
    return true;
}
