#pragma once

#include "agent/agent_config.h"
#include "agent/agent_protocol.h"
#include "agent/cgroup_groups.h"

#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>

class DnsForwarder;
class ProcessWatch;
class QSocketNotifier;
class QTimer;
class QUdpSocket;
class TransparentProxy;
struct DivertRules;

// The diversion agent: speaks the client's channel protocol and diverts the listed programs' connections
// through the program port (cgroup v2 group + nftables redirect + transparent listener).
class DivertAgent : public QObject
{
    Q_OBJECT

public:
    static QString stateFolder(); // "/run/kavoli-divert"
    static QString programName(); // this program's file name

    explicit DivertAgent(const AgentConfig &config, QObject *parent = nullptr);
    ~DivertAgent() override;

    // Announces the command port, sets the diversion up and reports "runOK" or "runerror". False when the
    // agent cannot go on (it has already told the client).
    bool start();
    // Undoes every trace of the diversion; the agent then ends.
    void finish();
    // Everything a previous agent left behind (rules, groups), also after it was killed.
    static bool removeTraces(QString *error);

private:
    void onCommand();
    void handle(const AgentCommand &command);
    void send(const QByteArray &message);
    bool setUp(QString *error);
    bool applyRules(QString *error);
    void onProgramStarted(qint64 pid, const QString &name);
    void scanProcesses();
    void releaseProcesses(const QString &name);
    void onSignal();
    void replacePrevious();

    AgentConfig m_config;
    QUdpSocket *m_socket = nullptr;
    QTimer *m_keepAlive = nullptr;
    QTimer *m_scan = nullptr;
    QSocketNotifier *m_signals = nullptr;
    CgroupGroups m_groups;
    std::unique_ptr<TransparentProxy> m_proxy;
    std::unique_ptr<ProcessWatch> m_watch;
    // Kept to the end of the process: the listener's relay threads may still look names up in it.
    DnsForwarder *m_dns = nullptr;
    // Read by the process watch's thread as programs start, changed by commands on the main thread.
    mutable QMutex m_listMutex;
    QSet<QString> m_listed; // program file names the list names
    QSet<QString> m_exempt; // the client's family, never diverted
    QSet<QString> m_domains;
    bool m_leaveDns = false;
    bool m_finished = false;
};
