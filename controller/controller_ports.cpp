/*
 * This file binds ports of the local transit service to proxy lines and keeps the port table, the
 * lines of the day and the saved records in step. requestBinding checks the IP quota, lets m_ports
 * record the request and sends it. completeBinding or refuseBinding then read that request back
 * through lastRequest, so the answer is applied to whichever request was recorded last. Re-binding
 * the lines of the day runs one request at a time: sendNextRebinding sends one, and
 * onBindingReplyFinished schedules the next after a pause. Releasing, traffic, line checks and
 * timed expiry follow the same send-then-handle pattern.
 */
#include "controller/controller.h"
#include "controller/controller_log.h"

#include "model/json_value.h"
#include "model/port_info.h"
#include "model/proxy_server_info.h"
#include "model/user_info.h"
#include "net/port_probe.h"
#include "net/transit_launch.h"
#include "platform/platform.h"
#include "store/binding_memory.h"
#include "store/data_paths.h"
#include "store/deployment.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSet>
#include <QTimer>

namespace {

// requestBinding sends to this path, and onBindingReplyFinished recognises binding replies by it.
const QString kBindingPath = QStringLiteral("/api/set_port_session");
// Pause before each re-binding of a line of the day.
constexpr int kRebindPauseMs = 100;

// One fact is built per line, in list order. The action vectors planned from these facts therefore
// index back into the same list.
QVector<LineFacts> factsOf(const QList<QObject *> &lines)
{
    QVector<LineFacts> facts;
    facts.reserve(lines.size());
    for (const QObject *line : lines)
        facts.append(LineFacts::of(line));
    return facts;
}

} // namespace

ReservedPorts Controller::reservedPorts() const
{
    // These are the ports the table must keep free. The two text ports go through toInt, so a
    // non-numeric value becomes 0.
    return { m_localPort, m_programPort, driverServerPort().toInt(), agentListenPort().toInt() };
}

// ---- binding --------------------------------------------------------------------------------------

void Controller::setPortSession(QString ip, int port, QString server, QString sn, int openPort, QString area,
    QString forward, QString sync, QString strOperator, QString strPooltag)
{
    requestBinding({ ip, port, server, sn, openPort, area, forward, sync, strOperator, strPooltag });
}

bool Controller::requestBinding(const BindRequest &request)
{
    qCInfo(lcController) << "<--setPortSession-->" << request.lineOperator << request.poolTag << request.sync;
    const UserInfo *user = UserInfo::instance();
    // Without an IP quota, no request is sent. The false return tells sendNextRebinding to drop
    // the rest of its queue.
    if (user->getIpNums().isEmpty()) {
        emit userNoIpNums();
        return false;
    }
    // beginBinding stores the request for the answer handlers. It returns the values that
    // sendEndpointRequest pairs with the binding endpoint's fields by position.
    const QStringList values = m_ports.beginBinding(request, nowSeconds(), user->getUserName(), m_unionId);
    return sendEndpointRequest(kBindingPath, values);
}

void Controller::dealSetPortSession(const QJsonObject &obj)
{
    qCInfo(lcController) << "dealSetPortSesssion :" << json::replyCode(obj) << json::replyMsg(obj);
    if (json::replyCode(obj) == 0)
        completeBinding();
    else
        refuseBinding(json::replyMsg(obj));
}

ProxyServerInfo *Controller::takeBoundLine(BindingMode mode)
{
    const QString ip = m_ports.connectIp();
    switch (mode) {
    case BindingMode::TodayOrFavourite:
        // In favourite mode, the favourite with the bound address is copied. The copy is parented
        // to the controller, and the favourites list keeps its original.
        if (m_ports.modes.favourite) {
            const ProxyServerInfo *favourite = lineWithIp(m_favoriteList, ip);
            // A favourite bound to a port becomes a line of the day of its own; the favourites keep theirs.
            return favourite ? copyLine(*favourite, this) : nullptr;
        }
        // Outside favourite mode, the existing line of the day with that address is used.
        return todayLine(ip);
    case BindingMode::AutoProxy:
        return m_lineList.takeAutoProxyByIp(ip);
    case BindingMode::LineList:
        return m_lineList.takeByIp(ip);
    }
    return nullptr;
}

