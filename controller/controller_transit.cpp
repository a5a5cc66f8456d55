/*
 * Starts and talks to the local transit agent program. The launch settings come from the user
 * singleton and the controller's getters. The agent is started in one of three ways: as a child
 * process whose output is logged, as a detached process whose standard streams are discarded, or
 * through the StartProxy entry of a loaded library. Control requests to the running agent go out
 * through sendEndpointRequest, and their replies come back to the deal handlers named in the reply
 * routes. startProxy connects the child-process signals with UniqueConnection before each start,
 * and onProcessFinished drops them all again.
 */
#include "controller/controller.h"
#include "controller/controller_log.h"

#include "model/json_value.h"
#include "model/user_info.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonObject>
#include <QLibrary>
#include <QProcess>

void Controller::setApiPort(QJsonObject obj)
{
    qCInfo(lcTransitClient) << "setApiPort-->" << obj;
    // The port has to arrive as a JSON string: QJsonValue::toString gives an empty string for a
    // number, and toInt then turns that into 0. The key "Isp" is read with this exact
    // capitalisation.
    m_ports.table.recordApiForward(obj.value(QLatin1String("bind_ip")).toString(),
        obj.value(QLatin1String("port")).toString().toInt(), obj.value(QLatin1String("city")).toString(),
        obj.value(QLatin1String("country")).toString(), obj.value(QLatin1String("Isp")).toString());
    // QML is told to clear its list before getPortForwordList runs, and qml_setApiPort is emitted
    // only after that call.
    emit qml_clearList();
    getPortForwordList();
    emit qml_setApiPort();
}

namespace {
// Upper bound in milliseconds on how long startProxy blocks in waitForStarted.
constexpr int kStartWaitMs = 30000;

QString logTime()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}
} // namespace

// Built fresh on every call, so each start path uses the current credentials and ports.
// proxyPassword comes from getPwd, which is a separate getter from getPassword.
TransitLaunch Controller::transitLaunch() const
{
    const UserInfo *user = UserInfo::instance();
    TransitLaunch launch;
    launch.userName = user->getUserName();
    launch.password = user->getPassword();
    launch.proxyPassword = user->getPwd();
    launch.sessionId = user->getSessionId();
    launch.apiPort = getLocalPort();
    launch.startPort = getStartPort();
    launch.portCount = getPortNum();
    launch.localIp = getLocalIp();
    launch.reportPort = driverServerPort();
    launch.apiBaseUrl = apiBaseUrl();
    launch.clientBaseUrl = clientBaseUrl();
    return launch;
}

bool Controller::startProxy()
{
    // The configuration is saved first, even when this call ends up stopping the agent instead of
    // starting it.
    saveConfigToFile();
    const QString program = transit_launch::programName();
    // This works as a toggle. A process that is starting or running is stopped and false is
    // returned, so a second call is needed to start it again.
    if (m_process->state() != QProcess::NotRunning) {
        qCInfo(lcTransitClient).noquote() << "<Agent started-->" << program;
        stopProxy();
        return false;
    }
    qCInfo(lcTransitClient).noquote() << "<is not start-->" << program;
    // UniqueConnection keeps each of these four connections single across repeated starts.
    // onProcessFinished removes them, so the next start makes them again.
    connect(m_process, &QProcess::started, this, &Controller::onProcessStart, Qt::UniqueConnection);
    connect(m_process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
        &Controller::onProcessFinished, Qt::UniqueConnection);
    connect(m_process, &QProcess::readyReadStandardOutput, this, &Controller::readExeStandardOutPut,
        Qt::UniqueConnection);
    connect(m_process, &QProcess::readyReadStandardError, this, &Controller::readExeErrorOutPut,
        Qt::UniqueConnection);
    m_process->start(transit_launch::programPath(installFolder()),
        transit_launch::childArguments(transitLaunch()), QIODevice::ReadWrite);
    // This blocks the calling thread for up to kStartWaitMs. On failure the timer below is never
    // started.
    if (!m_process->waitForStarted(kStartWaitMs)) {
        qCWarning(lcTransitClient).noquote()
            << program << ": <Failed to start -->" << m_process->errorString();
        return false;
    }
    qCInfo(lcTransitClient).noquote() << program << ": <Started successfully-->";
    qCInfo(lcTransitClient) << "[Enable timing detection 4]";
    startTimer();
    return true;
}

