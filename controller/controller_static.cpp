/*
 * Handles static lines: the offered list fetched from the service, the account's taken list (also
 * kept in an encrypted per-account LongUsedList.json), quotas, balances and countries, and binding
 * a static line to a port. Each get/put method only sends a request, and its deal method handles
 * the answer: it checks the reply code first, then updates lists and emits signals for the
 * screens. Each list has a sorted-copies cache that is invalidated whenever the list changes and
 * rebuilt after whole reloads. Release answers are paired with their requests through a FIFO
 * queue, and binding reads the last request kept by m_ports.
 */
#include "controller/controller.h"
#include "controller/controller_log.h"

#include "model/json_value.h"
#include "model/port_info.h"
#include "model/proxy_server_info.h"
#include "model/static_balance.h"
#include "model/static_lines.h"
#include "model/user_info.h"
#include "net/transit_launch.h"
#include "store/binding_memory.h"
#include "store/data_files.h"
#include "store/data_paths.h"
#include "store/deployment.h"
#include "store/encryptor.h"

#include <algorithm>

#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace {

// Appended to the account's folder, so each signed-in user has a taken-lines file of their own.
const QString kTakenFileName = QStringLiteral("/LongUsedList.json");
// A file holding this member name is read as plain JSON; anything else goes through decryption
// first.
const QByteArray kPlainMarker = QByteArrayLiteral("sessionId");
// Message sent with setPortSessionStatus after every accepted binding, whether to a table port or
// to the program port.
const QString kBound = QStringLiteral("Extract IP Success!");

// Maps the screen's sort codes to keys: 25 sorts offered lines by country, 26 by latency;
// orderStaticLines refuses any other code.
const LineOrder kStaticOrders[] = { { 25, LineKey::Country }, { 26, LineKey::Latency } };

// Picks which quota array getDetail_List reads: "US" or "us" gives "us", and any other country,
// including an empty one, gives "all".
QString packageKind(const QString &country)
{
    return country.compare(QLatin1String("us"), Qt::CaseInsensitive) == 0 ? QStringLiteral("us")
                                                                          : QStringLiteral("all");
}

} // namespace

// Seconds until the line's time runs out, never negative; a null object or one that is not a
// ProxyServerInfo gives 0.
qint64 Controller::staticSecondsLeft(QObject *object)
{
    const auto *line = qobject_cast<ProxyServerInfo *>(object);
    return line ? std::max<qint64>(0, staticLines::secondsLeft(*line, nowSeconds())) : 0;
}

// ---- offered lines ------------------------------------------------------------------------------------

void Controller::getStaticLineList(QString code, QString country)
{
    sendEndpointRequest(
        QStringLiteral("/api/v2/static_list"), { UserInfo::instance()->getUserName(), code, country });
}

void Controller::dealStaticLineList(const QJsonObject &obj)
{
    // A refused answer leaves the offered list as it was.
    if (json::replyCode(obj) != 0) {
        qCInfo(lcController) << "static line list refused:" << json::replyMsg(obj);
        return;
    }
    // A refresh adds to the lines already listed, while any other answer replaces them.
    if (!m_isProxyRefresh)
        clearObjectList(m_longStaticList);
    // The addresses already listed and the deployment's file key are handed over with the data,
    // and the new lines are parented to the controller.
    const QList<ProxyServerInfo *> lines = staticLines::offered(obj.value(QLatin1String("data")).toArray(),
        addressesOf(m_longStaticList), Deployment::instance().fileKey(), this);
    // A refresh that brings no new line reports its end through setPutLotPortEnd and leaves the
    // sorted copies alone.
    if (lines.isEmpty() && m_isProxyRefresh) {
        emit setPutLotPortEnd(QString(), 0, 0, 6, false);
        return;
    }
    for (ProxyServerInfo *line : lines)
        m_longStaticList.append(line);
    // Invalidated before rebuilding, so copies sorted for the old list are dropped and then built
    // again over the grown list.
    m_staticCopies.invalidate();
    m_staticCopies.rebuild(m_longStaticList);
    emit qml_long_staic_status(2, true, json::replyMsg(obj));
}