void Controller::bindPortEntry(int port, ProxyServerInfo *line)
{
    // bind returns the line object previously held by the port, if any. That object's qBindPort is
    // set to 0 so it no longer shows the port.
    if (QObject *previous = m_ports.table.bind(port, line, port_session::kLineTypeNormal))
        previous->setProperty("qBindPort", 0);
}

void Controller::completeBinding()
{
    const BindRequest request = m_ports.lastRequest();
    const BindingMode mode = m_ports.modes.mode();
    // Entries already holding this address are freed first, so a rebound line of the day does not
    // keep its old port as well as the new one.
    if (mode == BindingMode::TodayOrFavourite)
        m_ports.table.freeEntriesWithAddress(request.ip);
    ProxyServerInfo *line = takeBoundLine(mode);
    if (line) {
        line->setQBindPort(request.port);
        // A line of the day bound again to its own port keeps the session, so its age runs on.
        if (mode != BindingMode::TodayOrFavourite || request.openPort == 0)
            line->setQBindTime(int(nowSeconds()));
        line->setQExpired(1);
        if (mode == BindingMode::AutoProxy)
            m_historyList.prepend(line);
        else
            putLineOfTheDay(line);
    } else {
        qCWarning(lcController) << "dealSetPortSesssion: no line with the address" << request.ip;
    }
    bindPortEntry(request.port, line);
    if (mode == BindingMode::AutoProxy)
        emit setAutoProxysession(true, QStringLiteral("Autoproxy start Success"));
    else if (mode == BindingMode::LineList && checkIsFavorite(request.ip))
        qCInfo(lcController) << "a favourite was bound:" << request.ip;

    const LineFacts facts = LineFacts::of(line);
    putTodaylist(request.ip, request.port, request.server, request.sn, facts.countryCode, facts.state,
        facts.city, request.area);
    // When the bound port is the program port, the interface gets the local address as intranet
    // IP:port and the line as "ip(country)".
    if (m_programPort != 0 && request.port == m_programPort) {
        emit setlocalProxyAndProxyInfo(
            transit_launch::intranetIp(m_localIp) + QLatin1Char(':') + QString::number(m_programPort),
            request.ip + QLatin1Char('(') + facts.country + QLatin1Char(')'));
    }
    // The bound count is noted first, then the per-user residential record is written, the usage
    // is saved, success is emitted and the new port is probed.
    m_ports.noteBound();
    BindingMemory(paths(), UserInfo::instance()->getUserName())
        .rememberResidential(request.port, m_ports.sessionRecord());
    savePortUsedInfo();
    emit setPortSessionStatus(true, QStringLiteral("Extract IP Success!"));
    checkPortLine(request.port);
    if (m_ports.modes.allPort)
        emit setPutLotPortEnd(request.ip, request.port, m_ports.allPort.counter(), 0, true);
}

// The refused line leaves the lists, so the next step of a batch takes another one.
void Controller::refuseBinding(const QString &message)
{
    const BindRequest request = m_ports.lastRequest();
    // The refused address is released from the line list in every mode. In auto-proxy mode it is
    // also released from the auto-proxy lines below.
    m_lineList.releaseByIp(request.ip);
    if (m_ports.modes.allPort) {
        // In an all-port batch, the refusal is counted, and the interface gets the updated counter
        // with a false result.
        m_ports.noteRefused();
        emit setPutLotPortEnd(request.ip, request.port, m_ports.allPort.counter(), 0, false);
    }
    if (m_ports.modes.autoProxy)
        m_lineList.releaseAutoProxyByIp(request.ip);
    sendOperateLog(QStringLiteral("extract_ip_failed"), message);
    emit setPortSessionStatus(false, message);
}

void Controller::noteBatchBindingTimeout()
{
    m_ports.noteTimeout();
}

// ---- batch modes ----------------------------------------------------------------------------------

