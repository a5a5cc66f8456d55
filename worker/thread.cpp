#include "worker/thread.h"
#include "worker/worker_log.h"

#include "store/data_files.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QMutex>
#include <QSet>

#include <algorithm>
#include <iterator>
#include <mutex>

// The job table: what each job number does and how it reports.
struct ThreadJobs
{
    using Work = bool (*)(Thread &);
    using Report = void (Thread::*)(bool, int, QString);

    struct Row
    {
        int job;
        Work work;
        Report report; // null: the job reports nothing
    };

    static bool writeScrambled(Thread &t) { return store::writeDataFile(t.m_path, t.m_data, true); }
    static bool writeRaw(Thread &t) { return store::writeRawFile(t.m_path, t.m_data); }
    static bool runTask(Thread &t)
    {
        if (t.m_task)
            t.m_task();
        return true;
    }

    static const Row *find(int job)
    {
        static const Row kRows[] = {
            { 3, &writeScrambled, &Thread::sign_bool_download_arealist }, // area file
            { 4, &writeScrambled, &Thread::sign_bool_download_isp }, // ISP file
            { 7, &writeScrambled, &Thread::sign_bool_download_isp }, // time-zone file
            { 8, &writeScrambled, &Thread::sign_bool_download_isp }, // postal file
            { 9, &writeRaw, &Thread::sign_bool_download_isp }, // language files, icons
            { 12, &writeRaw, &Thread::sign_bool_download_isp },
            { 13, &writeRaw, &Thread::sign_country_flag }, // flag pictures
            { 10, &runTask, nullptr }, // sorted copies of the lines of the day
            { 11, &runTask, nullptr }, // the service's lines of the day
            { 15, &runTask, nullptr }, // flag pictures of the country list
            { 16, &runTask, nullptr }, // side-bar icons
        };
        const auto it = std::find_if(
            std::begin(kRows), std::end(kRows), [job](const Row &row) { return row.job == job; });
        return it == std::end(kRows) ? nullptr : it;
    }
};

namespace {

constexpr int kStopAtQuitMs = 3000;

// Every Thread object that exists. Objects are made and deleted on the main thread; the lock keeps the
// set sound should that ever change.
QMutex s_registryMutex;
QSet<Thread *> s_registry;

void enrol(Thread *thread)
{
    static std::once_flag connected;
    std::call_once(connected, []() {
        if (QCoreApplication *app = QCoreApplication::instance())
            QObject::connect(
                app, &QCoreApplication::aboutToQuit, app, []() { Thread::stopAll(kStopAtQuitMs); });
    });
    QMutexLocker lock(&s_registryMutex);
    s_registry.insert(thread);
}

} // namespace

Thread::Thread(int job, QObject *parent)
    : QThread(parent)
    , m_job(job)
{
    enrol(this);
}

Thread::Thread(int job, const QByteArray &data, const QString &path, QObject *parent)
    : QThread(parent)
    , m_job(job)
    , m_data(data)
    , m_path(path)
{
    enrol(this);
}

Thread::~Thread()
{
    QMutexLocker lock(&s_registryMutex);
    s_registry.remove(this);
}

bool Thread::stopAll(int ms)
{
    QList<Thread *> running;
    {
        QMutexLocker lock(&s_registryMutex);
        for (Thread *thread : qAsConst(s_registry)) {
            if (thread->isRunning())
                running << thread;
        }
    }
    for (Thread *thread : qAsConst(running))
        thread->requestInterruption();
    QDeadlineTimer deadline(ms);
    bool allStopped = true;
    for (Thread *thread : qAsConst(running)) {
        if (!thread->wait(deadline)) {
            qCWarning(lcWorker) << "<Thread Operation>: job" << thread->job() << "still running at exit";
            allStopped = false;
        }
    }
    return allStopped;
}

bool Thread::hasJob(int job)
{
    return ThreadJobs::find(job) != nullptr;
}

void Thread::run()
{
    qCInfo(lcWorker) << "<Thread Operation>:Run,Thread ID:" << m_job;
    const ThreadJobs::Row *row = ThreadJobs::find(m_job);
    if (!row)
        return;
    const bool ok = row->work(*this);
    if (row->report)
        (this->*row->report)(ok, m_job, m_path); // emits it
}
