/*
 * Runs one numbered job per Thread object on its own thread. ThreadJobs maps each number to a work
 * function and an optional report function. run() looks the row up, calls the work, then hands its
 * result to the report, whose signal is emitted from the worker thread. Every object is in a
 * shared registry from construction to destruction, and stopAll, connected to the application's
 * aboutToQuit, interrupts the running ones and waits for them. The channel job binds its socket,
 * reports the port, then turns each datagram into signals until interrupted.
 */
#include "worker/thread.h"
#include "worker/agent_channel.h"
#include "worker/agent_message.h"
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
    using Report = void (*)(Thread &, bool);

    struct Row
    {
        int job;
        Work work;
        Report report; // null: the job reports nothing
    };

    // reportFile serves jobs 4, 7, 8, 9 and 12 through one signal; receivers tell them apart by
    // the job number and path passed along.
    static void reportArea(Thread &t, bool ok) { emit t.sign_bool_download_arealist(ok, t.m_job, t.m_path); }
    static void reportFile(Thread &t, bool ok) { emit t.sign_bool_download_isp(ok, t.m_job, t.m_path); }
    static void reportFlag(Thread &t, bool ok) { emit t.sign_country_flag(ok, t.m_job, t.m_path); }
    static void reportKill(Thread &t, bool ok) { emit t.sign_bool_killProgramExe(ok); }
    static void reportStart(Thread &t, bool ok) { emit t.sign_bool_startProgramExe(ok); }

    static bool runChannel(Thread &t) { return t.runChannel(); }
    static bool writeScrambled(Thread &t) { return store::writeDataFile(t.m_path, t.m_data, true); }
    static bool writeRaw(Thread &t) { return store::writeRawFile(t.m_path, t.m_data); }
    // A job given no task reports failure, while setTask's wrapper makes a plain task report
    // success.
    static bool runTask(Thread &t) { return t.m_task ? t.m_task() : false; }

    static const Row *find(int job)
    {
        static const Row kRows[] = {
            { 2, &runChannel, nullptr }, // diversion agent channel; reports per message
            { 3, &writeScrambled, &reportArea }, // area file
            { 4, &writeScrambled, &reportFile }, // ISP file
            { 5, &runTask, &reportKill }, // end the programs of the start list
            { 6, &runTask, &reportStart }, // start the programs of the program list
            { 7, &writeScrambled, &reportFile }, // time-zone file
            { 8, &writeScrambled, &reportFile }, // postal file
            { 9, &writeRaw, &reportFile }, // language files, icons
            { 10, &runTask, nullptr }, // sorted copies of the lines of the day
            { 11, &runTask, nullptr }, // the service's lines of the day
            { 12, &writeRaw, &reportFile }, { 13, &writeRaw, &reportFlag }, // flag pictures
            { 15, &runTask, nullptr }, // flag pictures of the country list
            { 16, &runTask, nullptr }, // side-bar icons
        };
        const auto it = std::find_if(
            std::begin(kRows), std::end(kRows), [job](const Row &row) { return row.job == job; });
        // Null for a number absent from the table, which is how hasJob answers and why run() does
        // nothing for it.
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
    // The connection is attempted only at the first enrolment, with the application object that
    // exists then, so stopAll is connected at most once.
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
        // Only the copying happens under the lock, so it is not held during the interruption
        // requests and waits below.
        for (Thread *thread : qAsConst(s_registry)) {
            if (thread->isRunning())
                running << thread;
        }
    }
    for (Thread *thread : qAsConst(running))
        thread->requestInterruption();
    // One deadline covers every wait: with 3000 ms, if the first job takes 2500 ms to stop, all
    // the rest share the remaining 500 ms.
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
    // The report gets the work's result; job 2's row has none, as the channel emits its own
    // signals.
    const bool ok = row->work(*this);
    if (row->report)
        row->report(*this, ok);
}

// Runs until the application quits (the channel has no stop of its own).
bool Thread::runChannel()
{
    AgentChannelSocket socket;
    // A bind failure is reported once, by the listen signal with false and this job's number.
    if (!socket.bind()) {
        qCWarning(lcWorker).noquote() << socket.error();
        emit sign_bool_listen_port_success(false, m_job);
        return false;
    }
    // The bound port reaches the callback before the success signal is emitted.
    if (m_channelPorts.bound)
        m_channelPorts.bound(QString::number(socket.port()));
    emit sign_bool_listen_port_success(true, m_job);
    QByteArray text;
    // receive() blocks at most 200 ms, so an interruption from stopAll is noticed within about
    // that time.
    while (!isInterruptionRequested()) {
        if (socket.receive(text))
            handleAgentText(text);
    }
    return true;
}

void Thread::handleAgentText(const QByteArray &text)
{
    // Keep-alives return before the log line, so they are never logged.
    if (text.contains("keeplive"))
        return;
    const QVector<AgentReport> reports = readAgentMessage(text);
    qCInfo(lcWorker).noquote() << "[BUF]：" << QString::fromUtf8(text);
    // Signals go out in the order readAgentMessage returned the reports, and several can come from
    // one text.
    for (const AgentReport &report : reports) {
        switch (report.kind) {
        case AgentReport::Kind::SpeedResult:
            if (report.success)
                qCInfo(lcWorker) << "runOK";
            emit sign_bool_speedSuccess(report.success);
            break;
        case AgentReport::Kind::ListenPort:
            // The callback is optional and runs on this channel thread.
            if (m_channelPorts.agentListening)
                m_channelPorts.agentListening(report.text);
            break;
        case AgentReport::Kind::ProgramAdded:
            emit sign_bool_addprogramappSuccess();
            break;
        case AgentReport::Kind::ProgramDeleted:
            emit sign_bool_deleteprogramappSuccess(report.text);
            break;
        case AgentReport::Kind::AgentExited:
            emit sign_bool_exitprogramappSuccess();
            break;
        case AgentReport::Kind::ListAcknowledged:
            emit sign_bool_startWhiteAndBlack(report.success, report.code);
            break;
        case AgentReport::Kind::ApiForward:
            emit sign_Api_Forward(report.forward);
            break;
        }
    }
}
