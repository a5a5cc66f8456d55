// Program proxy: the agent channel and the reports it brings (worker job 2), commands to the agent, and the
// worker jobs that end and start the user's programs.
#include "controller/controller.h"
#include "controller/controller_log.h"

#include "model/port_info.h"
#include "model/program_info.h"
#include "model/program_lists.h"
#include "model/proxy_server_info.h"
#include "worker/thread.h"

#include <QDateTime>
#include <QDebug>
#include <QHostAddress>
#include <QJsonDocument>
#include <QUdpSocket>

// Starts worker job 2, the agent channel. Unlike the jobs in startThread, no
// finished-to-deleteLater link is made here; the controller is the thread's parent. The two port
// callbacks store the driver server port once it is bound and the agent's listening port, which
// send_listen_port reads. Each signal sends one kind of report to its handler below.
bool Controller::listen_port()
{
    auto *thread = new Thread(2, this);
    Thread::ChannelPorts ports;
    ports.bound = [this](const QString &port) { setDriverServerPort(port); };
    ports.agentListening = [this](const QString &port) { setAgentListenPort(port); };
    thread->setChannelPorts(ports);
    connect(thread, &Thread::sign_bool_listen_port_success, this, &Controller::boolfinishthread);
    connect(thread, &Thread::sign_bool_speedSuccess, this, &Controller::onProgramStart);
    connect(thread, &Thread::sign_bool_addprogramappSuccess, this, &Controller::onAddProgramAppStart);
    connect(thread, &Thread::sign_bool_deleteprogramappSuccess, this, &Controller::onDeleteProgramAppStart);
    connect(thread, &Thread::sign_bool_exitprogramappSuccess, this, &Controller::onExitProgramAppStart);
    connect(thread, &Thread::sign_bool_changeDriverModel, this, &Controller::onChangeDriverModer);
    // The white/black start report shares boolfinishthread with the listen report, and that slot
    // acts only on id 2030.
    connect(thread, &Thread::sign_bool_startWhiteAndBlack, this, &Controller::boolfinishthread);
    connect(thread, &Thread::sign_Api_Forward, this, &Controller::setApiPort);
    thread->start(QThread::InheritPriority);
    return true;
}

// Each command goes to the agent as one UTF-8 datagram on the loopback address. The port is the
// one last given through agentListening; a port string that does not parse as a number gives port
// 0.
bool Controller::send_listen_port(QString sendmsg)
{
    // A socket of its own for each command: sending never touches the channel's socket.
    QUdpSocket socket;
    const quint16 port = static_cast<quint16>(agentListenPort().toUInt());
    socket.writeDatagram(sendmsg.toUtf8(), QHostAddress(QHostAddress::LocalHost), port);
    return true;
}

// Starts one short-lived job. Job 5 ends every program named in the start list, and job 6 launches
// the stored paths of the program list. Each task captures a copy taken now, so later edits to
// m_startExeName or m_programAppList never reach a running job. Any other id starts the thread
// with no task and no result connection.
bool Controller::startThread(int threadid)
{
    auto *thread = new Thread(threadid, this);
    if (threadid == 5) {
        const QString startList = m_startExeName;
        thread->setCheckedTask([startList]() { return endStartListPrograms(startList); });
        connect(thread, &Thread::sign_bool_killProgramExe, this, &Controller::killProgramExeSuccess);
    } else if (threadid == 6) {
        QStringList paths;
        // Entries that are not ProgramInfo are skipped; empty paths are dropped later by
        // startPrograms.
        for (QObject *object : qAsConst(m_programAppList)) {
            if (auto *entry = qobject_cast<ProgramInfo *>(object))
                paths << entry->exePath();
        }
        thread->setCheckedTask([paths]() { return startPrograms(paths); });
        connect(thread, &Thread::sign_bool_startProgramExe, this, &Controller::startProgramExeSuccess);
    }
    // Ties each job's end to its own deletion, so nothing here has to keep the pointer.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start(QThread::InheritPriority);
    return true;
}

// Apart from logging, only a success with id 2030 has an effect: it tells the screens the custom
// port was set.
void Controller::boolfinishthread(bool success, int threadid)
{
    qCInfo(lcController) << "boolfinishthread-->" << threadid;
    if (success && threadid == 2030) {
        qCInfo(lcController) << "custom port set success";
        emit qml_set_customPort();
    }
}

// Drains every waiting datagram and only logs it; a datagram that is not a JSON object logs as an
// empty object. The size is clamped at 0 because pendingDatagramSize returns -1 when nothing is
// pending.
void Controller::readPendingDatagrams()
{
    while (m_spareSocket->hasPendingDatagrams()) {
        QByteArray datagram(static_cast<int>(qMax<qint64>(0, m_spareSocket->pendingDatagramSize())), '\0');
        m_spareSocket->readDatagram(datagram.data(), datagram.size());
        qCInfo(lcController) << "<--Parse the received data-->:"
                             << QJsonDocument::fromJson(datagram).object();
    }
}

void Controller::onProgramStart(bool status)
{
    qCInfo(lcController).noquote() << QDateTime::currentDateTime().toString(
                                          QStringLiteral("yyyy-MM-dd hh:mm:ss"))
            + QStringLiteral(":ProgramProxy started successfully! -->");
    emit proxyClientMessage(6, status, QStringLiteral("Program Driver start successfully!"));
}

// Runs on each add report. Below status 2, it calls addProgramExe, which sends the next start-list
// name, so the list goes out one name per report until addProgramExe sets status 2. After that, a
// report means one later program was added and becomes message 8.
void Controller::onAddProgramAppStart()
{
    if (m_programStatus == 2)
        emit proxyClientMessage(8, true, QStringLiteral("Add program app successfull!"));
    else
        addProgramExe();
}

// While a stop is in progress, each report triggers the next DELETE until delProgramExe clears
// m_isStopProgramProxy. Otherwise only the exact text "OK" counts as success for message 9.
void Controller::onDeleteProgramAppStart(QString status)
{
    if (m_isStopProgramProxy) {
        delProgramExe();
        return;
    }
    if (status == QLatin1String("OK"))
        emit proxyClientMessage(9, true, QString());
    else
        emit proxyClientMessage(9, false, QStringLiteral("Failed to delete program app!"));
}

void Controller::onExitProgramAppStart()
{
    qCInfo(lcController) << "onExitProgramAppStart-->";
    emit proxyClientMessage(3, true, QString());
}

// Only a successful job 5 is reported (message 15); a failure stays silent.
void Controller::killProgramExeSuccess(bool status)
{
    if (status)
        emit proxyClientMessage(15, true, QString());
}

void Controller::startProgramExeSuccess(bool status)
{
    if (status)
        qCInfo(lcController) << "startProgramExeSuccess-->:";
}

void Controller::onChangeDriverModer(bool status)
{
    qCInfo(lcController) << "onChangeDriverModer-->";
    emit proxyClientMessage(20, status, QString());
}
