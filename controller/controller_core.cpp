#include "controller/controller.h"
#include "controller/controller_log.h"

#include "net/local_addresses.h"
#include "platform/union_id.h"
#include "platform/platform.h"
#include "store/data_paths.h"
#include "store/deployment.h"

#include <QDebug>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>

Controller *Controller::getInstance()
{
    // Never destroyed: screens and worker reports may reach it until the process ends.
    static Controller *instance = new Controller;
    return instance;
}

Controller::Controller(QObject *parent)
    : QObject(parent)
{
    initDeploymentValues();
    m_localPort = Deployment::instance().transitApiPort();
    m_localServiceUrl = QStringLiteral("http://127.0.0.1:") + QString::number(m_localPort);
    initLocalAddresses();
    m_dataFolder = DataPaths::system().dataFolder();
    m_startupFolder
        = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation) + QStringLiteral("/Startup");

    m_spareSocket = new QUdpSocket;
    m_process = new QProcess;
    connect(m_spareSocket, &QUdpSocket::readyRead, this, &Controller::readPendingDatagrams);
    m_networkManager = new QNetworkAccessManager;

    initTimer();

    m_unionId = union_id::compute(platform::machineSerials());
    qCInfo(lcController) << "union_id:" << m_unionId;
    // The zone's full name: the browser part restores the zone from the same text.
    m_currentTimeZone = platform::currentTimeZoneId();

    connect(this, &Controller::isHaveCrashDmpSignal, this, &Controller::sendUpDmpFile);
}

// Hosts come from the deployment so that a demo or a test can point the client at local services.
void Controller::initDeploymentValues()
{
    const Deployment &deployment = Deployment::instance();
    m_clientBaseUrl = deployment.clientBaseUrl();
    m_apiBaseUrl = deployment.apiBaseUrl();
    m_testBaseUrl = deployment.testBaseUrl();
    m_requestTimeoutMs = deployment.requestTimeoutMs();
    m_extraCaFile = deployment.extraCaCertificate();
    m_resourceHost = deployment.resourceBaseUrl();

    const QString download = deployment.downloadBaseUrl();
    const QString web = deployment.webBaseUrl();
    m_links = RemoteLinks::defaults(download, web);
    m_timeZoneUrl = download + QStringLiteral("/files/json/time_zone.json");
    m_userForgotPasswd = web + QStringLiteral("/forgot_password");
}

void Controller::initLocalAddresses()
{
    const QStringList adapters = platform::localIpv4Addresses();
    m_localIp = local_addresses::localIp(adapters);
    m_apiIp = m_localIp;
    m_localIpList = local_addresses::localIpList(m_localIp, adapters);
}

QString Controller::get_api_IP()
{
    return local_addresses::apiIp(platform::localIpv4Addresses());
}

void Controller::initTimer()
{
    if (m_portExpiryTimer)
        return;
    m_portExpiryTimer = new QTimer(this);
    connect(m_portExpiryTimer, &QTimer::timeout, this, &Controller::onPortExpiryTick);
}

void Controller::startTimer()
{
    m_portExpiryTimer->start(m_portExpiryIntervalMs);
}

void Controller::stopTimer()
{
    m_portExpiryTimer->stop();
}

void Controller::stopProxy()
{
    qCInfo(lcController) << "[Off timer3]";
    m_portExpiryTimer->stop();
    setIsStart(false);
    m_lineList.clear();
    clearTodayProxylist();
    clearFavouriteList();
    clearStaticLists();
}

void Controller::clearObjectList(QList<QObject *> &list)
{
    for (QObject *element : qAsConst(list))
        element->deleteLater();
    list.clear();
}

// The static lines in use and the start programs are read here too, by their sections, once those exist.
// The program-proxy port is known before the port table is built, so that it never gets an entry.
void Controller::initLocalState()
{
    qCInfo(lcController) << "uiport:" << driverServerPort() << "send_port:" << agentListenPort();
    readConfigFromFile();
    const QString customPort = readconfigdata(QStringLiteral("program"), QStringLiteral("custom_port"));
    if (!customPort.isEmpty())
        setProgramPort(customPort.toInt());
    createPortInfoList();
    readPortUsedInfo();
    readLongUsedInfo();
}

QStringList Controller::getScaleFactorList()
{
    return { QStringLiteral("0.4"), QStringLiteral("0.6"), QStringLiteral("0.8"), QStringLiteral("1.0"),
        QStringLiteral("1.2"), QStringLiteral("1.4"), QStringLiteral("1.8"), QStringLiteral("2.0"),
        QStringLiteral("2.2"), QStringLiteral("2.4"), QStringLiteral("2.8"), QStringLiteral("3.0") };
}

void Controller::exportToFile(QString path)
{
    // Nothing reads the path back: the two lines are what support looks for.
    qCInfo(lcController) << "path:" << path;
    qCInfo(lcController) << "saveFilePath:" << path;
}

void Controller::qmlSleep(int sec)
{
    QThread::msleep(static_cast<unsigned long>(qMax(0, sec)) * 1000UL);
}

QString Controller::driverServerPort() const
{
    QMutexLocker lock(&m_agentPortsMutex);
    return m_driverServerPort;
}

void Controller::setDriverServerPort(const QString &port)
{
    QMutexLocker lock(&m_agentPortsMutex);
    m_driverServerPort = port;
}

QString Controller::agentListenPort() const
{
    QMutexLocker lock(&m_agentPortsMutex);
    return m_agentListenPort;
}

void Controller::setAgentListenPort(const QString &port)
{
    QMutexLocker lock(&m_agentPortsMutex);
    m_agentListenPort = port;
}