bool Controller::startServerProxy()
{
    qCInfo(lcTransitClient) << "startServerProxy-->";
    // This QProcess object only holds the settings. startDetached launches an independent process,
    // so none of its signals or output reach this controller.
    QProcess detached;
    detached.setProgram(transit_launch::programPath(installFolder()));
    detached.setArguments(transit_launch::hiddenStartArguments(transitLaunch()));
    detached.setStandardInputFile(QProcess::nullDevice());
    detached.setStandardOutputFile(QProcess::nullDevice());
    detached.setStandardErrorFile(QProcess::nullDevice());
    if (!detached.startDetached()) {
        qCWarning(lcTransitClient).noquote()
            << QStringLiteral("return value:%1").arg(int(detached.error())) << detached.errorString();
        return false;
    }
    // The server status is queried once per controller, on the first detached start, and never
    // while an update is in progress.
    if (m_transitFirstStart && !getIsUpdate()) {
        m_transitFirstStart = false;
        getServerStatus();
    }
    qCInfo(lcTransitClient) << "successed!";
    return true;
}

bool Controller::loadStartProxyDll()
{
    QLibrary library;
    // Candidate paths are tried in order, and the first one that loads is kept.
    for (const QString &path : transit_launch::libraryPaths(installFolder())) {
        library.setFileName(path);
        if (library.load())
            break;
    }
    if (!library.isLoaded()) {
        qCWarning(lcTransitClient).noquote() << "LoadLibrary error" << library.errorString();
        // On this path no StartProxy entry is resolved or called.
        return true;
    }
    // resolve yields null when the library exports no StartProxy symbol, and then nothing is
    // called.
    const auto entry = reinterpret_cast<transit_launch::StartProxyEntry>(library.resolve("StartProxy"));
    if (!entry)
        return true;
    const int64_t result = transit_launch::callStartProxy(entry, transitLaunch());
    qCInfo(lcTransitClient) << "StartProxy:" << result;
    return true;
}

void Controller::onProcessStart()
{
    qCInfo(lcTransitClient).noquote() << logTime() << ": Agent started successfully! -->";
    emit proxyClientMessage(3, true, QStringLiteral("Agent started successfully"));
}

void Controller::readExeStandardOutPut()
{
    // The bytes are decoded with the system's local 8-bit codec.
    qCInfo(lcTransitClient).noquote()
        << logTime() << "<--Driver-->" << QString::fromLocal8Bit(m_process->readAllStandardOutput());
}

void Controller::readExeErrorOutPut()
{
    qCInfo(lcTransitClient).noquote() << QString::fromLocal8Bit(m_process->readAllStandardError());
}

void Controller::onProcessFinished(int exitCode)
{
    qCInfo(lcTransitClient) << " <Program exit code>:" << exitCode;
    // This removes every connection from m_process to this controller, not only the four made in
    // startProxy.
    disconnect(m_process, nullptr, this, nullptr);
}

void Controller::getServerStatus()
{
    sendEndpointRequest(QStringLiteral("/api/get_server_status"), {});
}

void Controller::resetProxy()
{
    const UserInfo *user = UserInfo::instance();
    // The credentials are sent as positional parameters in this order: user name, password,
    // session id.
    sendEndpointRequest(
        QStringLiteral("/restart"), { user->getUserName(), user->getPassword(), user->getSessionId() });
}

void Controller::endProxy()
{
    sendEndpointRequest(QStringLiteral("/stop"), {});
}

void Controller::setS5domain(QString domain)
{
    sendEndpointRequest(QStringLiteral("/api_domain"), { domain });
}

void Controller::dealGetServerStatus(const QJsonObject &obj)
{
    // A reply code of 0 means success; any other value is logged as a failure.
    if (json::replyCode(obj) == 0)
        qCInfo(lcTransitClient) << "<--The local transit service started successfully-->";
    else
        qCInfo(lcTransitClient) << "dealGetServerStatus -- FAILED";
}

void Controller::dealS5Domain(const QJsonObject &obj)
{
    logUnhandledReply("dealS5Domain", obj);
}
