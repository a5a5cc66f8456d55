/*
 * Runs the diversion agent on the Qt event loop. start binds a loopback UDP command socket, tells
 * the client its port and replaces an earlier agent. setUp then checks rights, clears old traces,
 * makes the groups, starts the DNS forwarder and the transparent listener, writes the nftables
 * rules and begins placing programs. Processes are placed both by the process watch's callback on
 * another thread and by a periodic /proc scan. The watch reads the name sets under m_listMutex
 * while commands change them. finish, reached through EXIT, a signal or destruction, runs once and
 * removes the rules and groups.
 */
#include "agent/divert_agent.h"

#include "agent/dns_forwarder.h"
#include "agent/nft_rules.h"
#include "agent/process_watch.h"
#include "agent/transparent_proxy.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kKeepAliveMs = 5000;
constexpr int kScanMs = 200; // without process events
constexpr int kScanWithEventsMs = 2000; // a safety net beside them
// Self-pipe for signals: the handler only writes one byte, and a socket notifier turns that byte
// into onSignal on the event loop, where clean-up can run.
int s_signalPipe[2] = { -1, -1 };

// Only write() is called here, which is async-signal-safe. Its result is discarded.
void onTerminate(int)
{
    const char byte = 1;
    (void)!::write(s_signalPipe[1], &byte, 1);
}

QString programFileName(const QString &pid)
{
    // /proc/<pid>/exe links to the executable. When the file was replaced or removed, the kernel
    // appends " (deleted)", whose 10 characters are chopped so the name still matches the list. An
    // unreadable link gives an empty name.
    QString target = QFile::symLinkTarget(QStringLiteral("/proc/") + pid + QStringLiteral("/exe"));
    if (target.endsWith(QLatin1String(" (deleted)")))
        target.chop(10);
    return QFileInfo(target).fileName();
}

// Rules live in the agent's network namespace: processes of other namespaces are none of its business.
QByteArray linkText(const QByteArray &path)
{
    // readlink adds no terminator, so the returned length sets the size. A failed call gives empty
    // text.
    char target[128];
    const ssize_t length = ::readlink(path.constData(), target, sizeof target);
    return length > 0 ? QByteArray(target, int(length)) : QByteArray();
}

bool inOwnNetworkNamespace(const QString &pid)
{
    // Read once, on the first call, then compared with each process's link: equal texts mean the
    // same network namespace.
    static const QByteArray own = linkText("/proc/self/ns/net");
    return linkText("/proc/" + pid.toLatin1() + "/ns/net") == own;
}

} // namespace

QString DivertAgent::stateFolder()
{
    return QStringLiteral("/run/kavoli-divert");
}

QString DivertAgent::programName()
{
    return QStringLiteral("KavoliDivert");
}

DivertAgent::DivertAgent(const AgentConfig &config, QObject *parent)
    : QObject(parent)
    , m_config(config)
    , m_groups(stateFolder())
{
    // The exempt set is fixed here, from the client's programs plus this agent's name and one more
    // file name. No command changes it.
    m_exempt = QSet<QString>(config.ownPrograms.begin(), config.ownPrograms.end());
    m_exempt << programName() << QStringLiteral("proxyTamselS5");
}

DivertAgent::~DivertAgent()
{
    // finish returns at once if it already ran, so the destructor adds nothing after EXIT or a
    // signal.
    finish();
}

bool DivertAgent::removeTraces(QString *error)
{
    QString nftError;
    bool ok = true;
    // Without nft, rule removal is skipped but the groups are still cleared. An nft failure sets
    // ok false, but the group clean-up still runs.
    if (nft_rules::available() && !nft_rules::apply(nft_rules::removalScript(), &nftError)) {
        ok = false;
        if (error)
            *error = nftError;
    }
    return CgroupGroups::removeAll(stateFolder(), error) && ok;
}