bool Controller::orderStaticLines(bool descending, int typeinfo)
{
    // Only codes in kStaticOrders are handled; false tells the caller that the code belongs to
    // another table.
    const LineOrder *row = findLineOrder(kStaticOrders, typeinfo);
    if (!row)
        return false;
    // The list itself is replaced by the cached copy for that key, reversed or not by
    // displayOrder.
    m_longStaticList = displayOrder(m_staticCopies.copy(row->key, m_longStaticList), descending);
    return true;
}

void Controller::clearStaticLists()
{
    // Both lists and both copy caches are cleared together, so no sorted copy is left naming lines
    // that are gone.
    clearObjectList(m_longUsedStaticList);
    clearObjectList(m_longStaticList);
    m_takenCopies.invalidate();
    m_staticCopies.invalidate();
}

// ---- taking, the taken lines and their file ----------------------------------------------------------

void Controller::putStaticLineList(QString country, QString ip, int port, QString use_type)
{
    // Records ip and port as the binding in progress before asking, so setStaticPort can later
    // take them from m_ports.lastRequest().
    setStaticBindTarget(ip, port);
    sendEndpointRequest(
        QStringLiteral("/api/put_static"), { UserInfo::instance()->getUserName(), ip, country, use_type });
}

void Controller::dealPutStatic(const QJsonObject &obj)
{
    if (json::replyCode(obj) != 0) {
        emit qml_long_staic_status(1, false, json::replyMsg(obj));
        return;
    }
    // A taken line uses quota, so the counts are fetched again.
    getStaticLineInfo();
    emit qml_long_staic_status(1, true, QString());
}

void Controller::putStaticUsed()
{
    sendEndpointRequest(QStringLiteral("/api/static_used"), { UserInfo::instance()->getUserName() });
}