void Controller::setPortNSession()
{
    qCInfo(lcController) << "setPortNSession:" << getPortNum() << m_ports.allPort.counter()
                         << m_ports.allPort.remaining();
    ProxyServerInfo *first = m_lineList.first();
    const LineFacts facts = LineFacts::of(first);
    // The facts of the first line are passed, or null when the list is empty. When no step comes
    // back, the end signal goes out with an empty address and port 0, and no request is sent.
    const std::optional<BindRequest> step = m_ports.nextAllPortStep(first ? &facts : nullptr);
    if (!step) {
        emit setPutLotPortEnd(QString(), 0, 0, 2, false);
        return;
    }
    requestBinding(*step);
}

void Controller::setAutoProxyPortSession()
{
    ProxyServerInfo *first = m_lineList.firstAutoProxy();
    if (!first) {
        qCInfo(lcController) << "setAutoProxyPortSession---> no line to bind";
        emit setPutLotPortEnd(QString(), 0, 0, 4, false);
        return;
    }
    qCInfo(lcController) << "setAutoProxyPortSession--->";
    // The auto-proxy request is built from the first auto-proxy line and the program port.
    requestBinding(m_ports.autoProxyBinding(LineFacts::of(first), m_programPort));
}

void Controller::setAllTodayPortSession()
{
    // There is one action per line of the day, in the same order. The queue is rebuilt, so
    // re-bindings still pending from an earlier run are dropped.
    const QVector<TodayLineAction> actions = m_ports.planTodayRebinding(factsOf(m_todayList), nowSeconds());
    m_rebindQueue.clear();
    for (int i = 0; i < actions.size(); ++i) {
        // A line whose action matches none of these branches is left unchanged.
        auto *line = static_cast<ProxyServerInfo *>(m_todayList.at(i));
        if (actions.at(i) == TodayLineAction::Rebind)
            m_rebindQueue.enqueue(BindRequest::rebinding(LineFacts::of(line)));
        else if (actions.at(i) == TodayLineAction::MarkValid)
            line->setQExpired(1);
        else if (actions.at(i) == TodayLineAction::MarkExpired)
            line->setQExpired(0);
    }
    // UniqueConnection keeps repeated calls from connecting twice, which would schedule two sends
    // for each finished reply.
    connect(m_networkManager, &QNetworkAccessManager::finished, this, &Controller::onBindingReplyFinished,
        Qt::UniqueConnection);
    QTimer::singleShot(kRebindPauseMs, this, &Controller::sendNextRebinding);
}

void Controller::sendNextRebinding()
{
    // At most one re-binding is out at a time. A call while one is in flight, or with an empty
    // queue, does nothing.
    if (m_rebindInFlight || m_rebindQueue.isEmpty())
        return;
    const BindRequest request = m_rebindQueue.dequeue();
    qCInfo(lcController) << "BindPort:" << request.ip << request.port;
    // Today mode is set before each request, so completeBinding treats the answer as a line of the
    // day being rebound.
    m_ports.modes.today = true;
    m_rebindInFlight = requestBinding(request);
    // Without an IP quota none of them could go out.
    if (!m_rebindInFlight)
        m_rebindQueue.clear();
}

// Every binding request ends here once: answered, failed, or abandoned by its watchdog.
void Controller::onBindingReplyFinished(QNetworkReply *reply)
{
    // The manager's finished signal fires for every request. Only binding replies advance the
    // queue, and only while a re-binding is out.
    if (!m_rebindInFlight || !reply->objectName().contains(kBindingPath))
        return;
    m_rebindInFlight = false;
    // The reply routing starts the transit service on this refusal; another refusal while it comes up
    // would start it again, and a second start clears the lines of the day.
    if (reply->error() == QNetworkReply::ConnectionRefusedError) {
        qCWarning(lcController) << "setAllTodayPortSession: the transit service is not running,"
                                << m_rebindQueue.size() << "re-bindings dropped";
        m_rebindQueue.clear();
        return;
    }
    // Any other outcome advances the queue after the same pause: a normal answer, a refusal by the
    // service, or an abort by the watchdog.
    QTimer::singleShot(kRebindPauseMs, this, &Controller::sendNextRebinding);
}

// ---- releasing --------------------------------------------------------------------------------------

void Controller::freeProxyPort()
{
    sendEndpointRequest(QStringLiteral("/api/freed_proxy_port"), {});
}