void DivertAgent::replacePrevious()
{
    const qint64 pid = m_config.previousAgentPid;
    // Only stops a process that is not this one and whose executable is named like this program,
    // so a reused pid of another program is left alone.
    if (pid <= 0 || pid == QCoreApplication::applicationPid()
        || programFileName(QString::number(pid)) != programName())
        return;
    ::kill(static_cast<pid_t>(pid), SIGTERM);
    // Waits up to 50 × 100 ms = 5 s for /proc/<pid> to vanish, then carries on whether or not it
    // did.
    for (int i = 0; i < 50 && QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)); ++i)
        QThread::msleep(100);
}

bool DivertAgent::start()
{
    // If socketpair fails, no handlers are installed and the signals keep their default actions.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, s_signalPipe) == 0) {
        m_signals = new QSocketNotifier(s_signalPipe[0], QSocketNotifier::Read, this);
        connect(m_signals, &QSocketNotifier::activated, this, &DivertAgent::onSignal);
        struct sigaction action
        {
        };
        action.sa_handler = onTerminate;
        for (int signal : { SIGTERM, SIGINT, SIGHUP })
            ::sigaction(signal, &action, nullptr);
    }
    m_socket = new QUdpSocket(this);
    // Port 0 lets the kernel pick a port, and the listenPort message tells the client which one.
    if (!m_socket->bind(QHostAddress(QHostAddress::LocalHost), 0))
        return false;
    connect(m_socket, &QUdpSocket::readyRead, this, &DivertAgent::onCommand);
    // Sent before set-up, so the client learns the command port even when set-up fails.
    send(agent_protocol::listenPortMessage(m_socket->localPort()));

    // Runs before setUp: if the old agent ended after it, the old agent's clean-up would remove
    // the new rules and groups.
    replacePrevious();
    QString error;
    const bool ok = setUp(&error);
    if (!ok)
        qWarning("KavoliDivert: %s", qPrintable(error));
    send(agent_protocol::startMessage(ok));
    // The keep-alive runs even after a failed set-up, so the client keeps hearing from the agent.
    m_keepAlive = new QTimer(this);
    connect(m_keepAlive, &QTimer::timeout, this, [this]() { send(agent_protocol::keepAliveMessage()); });
    m_keepAlive->start(kKeepAliveMs);
    // A failed set-up leaves nothing behind, yet start still returns true, and the agent keeps
    // answering commands.
    if (!ok)
        removeTraces(nullptr);
    return true;
}

bool DivertAgent::setUp(QString *error)
{
    if (::geteuid() != 0) {
        *error = QStringLiteral("the agent needs administrator rights");
        return false;
    }
    if (!nft_rules::available()) {
        *error = QStringLiteral("nft is not installed");
        return false;
    }
    // Clears anything a killed agent left, so the groups and rules start fresh.
    removeTraces(nullptr);
    if (!m_groups.create(error))
        return false;
    // The agent joins the exempt group, so its own connections, including the listener's outgoing
    // ones, are not diverted.
    m_groups.move(QCoreApplication::applicationPid(), CgroupGroups::Exempt);
    // Addresses the forwarder resolves are handed over with a seconds value and added to the rules
    // as they arrive.
    m_dns = new DnsForwarder([](const QStringList &addresses, int seconds) {
        nft_rules::apply(nft_rules::addDomainAddresses(addresses, seconds), nullptr);
    });
    if (!m_dns->start()) {
        *error = QStringLiteral("the DNS forwarder cannot listen");
        return false;
    }
    DnsForwarder *names = m_dns;
    m_proxy = std::make_unique<TransparentProxy>(m_config.programHost.toStdString(), m_config.programPort,
        [names](uint32_t address) { return names->nameFor(address); });
    if (!m_proxy->start()) {
        *error = QStringLiteral("the transparent listener cannot listen");
        return false;
    }
    // The rules need the listener's port, so they are written only after the listener starts.
    if (!applyRules(error))
        return false;
    m_watch = std::make_unique<ProcessWatch>(
        [this](qint64 pid, const QString &name) { onProgramStarted(pid, name); });
    QString watchError;
    // A watch that cannot start is not fatal: the scan then runs every 200 ms instead of every 2
    // s.
    const bool watching = m_watch->start(&watchError);
    if (!watching)
        qWarning("KavoliDivert: %s; finding programs by scanning", qPrintable(watchError));
    m_scan = new QTimer(this);
    connect(m_scan, &QTimer::timeout, this, &DivertAgent::scanProcesses);
    m_scan->start(watching ? kScanWithEventsMs : kScanMs);
    // One immediate scan catches programs that were already running before the watch began.
    scanProcesses();
    return true;
}