void Controller::dealStaticUsed(const QJsonObject &obj)
{
    qCInfo(lcController) << "dealStaticUsed:" << json::replyCode(obj);
    if (json::replyCode(obj) != 0) {
        emit qml_long_staic_status(3, false, json::replyMsg(obj));
        return;
    }
    const QJsonArray data = obj.value(QLatin1String("data")).toArray();
    // The in-memory list and its copies are replaced first; the file is written after the screens
    // are told.
    applyTakenLines(data);
    emit qml_long_staic_status(2, true, json::replyMsg(obj));
    const QString account = UserInfo::instance()->getUserName();
    QString error;
    // The same array is stored compact, encrypted and readable only by the owner; a failed save is
    // only logged and does not undo the new list.
    const QByteArray text = QJsonDocument(data).toJson(QJsonDocument::Compact);
    if (!store::saveFileAtomically(paths().userFolder(account) + kTakenFileName, Encryptor().encrypt(text),
            &error, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        qCWarning(lcController) << "LongUsedList.json save failed" << error;
}

void Controller::applyTakenLines(const QJsonArray &data)
{
    clearObjectList(m_longUsedStaticList);
    for (ProxyServerInfo *line : staticLines::taken(data, this))
        m_longUsedStaticList.append(line);
    m_takenCopies.invalidate();
    m_takenCopies.rebuild(m_longUsedStaticList);
}

bool Controller::readLongUsedInfo()
{
    qCInfo(lcController) << "readPortUsedInfo-->";
    const QString path = paths().userFolder(UserInfo::instance()->getUserName()) + kTakenFileName;
    QFile file(path);
    // With no file there is nothing to restore, and the taken list is left as it is.
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray raw = file.readAll();
    file.close();
    bool intact = true;
    // A plain file keeps intact true; decryption reports through intact whether the text came out
    // whole.
    const QByteArray text = raw.contains(kPlainMarker) ? raw : Encryptor().decrypt(raw, &intact);
    const QJsonDocument document = QJsonDocument::fromJson(text);
    if (!intact || !document.isArray()) {
        // The next answer would overwrite it: keep what the user had for a look.
        qCWarning(lcController)
            << "readLongUsedInfo: LongUsedList.json is damaged or not this account's, set aside";
        store::keepDamagedCopy(path, raw, "readLongUsedInfo");
        QFile::remove(path);
        return false;
    }
    // Only an intact JSON array replaces the taken list.
    applyTakenLines(document.array());
    return true;
}

// ---- quotas, balances, countries --------------------------------------------------------------------

void Controller::getStaticLineInfo()
{
    sendEndpointRequest(QStringLiteral("/client/user/static_info"), {});
}

void Controller::dealStaticInfo(const QJsonObject &obj)
{
    qCInfo(lcController) << "dealStaticInfo:" << json::replyCode(obj);
    if (json::replyCode(obj) != 0) {
        emit qml_get_static_ipnums(false, 0, 0, json::replyMsg(obj));
        return;
    }
    // Kept whole because getDetail_List reads its "us" and "all" package arrays later.
    m_staticQuota = json::replyData(obj);
    const int allIp = json::integer(m_staticQuota, "all_ip");
    const int usIp = json::integer(m_staticQuota, "us_ip");
    // The counts go to UserInfo as well as to the signal.
    UserInfo::instance()->setAllIpNums(allIp);
    UserInfo::instance()->setUsIpNums(usIp);
    emit qml_get_static_ipnums(true, usIp, allIp, json::replyMsg(obj));
}

void Controller::getStaticBalance()
{
    const UserInfo *user = UserInfo::instance();
    sendEndpointRequest(QStringLiteral("/client/user/static_balance"),
        { user->getSessionId(), QString::number(user->getUid()), user->getUserName() });
}

void Controller::dealStaticBalance(const QJsonObject &obj)
{
    qCInfo(lcController) << "dealStaticBalance json:" << json::replyCode(obj);
    // A refused answer keeps the previous balance lists.
    if (json::replyCode(obj) != 0)
        return;
    clearObjectList(m_allStaticBalanceList);
    clearObjectList(m_usStaticBalanceList);
    const QJsonObject data = json::replyData(obj);
    // Each element of the named array becomes one StaticBalance parented to the controller; a
    // missing array yields an empty list.
    const auto fill = [this, &data](const char *kind, QList<QObject *> &list) {
        for (const QJsonValue &value : data.value(QLatin1String(kind)).toArray()) {
            auto *balance = new StaticBalance(this);
            balance->setQPakName(json::text(value.toObject(), "pak_name"));
            balance->setQBalance(QString::number(json::integer(value.toObject(), "balance")));
            list.append(balance);
        }
    };
    fill("all", m_allStaticBalanceList);
    fill("us", m_usStaticBalanceList);
    emit qml_static_balance();
}

QStringList Controller::getDetail_List(QString country, QString show)
{
    Q_UNUSED(show)
    QStringList rows;
    for (const QJsonValue &value : m_staticQuota.value(packageKind(country)).toArray()) {
        const QJsonObject package = value.toObject();
        // With a quota of {"us":[{"pak_name":"Basic","balance":3}]} and country "US", this yields
        // the single row "Basic Plan (have 3 IPs)"; show is never read.
        rows << QStringLiteral("%1 Plan (have %2 IPs)")
                    .arg(json::text(package, "pak_name"))
                    .arg(json::integer(package, "balance"));
    }
    return rows;
}

QString Controller::getDetailList(QString country, QString info)
{
    // Gives the same rows as getDetail_List, one per line; with no packages the result is an empty
    // string.
    return getDetail_List(country, info).join(QLatin1Char('\n'));
}

void Controller::set_Static_Used(QString id)
{
    sendEndpointRequest(QStringLiteral("/client/user/set_static"), { id });
}

void Controller::dealSetStatic(const QJsonObject &obj)
{
    // The answer is only logged, and nothing is updated.
    qCInfo(lcController) << "Set_Static" << json::replyCode(obj);
}

void Controller::getAllCountryList()
{
    sendEndpointRequest(QStringLiteral("/api/country_list"), {});
}

void Controller::dealAllCountryList(const QJsonObject &obj)
{
    qCInfo(lcController) << "dealAllCountryList:" << json::replyCode(obj);
    const QString message = json::replyMsg(obj);
    if (json::replyCode(obj) != 0) {
        // On failure, one signal with an empty country carries the message.
        emit qml_allcountry_list(false, QString(), message);
        return;
    }
    // A first "ALL" entry comes before one signal per country, in the answer's order.
    emit qml_allcountry_list(true, QStringLiteral("ALL"), message);
    for (const QJsonValue &value : obj.value(QLatin1String("data")).toArray())
        emit qml_allcountry_list(true, json::text(value.toObject(), "country"), message);
}

// ---- binding ----------------------------------------------------------------------------------------

void Controller::setStaticBindTarget(QString ip, int port)
{
    BindRequest request;
    request.ip = ip;
    request.port = port;
    // Only ip and port are known here; area, forward and sync come later from setStaticPort.
    m_ports.beginBinding(request, nowSeconds(), UserInfo::instance()->getUserName(), m_unionId);
}

void Controller::setStaticPort(QString area, QString forward, QString sync)
{
    // Starts from the request that setStaticBindTarget recorded, so that call must come first for
    // ip and port to be set.
    BindRequest request = m_ports.lastRequest();
    request.area = area;
    request.forward = forward;
    request.sync = sync;
    // The completed request is recorded again, and dealSetStaticPort reads it back through
    // lastRequest.
    m_ports.beginBinding(request, nowSeconds(), UserInfo::instance()->getUserName(), m_unionId);
    sendEndpointRequest(QStringLiteral("/api/set_static_port"),
        { UserInfo::instance()->getUserName(), area, m_unionId, QString::number(request.port), request.ip,
            forward, sync });
}

// The offered line leaves its list; a taken line stays with the taken ones and the port gets a copy, so
// that reloading them does not take the port's line away.
ProxyServerInfo *Controller::staticLineToBind(const QString &ip)
{
    if (ProxyServerInfo *offered = lineWithIp(m_longStaticList, ip)) {
        m_longStaticList.removeOne(offered);
        // Removing the line invalidates the offered copies but does not rebuild them.
        m_staticCopies.invalidate();
        qCInfo(lcController) << "delete success " << ip;
        return offered;
    }
    const ProxyServerInfo *taken = lineWithIp(m_longUsedStaticList, ip);
    // An ip in neither list gives null, and the binding then goes ahead without a line.
    return taken ? copyLine(*taken, this) : nullptr;
}

void Controller::dealSetStaticPort(const QJsonObject &obj)
{
    if (json::replyCode(obj) != 0) {
        qCInfo(lcController) << "static binding refused:" << json::replyMsg(obj);
        emit setPortSessionStatus(false, json::replyMsg(obj));
        return;
    }
    const BindRequest request = m_ports.lastRequest();
    ProxyServerInfo *line = staticLineToBind(request.ip);
    // Binding to the program's own port (only when m_programPort is set) goes to the local proxy
    // instead of the port table. For example, with m_programPort 8000 and a request for port 8000,
    // the line's bind port stays 0 and the intranet address ending in :8000 is emitted with
    // "ip(country)".
    const bool programPort = m_programPort != 0 && request.port == m_programPort;
    if (line) {
        line->setQBindPort(programPort ? 0 : request.port);
        line->setQBindTime(int(nowSeconds()));
    }
    if (programPort) {
        emit setlocalProxyAndProxyInfo(
            transit_launch::intranetIp(m_localIp) + QLatin1Char(':') + QString::number(m_programPort),
            request.ip + QLatin1Char('(') + (line ? line->qCountry() : QString()) + QLatin1Char(')'));
    } else {
        // The table returns whatever was bound to that port before, and its bind port is reset to
        // 0.
        if (QObject *previous = m_ports.table.bind(request.port, line, port_session::kLineTypeLong))
            previous->setProperty("qBindPort", 0);
        // Only table bindings are remembered in the account's folder.
        goSetLongIpUsedSave(request.port);
    }
    emit setPortSessionStatus(true, kBound);
}

void Controller::goSetLongIpUsedSave(int index)
{
    Q_UNUSED(index) // the port of the binding last requested is the one remembered
    BindingMemory(paths(), UserInfo::instance()->getUserName())
        .rememberStatic(m_ports.connectPort(), m_ports.sessionRecord());
}

void Controller::setFreeOwnIp(int index)
{
    // Forgets whatever binding is remembered for that port in the account's folder.
    BindingMemory(paths(), UserInfo::instance()->getUserName()).forget(index);
}

bool Controller::goLoginTiqu(int index)
{
    qCInfo(lcController) << "goLoginTiqu:" << index;
    const BindingMemory memory(paths(), UserInfo::instance()->getUserName());
    const qint64 now = nowSeconds();
    // A remembered residential binding comes first: it is replayed with sync "1", but only if its
    // line of the day was bound less than validSeconds ago.
    if (const auto record = SessionRecord::parse(memory.residentialRecord(index))) {
        const ProxyServerInfo *line = todayLine(record->ip);
        if (line && now - line->qBindTime() < m_ports.ageLimits.validSeconds) {
            return requestBinding({ record->ip, index, record->server, record->sn, record->openPort,
                record->area, record->forward, QStringLiteral("1"), line->qOperator(), line->qPoolTag() });
        }
    }
    // Otherwise a remembered static binding is replayed while now is still before the taken line's
    // qBindTime, which is read here as its end.
    if (const auto record = SessionRecord::parse(memory.staticRecord(index))) {
        const ProxyServerInfo *line = lineWithIp(m_longUsedStaticList, record->ip);
        if (line && now < line->qBindTime()) {
            // Same order as a user's binding: the target first, then setStaticPort, which sends
            // the request.
            setStaticBindTarget(record->ip, index);
            setStaticPort(record->area, record->forward, QStringLiteral("1"));
            return true;
        }
    }
    // With no record, no matching line, or a line past its time, nothing is bound.
    return false;
}

void Controller::checkLongIpOnline()
{
    const qint64 now = nowSeconds();
    for (QObject *object : getPortInfoList()) {
        auto *entry = static_cast<PortInfo *>(object);
        const QObject *line = entry->qLineInfo();
        // Only used ports that have a line are checked.
        if (!entry->qUsed() || !line)
            continue;
        const QString ip = line->property("qIp").toString();
        bool ended = false;
        if (entry->qLineType() == port_session::kLineTypeLong) {
            const ProxyServerInfo *taken = lineWithIp(m_longUsedStaticList, ip);
            // A long line ends once now passes its taken line's qBindTime; an ip no longer in the
            // taken list stays bound.
            ended = taken && now > taken->qBindTime();
        } else {
            const ProxyServerInfo *today = todayLine(ip);
            // Other lines end once bound more than validSeconds ago: with validSeconds 3600, bound
            // at 1000 and now 4700, 3700 > 3600, so the port is freed.
            ended = today && now - today->qBindTime() > m_ports.ageLimits.validSeconds;
        }
        if (ended) {
            const int port = entry->qPort();
            // Both the proxy port and the table entry are freed.
            freeOneProxyPort(port);
            m_ports.table.markFree(port);
        }
    }
}

// ---- releasing and renewing ------------------------------------------------------------------------

void Controller::delStaticLine(QString id)
{
    // The ip of each taken line with this id is queued for dealDelStaticUsed, which takes one per
    // answer in arrival order.
    sendEndpointRequest(QStringLiteral("/api/del_static_used"), { id, UserInfo::instance()->getUserName() });
    for (QObject *object : qAsConst(m_longUsedStaticList)) {
        const auto *line = static_cast<ProxyServerInfo *>(object);
        if (QString::number(line->qId()) == id)
            m_pendingStaticReleases.enqueue(line->qIp());
    }
}

void Controller::dealDelStaticUsed(const QJsonObject &obj)
{
    // An empty queue yields an empty ip, and then no port is freed.
    const QString ip = m_pendingStaticReleases.isEmpty() ? QString() : m_pendingStaticReleases.dequeue();
    // The answer is reported before its code is checked, so failures reach the screen too.
    emit proxyClientMessage(21, true, json::replyMsg(obj));
    if (json::replyCode(obj) != 0)
        return;
    // A line given back must not go on forwarding.
    for (QObject *object : getPortInfoList()) {
        auto *entry = static_cast<PortInfo *>(object);
        if (!ip.isEmpty() && entry->qUsed() && entry->qLineType() == port_session::kLineTypeLong
            && entry->qLineInfo() && entry->qLineInfo()->property("qIp").toString() == ip) {
            freeOneProxyPort(entry->qPort());
            m_ports.table.markFree(entry->qPort());
        }
    }
    // After a successful release, the taken list and its file are refreshed from the service.
    putStaticUsed();
}

void Controller::get_LongIp_renew(QString static_id, QString ipid)
{
    sendEndpointRequest(
        QStringLiteral("/api/static_renew"), { static_id, UserInfo::instance()->getUserName(), ipid });
}

void Controller::dealLongIP(const QJsonObject &obj)
{
    const int code = json::replyCode(obj);
    qCInfo(lcController) << "dealLongIP:" << code << json::replyMsg(obj);
    // Only codes 0, -1 and 2 reach the screen; any other code is only logged.
    if (code == 0 || code == -1 || code == 2)
        emit qml_longIpOperationState(QString::number(code), json::replyMsg(obj));
    // Only success reloads the taken lines.
    if (code == 0)
        putStaticUsed();
}
