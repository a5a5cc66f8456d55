#pragma once

#include <QString>

#include <atomic>
#include <functional>
#include <thread>

// Tells of every program started on the machine as it starts: fanotify reports each file opened for
// execution, with the id of the process doing so, and holds the exec until the callback has run. A process
// moved into a group at that moment opens its first socket there. The callback must be quick: every exec
// on the machine waits for it (a killed agent releases them all at once). Where fanotify cannot be had,
// the agent's periodic scan of /proc still finds the programs, later.
class ProcessWatch
{
public:
    using Started = std::function<void(qint64 pid, const QString &executableName)>;

    explicit ProcessWatch(Started started);
    ~ProcessWatch();
    ProcessWatch(const ProcessWatch &) = delete;
    ProcessWatch &operator=(const ProcessWatch &) = delete;

    // False (with the reason) when no watch could be set up; the callback then never runs.
    bool start(QString *error);
    void stop();

private:
    void readLoop();

    Started m_started;
    int m_fanotify = -1;
    unsigned long long m_mask = 0;
    int m_stopPipe[2] = { -1, -1 };
    std::thread m_thread;
};