bool DivertAgent::applyRules(QString *error)
{
    DivertRules rules;
    rules.divertGroup = CgroupGroups::ruleName(m_groups.mount(), CgroupGroups::Divert);
    rules.exemptGroup = CgroupGroups::ruleName(m_groups.mount(), CgroupGroups::Exempt);
    rules.listenerPort = m_proxy ? m_proxy->port() : 0;
    rules.programsOn = m_config.programsOn;
    rules.programBlackList = m_config.programBlackList;
    // In white-list mode an empty domain list would match nothing, so domain diversion is switched
    // off. In black-list mode it stays on even with an empty list.
    rules.domainsOn = m_config.domainsOn && (m_config.domainBlackList || !m_domains.isEmpty());
    rules.domainBlackList = m_config.domainBlackList;
    // Port 0 is used when domains are off, when a command asked to leave DNS alone, or when no
    // forwarder exists.
    rules.dnsPort = (m_config.domainsOn && !m_leaveDns && m_dns) ? m_dns->port() : 0;
    QByteArray script = nft_rules::script(rules);
    // The script rebuilds the rules, so addresses the forwarder still holds are added back in the
    // same apply, each with its seconds value.
    if (m_dns) {
        m_dns->setDomains(m_domains);
        const QHash<QString, int> live = m_dns->liveAddresses();
        for (auto it = live.cbegin(); it != live.cend(); ++it)
            script += nft_rules::addDomainAddresses({ it.key() }, it.value());
    }
    QString nftError;
    if (!nft_rules::apply(script, &nftError)) {
        if (error)
            *error = QStringLiteral("nft: ") + nftError;
        return false;
    }
    return true;
}

// Runs on the watch's thread: moving a process is a write to the group's file, safe from any thread.
void DivertAgent::onProgramStarted(qint64 pid, const QString &name)
{
    bool exempt = false;
    bool listed = false;
    {
        // Held only for the two lookups. The group move below runs unlocked.
        QMutexLocker lock(&m_listMutex);
        exempt = m_exempt.contains(name);
        listed = m_listed.contains(name);
    }
    // Exempt wins when a name is in both sets.
    if ((!exempt && !listed) || !inOwnNetworkNamespace(QString::number(pid)))
        return;
    m_groups.move(pid, exempt ? CgroupGroups::Exempt : CgroupGroups::Divert);
}

void DivertAgent::scanProcesses()
{
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool isNumber = false;
        const qint64 pid = entry.toLongLong(&isNumber);
        if (!isNumber)
            continue;
        const QString name = programFileName(entry);
        // A process that exits between the listing and this read gives an empty name and is
        // skipped.
        if (name.isEmpty() || !(m_exempt.contains(name) || m_listed.contains(name))
            || !inOwnNetworkNamespace(entry))
            continue;
        // Exempt is tested first, so a name in both sets is never diverted. The membership check
        // skips processes that are already placed.
        if (m_exempt.contains(name) && !m_groups.contains(pid, CgroupGroups::Exempt))
            m_groups.move(pid, CgroupGroups::Exempt);
        else if (m_listed.contains(name) && !m_groups.contains(pid, CgroupGroups::Divert))
            m_groups.move(pid, CgroupGroups::Divert);
    }
}

void DivertAgent::releaseProcesses(const QString &name)
{
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        // Non-numeric entries give 0 and are skipped by the pid > 0 test.
        const qint64 pid = entry.toLongLong();
        // Only processes in the divert group are released. Exempt ones stay where they are.
        if (pid > 0 && programFileName(entry) == name && m_groups.contains(pid, CgroupGroups::Divert))
            m_groups.release(pid);
    }
}

