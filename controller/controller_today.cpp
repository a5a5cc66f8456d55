#include "controller/controller.h"
#include "controller/controller_log.h"

#include "model/json_value.h"
#include "model/proxy_server_info.h"
#include "model/today_file.h"
#include "model/user_info.h"
#include "store/data_files.h"
#include "store/data_paths.h"
#include "store/encryptor.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonObject>

namespace {
const QString kTodayFileName = QStringLiteral("/todayList.json");
// A file kept plain by older builds contains this member name; a scrambled one never does.
const QByteArray kPlainTodayMarker = QByteArrayLiteral("sessionId");
} // namespace

void Controller::clearTodayProxylist()
{
    clearObjectList(m_todayList);
}

void Controller::clearHistoryUsedlist()
{
    clearObjectList(m_historyList);
}

ProxyServerInfo *Controller::lineWithIp(const QList<QObject *> &lines, const QString &ip)
{
    for (QObject *object : lines) {
        auto *line = static_cast<ProxyServerInfo *>(object);
        if (line->qIp() == ip)
            return line;
    }
    return nullptr;
}

void Controller::putLineOfTheDay(ProxyServerInfo *line)
{
    ProxyServerInfo *previous = todayLine(line->qIp());
    if (previous && previous != line) {
        m_todayList.removeOne(previous);
        previous->deleteLater();
    }
    m_todayList.removeOne(line);
    m_todayList.prepend(line);
}

void Controller::removeLineOfTheDay(const QString &ip)
{
    if (ProxyServerInfo *line = todayLine(ip)) {
        qCInfo(lcController) << "proxyTodayServerInfoList->" << ip;
        m_todayList.removeOne(line);
        line->deleteLater();
    }
}

bool Controller::savePortUsedInfo()
{
    const QString account = UserInfo::instance()->getUserName();
    if (account.isEmpty()) {
        qCInfo(lcController) << "savePortUsedInfo: nobody is signed in";
        return false;
    }
    const QString path = paths().userFolder(account) + kTodayFileName;
    const QByteArray scrambled = Encryptor().encrypt(todayFile::toJson(m_todayList));
    QString error;
    if (!store::saveFileAtomically(
            path, scrambled, &error, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        qCWarning(lcController) << "<-- File todayList.json save failed -->" << error;
        emit proxyClientMessage(0, false, QStringLiteral("File todayList.json save failed:") + error);
        return false;
    }
    qCInfo(lcController) << "<--file todayList.json saved successfully-->";
    if (!getIsAutoProxy())
        emit proxyClientMessage(0, true, QStringLiteral("Todaylist refreshed successfully"));
    return true;
}

bool Controller::readPortUsedInfo()
{
    qCInfo(lcController) << "readPortUsedInfo-->";
    const QString account = UserInfo::instance()->getUserName();
    if (account.isEmpty())
        return false;
    bool readable = false;
    const QByteArray json = store::readPlainOrScrambled(
        paths().userFolder(account) + kTodayFileName, kPlainTodayMarker, &readable);
    clearObjectList(m_todayList);
    if (!readable)
        return false;
    const auto lines = todayFile::fromJson(json, QDateTime::currentSecsSinceEpoch(), m_ports.ageLimits, this);
    for (ProxyServerInfo *line : lines)
        m_todayList.append(line);
    return true;
}

void Controller::putTodaylist(QString ip, int port, QString server, QString sn, QString CountryCode,
    QString state, QString city, QString area)
{
    Q_UNUSED(port) // the service keeps the line, not where it is bound
    const UserInfo *user = UserInfo::instance();
    if (user->getIpNums().isEmpty()) {
        emit userNoIpNums();
        return;
    }
    sendEndpointRequest(QStringLiteral("/api/put_tl"),
        { user->getUserName(), QString::number(QDateTime::currentSecsSinceEpoch()), sn, server, ip,
            CountryCode, state, city, area });
}

bool Controller::checkIsFavorite(QString ip)
{
    qCInfo(lcController) << "Check Favorite IP:" << ip;
    return lineWithIp(m_favoriteList, ip) != nullptr;
}

void Controller::dealCollectRemark(const QJsonObject &obj)
{
    Q_UNUSED(obj)
    emit qml_favorite_remark();
}

void Controller::dealBatchDeleteIps(const QJsonObject &obj)
{
    Q_UNUSED(obj)
    emit qml_batch_delete_ips();
}

void Controller::dealputTodayListApi(const QJsonObject &obj)
{
    if (json::replyCode(obj) == 0)
        qCInfo(lcController) << "<--dealputTodayListApi Successfully-->";
    else
        qCInfo(lcController) << "Failed to dealputTodayListApi" << json::replyMsg(obj);
}

void Controller::dealGetTodayListApi(const QJsonObject &obj)
{
    logUnhandledReply("dealGetTodayListApi", obj);
}

void Controller::dealgetCollectList(const QJsonObject &obj)
{
    logUnhandledReply("dealgetCollectList", obj);
}

void Controller::dealgetCollectIp(const QJsonObject &obj)
{
    logUnhandledReply("dealgetCollectIp", obj);
}
