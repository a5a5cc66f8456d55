#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QThread>

#include <functional>

// A worker that runs one numbered job on its own thread and reports through its signals (queued to the
// receivers on the main thread). One object per job; it is not reused. A number without a job does nothing.
//
// Job 2 is the diversion agent channel: it binds a loopback UDP socket, reports it, then turns each
// datagram of the agent into signals until the application quits.
// Download writers (3, 4, 7, 8 scrambled; 9, 12, 13 raw) write `data` to `path`. Jobs 5, 6, 10, 11, 15 and 16
// run the blocking half of a Controller operation, handed over as a task that works on copies: a worker never
// touches Controller's lists, it leaves the results for the main thread to apply.
class Thread : public QThread
{
    Q_OBJECT

public:
    explicit Thread(int job, QObject *parent = nullptr);
    // A download writer's job: the bytes and where they go.
    Thread(int job, const QByteArray &data, const QString &path, QObject *parent = nullptr);

    int job() const { return m_job; }
    QByteArray data() const { return m_data; }
    QString path() const { return m_path; }
    void setTask(std::function<void()> task)
    {
        m_task = [task = std::move(task)]() {
            task();
            return true;
        };
    }
    // A task whose outcome the job reports (jobs 5 and 6).
    void setCheckedTask(std::function<bool()> task) { m_task = std::move(task); }
    // Where the channel job (2) hands the two port texts it learns: its own bound port, and the port each
    // "listenPort" message of the agent announces. Called on the channel thread.
    struct ChannelPorts
    {
        std::function<void(const QString &)> bound;
        std::function<void(const QString &)> agentListening;
    };
    void setChannelPorts(ChannelPorts ports) { m_channelPorts = std::move(ports); }

    ~Thread() override;

    // Whether `job` names work this class does.
    static bool hasJob(int job);
    // Asks every job still running to stop (tasks look at isInterruptionRequested() between their steps)
    // and waits for them, up to ms in all. True when none is left running. Runs when the application is
    // about to quit: a job still running while the process takes Qt down would crash it.
    static bool stopAll(int ms);

signals:
    void sign_bool_addStartProject(bool success, int threadid);
    void sign_bool_listen_port_success(bool success, int threadid);
    void sign_bool_send_port_success(bool success, int threadid);
    void sign_bool_speedSuccess(bool success);
    void sign_bool_addprogramappSuccess();
    void sign_bool_deleteprogramappSuccess(QString status);
    void sign_bool_exitprogramappSuccess();
    void sign_bool_changeDriverModel(bool success);
    void sign_bool_startWhiteAndBlack(bool success, int threadid);
    void sign_bool_download_arealist(bool success, int threadid, QString path);
    void sign_bool_download_isp(bool success, int threadid, QString path);
    void sign_bool_killProgramExe(bool success);
    void sign_bool_startProgramExe(bool success);
    void sign_Api_Forward(QJsonObject Apiobj);
    void sign_country_flag(bool success, int threadid, QString path);
    void sign_icon1_hover(bool success, int threadid, QString path);

protected:
    void run() override;

public:
    // One text the agent sent: the signals it gives, in the order its tests fire. Exposed for the fuzzer
    // and the tests; the channel job calls it for each datagram.
    void handleAgentText(const QByteArray &text);

private:
    friend struct ThreadJobs; // the job table

    bool runChannel();

    int m_job;
    QByteArray m_data;
    QString m_path;
    std::function<bool()> m_task;
    ChannelPorts m_channelPorts;
};