void DivertAgent::onCommand()
{
    while (m_socket->hasPendingDatagrams()) {
        // pendingDatagramSize is -1 when nothing is ready, and qMax keeps the buffer size
        // non-negative.
        QByteArray datagram(int(qMax<qint64>(0, m_socket->pendingDatagramSize())), '\0');
        QHostAddress sender;
        m_socket->readDatagram(datagram.data(), datagram.size(), &sender);
        // Commands come from the client on this machine only.
        if (!sender.isLoopback())
            continue;
        handle(agent_protocol::parseCommand(datagram));
    }
}

void DivertAgent::handle(const AgentCommand &command)
{
    bool ok = true;
    bool rulesChanged = false;
    switch (command.kind) {
    case AgentCommand::Add:
    case AgentCommand::ListAdd: {
        // Add and ListAdd are treated alike: the name joins the list, and a scan moves its running
        // processes at once.
        QMutexLocker lock(&m_listMutex);
        m_listed.insert(command.item);
    }
        scanProcesses();
        break;
    case AgentCommand::Delete:
    case AgentCommand::ListRemove: {
        QMutexLocker lock(&m_listMutex);
        // Delete reports failure when the name was not listed, while ListRemove always reports
        // success. Running processes are released either way.
        ok = m_listed.remove(command.item) || command.kind == AgentCommand::ListRemove;
    }
        releaseProcesses(command.item);
        break;
    case AgentCommand::DomainAdd:
        // Domains are stored lower-case, matching the lower-cased names that dns_answer reads.
        m_domains.insert(command.item.toLower());
        rulesChanged = true;
        break;
    case AgentCommand::DomainRemove:
        m_domains.remove(command.item.toLower());
        rulesChanged = true;
        break;
    case AgentCommand::ProgramMode:
        m_config.programBlackList = command.flag();
        rulesChanged = true;
        break;
    case AgentCommand::DomainMode:
        m_config.domainBlackList = command.flag();
        rulesChanged = true;
        break;
    case AgentCommand::ProgramsOn:
        m_config.programsOn = command.flag();
        rulesChanged = true;
        break;
    case AgentCommand::DomainsOn:
        m_config.domainsOn = command.flag();
        rulesChanged = true;
        break;
    case AgentCommand::DnsHandling:
        m_leaveDns = command.flag();
        rulesChanged = true;
        break;
    case AgentCommand::InitialFlag:
    case AgentCommand::Unknown:
        break;
    case AgentCommand::Exit:
        // Returns before the generic reply, because finish sends exitOK itself.
        finish();
        QCoreApplication::quit();
        return;
    }
    // Without a listener the switches are only stored. A failed apply turns ok false, which the
    // flag replies report.
    if (rulesChanged && m_proxy)
        ok = applyRules(nullptr);
    const QByteArray reply = agent_protocol::reply(command, ok);
    if (!reply.isEmpty())
        send(reply);
}

void DivertAgent::send(const QByteArray &message)
{
    // Every message goes to the client's channel port on 127.0.0.1.
    m_socket->writeDatagram(message, QHostAddress(QHostAddress::LocalHost), m_config.clientPort);
}

void DivertAgent::onSignal()
{
    // Drains the byte so the notifier does not fire again for it.
    char byte = 0;
    (void)!::read(s_signalPipe[0], &byte, 1);
    finish();
    QCoreApplication::quit();
}

void DivertAgent::finish()
{
    // Guards against a second run, for example EXIT followed by the destructor.
    if (m_finished)
        return;
    m_finished = true;
    if (m_watch)
        m_watch->stop();
    if (m_scan)
        m_scan->stop();
    // Traces are removed here only when set-up reached the listener. An earlier set-up failure was
    // already cleaned up by start.
    if (m_proxy) {
        QString error;
        if (!removeTraces(&error))
            qWarning("KavoliDivert: clean-up: %s", qPrintable(error));
        m_proxy->stop();
    }
    // The client hears exitOK even after a failed set-up.
    if (m_socket)
        send(agent_protocol::exitMessage());
}
