// Program proxy control: launching the diversion agent, the program port, checks of the agent, ending and
// starting the user's programs, and the repair tool.
#include "controller/controller.h"
#include "controller/controller_log.h"

#include "model/agent_launch.h"
#include "model/program_info.h"
#include "model/program_lists.h"
#include "net/transit_launch.h"
#include "platform/platform.h"
#include "store/deployment.h"

#include <QDebug>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTime>

#include <algorithm>
#include <random>

namespace {

// The platform's file name for the agent executable, used both to find its processes and to build
// its paths.
QString agentName()
{
    return platform::executableName(QStringLiteral("KavoliDivert"));
}

// Counts any process of that name, not only one this controller started.
bool agentRunning()
{
    return !platform::processIdsByName(agentName()).isEmpty();
}

} // namespace

// The copy under the data folder's tmp directory is what start_progrom_Proxy launches;
// check_IsHaveDriverApp looks in the install folder instead.
QString Controller::agentProgramPath() const
{
    return m_dataFolder + QStringLiteral("/tmp/") + agentName();
}

// Builds the launch values, turns them and the deployment's agent token into arguments, and starts
// the agent elevated. m_programPort is passed as it stands, so generate_Program_port has to run
// first for the agent to get a new port. The outcome of startElevated is only logged, and true is
// returned either way.
bool Controller::start_progrom_Proxy()
{
    qCInfo(lcController) << "start_progrom_Proxy-->";
    AgentLaunchValues values;
    values.localIp = m_localIp;
    values.programPort = m_programPort;
    values.driverServerPort = driverServerPort();
    // value(0) gives 0 when no agent process exists.
    values.runningAgentPid = platform::processIdsByName(agentName()).value(0);
    values.ownPrograms
        = agentName() + QLatin1Char(',') + platform::executableName(QStringLiteral("KavoliProxy"));
    values.isProgramBW = m_isProgramBW;
    values.isProgramBlackWhite = m_isProgramBlackWhite;
    values.isDomainBW = m_isDomainBW;
    values.isDomainBlackWhite = m_isDomainBlackWhite;
    qCInfo(lcController) << "start_exe_name:" << m_startExeName << m_programPort;
    qCInfo(lcController) << "need kill pid:" << values.runningAgentPid;
    qCInfo(lcController) << "canshu13:" << values.isProgramBW << "canshu14:" << values.isProgramBlackWhite
                         << "canshu16:" << values.isDomainBW << "canshu17:" << values.isDomainBlackWhite;
    const QStringList arguments = agent_launch::arguments(values, Deployment::instance().agentToken());
    const bool started = platform::startElevated(agentProgramPath(), arguments);
    qCInfo(lcController) << "now hNewExe" << started;
    return true;
}

void Controller::generate_Program_port()
{
    // The seed is the number of seconds since midnight: at 01:00:05 it is 3605, so two calls in
    // the same second draw the same number.
    std::minstd_rand generator(static_cast<unsigned>(QTime(0, 0).secsTo(QTime::currentTime())));
    // These ports are passed as taken, so chooseProgramPort can keep the program port off them.
    const QList<int> taken = { m_localPort, driverServerPort().toInt(), agentListenPort().toInt() };
    m_programPort = program_lists::chooseProgramPort(
        getStartPort(), getPortNum(), static_cast<quint32>(generator()), taken);
    qCInfo(lcController) << "generate_Program_port--> now program port:" << m_programPort;
}

// Returns 2 when no agent process runs. Returns 1 when one runs and at least one transit library
// path exists. Returns 3 when one runs but none exists, which includes an empty path list, since
// any_of over an empty range is false.
int Controller::check_ProgramDriver()
{
    if (!agentRunning())
        return 2;
    const QStringList libraries = transit_launch::libraryPaths(installFolder());
    const bool haveLibrary = std::any_of(
        libraries.begin(), libraries.end(), [](const QString &path) { return QFileInfo::exists(path); });
    return haveLibrary ? 1 : 3;
}

bool Controller::check_ProgramDriverStatus()
{
    return agentRunning();
}

bool Controller::check_IsHaveDriverApp()
{
    return QFileInfo::exists(installFolder() + QLatin1Char('/') + agentName());
}

bool Controller::endStartListPrograms(const QString &startList)
{
    for (const QString &name : program_lists::pushableNames(startList))
        platform::endProcesses(name);
    return true;
}

// Launches each non-empty path detached, with no arguments. The result belongs to the last
// non-empty path only: for paths a, "", b it is b's outcome, and for an empty list it is false.
bool Controller::startPrograms(const QStringList &exePaths)
{
    bool started = false;
    for (const QString &path : exePaths) {
        if (!path.isEmpty())
            started = QProcess::startDetached(path, {});
    }
    qCInfo(lcController) << "<--auto_start_program_app-->";
    if (started)
        qCInfo(lcController) << "auto_start_program_app successed!";
    else
        qCInfo(lcController) << "return value:" << started;
    return started;
}

// Does the same work as job 5, but on the calling thread.
bool Controller::dealkillProgramExe()
{
    return endStartListPrograms(m_startExeName);
}

// Does the same work as job 6, but on the calling thread.
bool Controller::auto_start_program_app()
{
    QStringList paths;
    for (QObject *object : qAsConst(m_programAppList)) {
        if (auto *entry = qobject_cast<ProgramInfo *>(object))
            paths << entry->exePath();
    }
    return startPrograms(paths);
}

bool Controller::checkIfTheIpIsUsedByProgram(QString localProxy, QString selectIp)
{
    qCInfo(lcController) << "localProxy:" << localProxy;
    qCInfo(lcController) << "selectip:" << selectIp;
    return localProxy.contains(selectIp);
}

// Starts the repair tool from the install folder, elevated, with one action word; a failure to
// start is only logged.
void Controller::runRepairTool(const QString &action)
{
    const QString tool
        = installFolder() + QLatin1Char('/') + platform::executableName(QStringLiteral("Zezoraredura"));
    if (!platform::startElevated(tool, { action }))
        qCWarning(lcController) << "repair tool not started:" << tool << action;
}

void Controller::repairDriverBtn()
{
    runRepairTool(QStringLiteral("ressys"));
}

void Controller::resetHostBtn()
{
    runRepairTool(QStringLiteral("host"));
}

void Controller::clearDNSBtn()
{
    runRepairTool(QStringLiteral("flushdns"));
}

// The resolver cache of this system (systemd-resolved where it runs); nothing to flush elsewhere.
void Controller::clearDNS()
{
    const QString resolvectl = QStandardPaths::findExecutable(QStringLiteral("resolvectl"));
    // The flush is started and not awaited; when resolvectl is absent, nothing happens.
    if (!resolvectl.isEmpty())
        QProcess::startDetached(resolvectl, { QStringLiteral("flush-caches") });
}