void Controller::dealFreeProxyPort(const QJsonObject &obj)
{
    if (json::replyCode(obj) != 0) {
        qCInfo(lcController) << "Failed to release port" << json::replyMsg(obj);
        emit freePortStatus(false, json::replyMsg(obj));
        return;
    }
    qCInfo(lcController) << "<--Successfully released port-->";
    // On success, every table entry is released and every line of the day loses its port, before
    // the usage is saved.
    m_ports.table.releaseAll();
    for (QObject *line : qAsConst(m_todayList))
        static_cast<ProxyServerInfo *>(line)->setQBindPort(0);
    savePortUsedInfo();
    emit freePortStatus(true, QString());
}

void Controller::freeOneProxyPort(int port)
{
    // The port is stored for the answer handler. If two releases overlap, both answers use the
    // port of the later call.
    m_ports.releasePort = port;
    sendEndpointRequest(QStringLiteral("/api/del_port_session"), { QString::number(port) });
}

void Controller::dealFreeOneProxyPort(const QJsonObject &obj)
{
    if (json::replyCode(obj) != 0) {
        qCInfo(lcController) << "<--Failed to release a port-->" << json::replyMsg(obj);
        emit freeOnePortStatus(false, json::replyMsg(obj));
        return;
    }
    const int port = m_ports.releasePort;
    qCInfo(lcController).noquote() << QStringLiteral("Release port [%1] successfully").arg(port);
    m_ports.table.release(port);
    for (QObject *object : qAsConst(m_todayList)) {
        auto *line = static_cast<ProxyServerInfo *>(object);
        // Each line of the day bound to the released port is cleared, whether there is one such
        // line or several.
        if (line->qBindPort() == port)
            line->setQBindPort(0);
    }
    savePortUsedInfo();
    emit freeOnePortStatus(true, QString());
}

// ---- traffic ----------------------------------------------------------------------------------------

void Controller::getPortTraffic()
{
    sendEndpointRequest(QStringLiteral("/api/port_traffic"), {});
}

void Controller::dealPortTraffic(const QJsonObject &obj)
{
    if (json::replyCode(obj) != 0) {
        qCInfo(lcController) << "Port traffic not available" << json::replyMsg(obj);
        return;
    }
    QVariantList rows;
    // The up and down counters are read as 64-bit integers. port and connections use toInt, which
    // gives 0 for a missing or non-numeric value.
    for (const QJsonValue &value : obj.value(QLatin1String("data")).toArray()) {
        const QJsonObject row = value.toObject();
        rows.append(QVariantMap { { QStringLiteral("port"), row.value(QLatin1String("port")).toInt() },
            { QStringLiteral("up"), json::toInt64(row.value(QLatin1String("up"))) },
            { QStringLiteral("down"), json::toInt64(row.value(QLatin1String("down"))) },
            { QStringLiteral("connections"), row.value(QLatin1String("connections")).toInt() } });
    }
    emit portTrafficUpdated(rows);
}

// ---- line check -------------------------------------------------------------------------------------

void Controller::checkSnIsExist(QString sn, QString serverIp, QString username, QString sessionId)
{
    // The serial is stored for the answer handler, which uses it for both the log line and the
    // expiry marking.
    m_checkedSn = sn;
    sendEndpointRequest(QStringLiteral("/api/sn_is_exist"), { sn, serverIp, username, sessionId });
}

void Controller::dealSnIsExist(const QJsonObject &obj)
{
    if (json::replyCode(obj) == 0) {
        qCInfo(lcController).noquote() << "ONLINE--" + m_checkedSn;
        return;
    }
    qCInfo(lcController).noquote() << "OFFLINE--" + m_checkedSn;
    // Any non-zero code marks every line of the day carrying the checked serial as expired
    // (qExpired 0). Code 0 only logs.
    for (QObject *object : qAsConst(m_todayList)) {
        auto *line = static_cast<ProxyServerInfo *>(object);
        if (line->qSn() == m_checkedSn)
            line->setQExpired(0);
    }
}

// ---- expiry -----------------------------------------------------------------------------------------

void Controller::onPortExpiryTick()
{
    const qint64 now = nowSeconds();
    expireLongPorts(now);
    expireTodayLines(now);
}

void Controller::expireLongPorts(qint64 now)
{
    // Each verdict sets its line's qExpired. A verdict that asks for release also sends a release
    // request, marks the port free locally at once without waiting for the answer, and removes the
    // line of the day with that address.
    for (const LongPortVerdict &verdict : m_ports.table.checkLongPorts(now, m_ports.ageLimits)) {
        verdict.line->setProperty("qExpired", verdict.expired);
        if (!verdict.release)
            continue;
        const QString ip = verdict.line->property("qIp").toString();
        const int port = verdict.entry->qPort();
        qCInfo(lcController) << "timeout!!!!!!!!!!!!!!!!!!" << verdict.bindTime;
        freeOneProxyPort(port);
        m_ports.table.markFree(port);
        removeLineOfTheDay(ip);
    }
}

void Controller::expireTodayLines(qint64 now)
{
    const QVector<TodayLineAction> actions = m_ports.checkTodayExpiry(factsOf(m_todayList), now);
    // A copy is iterated, so removing lines from m_todayList does not shift the indexes that match
    // the actions.
    const QList<QObject *> lines = m_todayList;
    bool removed = false;
    for (int i = 0; i < actions.size(); ++i) {
        auto *line = static_cast<ProxyServerInfo *>(lines.at(i));
        if (actions.at(i) == TodayLineAction::Remove) {
            m_todayList.removeOne(line);
            line->deleteLater();
            // The change and message signals go out once per removed line. The usage is saved only
            // once, after the loop, and only when something was removed.
            todayListChanged();
            emit proxyClientMessage(0, true, QString());
            removed = true;
        } else if (actions.at(i) == TodayLineAction::MarkExpired) {
            line->setQExpired(0);
        }
    }
    if (removed)
        savePortUsedInfo();
}

// ---- the port table -----------------------------------------------------------------------------------

void Controller::createPortInfoList()
{
    m_ports.table.rebuild(reservedPorts());
}

bool Controller::clearPortList()
{
    // The table is reset with the reserved ports. The result is always true.
    m_ports.table.reset(reservedPorts());
    return true;
}

bool Controller::check_Port_isUsed()
{
    return m_ports.table.anyInUse();
}

bool Controller::checkCustomPort(QString port)
{
    return reservedPorts().acceptsCustomPort(port.toInt());
}

QString Controller::setPortNumStr(QString value)
{
    setPortNum(value.toInt());
    qCInfo(lcController) << "portNum = " << getPortNum();
    // Ports our own transit service holds are the ones it serves, not taken by another program.
    const QList<int> held = platform::tcpPortsInUse({ transit_launch::programName() });
    return PortTable::portReport(getStartPort(), getPortNum(), QSet<int>(held.begin(), held.end()));
}

bool Controller::GetSocketPortState(int nPort)
{
    qCInfo(lcController) << "GetSocketPortState-->:" << nPort;
    return platform::tcpPortInUse(nPort);
}

void Controller::getPortForwordList()
{
    qCInfo(lcController) << "getPortForwordList-->";
    emit qml_clearList();
    // The list is cleared first, then one row per table entry is emitted, built with the intranet
    // form of the local IP.
    for (const PortForwardRow &row : m_ports.table.forwardRows(transit_launch::intranetIp(m_localIp))) {
        emit qml_get_use_ip_info(row.nowIP, row.nowPort, row.type, row.bindip, row.bindcity, row.country,
            row.isp, row.lineType, row.allocate);
    }
}

void Controller::checkPortLine(int port)
{
    // The probe is parented to the controller. Its finished handler is connected before start, so
    // an early result is not missed.
    auto *probe = new PortProbe(transit_launch::intranetIp(m_localIp), port,
        QUrl(Deployment::instance().probeUrl()), m_requestTimeoutMs, this);
    connect(probe, &PortProbe::finished, this, [this](const PortProbeResult &r) {
        qCInfo(lcController) << "port check" << r.port << (r.ok ? r.exitIp : r.error) << r.connectMs
                             << r.firstByteMs;
        emit portLineChecked(r.port, r.ok, r.connectMs, r.firstByteMs, r.exitIp, r.error);
    });
    probe->start();
}
