// Fingerprint browsers: their windows, proxy settings, opening, closing and clearing through their local
// interfaces.
#include "controller/controller.h"
#include "controller/controller_log.h"

#include "model/bit_window_info.h"
#include "model/fingerprint_bridge.h"
#include "model/port_info.h"
#include "net/reply_timeout.h"
#include "store/data_paths.h"
#include "store/ini_store.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <QUrlQuery>

using fingerprint::WindowRecord;

namespace {

// This ini group holds each window's operate flag, keyed by window id. Both list handlers read it
// per window, and checkOperate scans it.
const char kFingerGroup[] = "finger";

// qobject_cast yields null for other types. Only isBitWindow tests for null; the other callers
// dereference the result, so m_bitWindowList and m_bitCountryList are kept to BitWindowInfo
// objects.
BitWindowInfo *windowOf(QObject *object)
{
    return qobject_cast<BitWindowInfo *>(object);
}

// Every record field is copied. The list handlers then override the local IP, country and operate
// flag as each case needs.
BitWindowInfo *makeWindow(const WindowRecord &record, QObject *parent)
{
    auto *window = new BitWindowInfo(parent);
    window->setQBrowserType(record.browserType);
    window->setQGroupName(record.groupName);
    window->setGroupId(record.groupId);
    window->setQName(record.name);
    window->setQRemark(record.remark);
    window->setQId(record.id);
    window->setQSeq(record.seq);
    window->setQStatus(record.status);
    window->setQPort(record.port);
    window->setQLocalIp(record.localIp);
    return window;
}

// A base address the screens may set: http or https with a host.
bool usableBase(const QString &base)
{
    const QUrl url(base, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty()
        && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

} // namespace

// The reply is named after its address, which replyReadyRead can use to route the answer. On a
// watchdog timeout the request is logged, abandoned, and passed to onFingerprintListLost, so a
// listing chain still ends.
void Controller::sendJsonPost(const QString &address, const QByteArray &body)
{
    QNetworkRequest request { QUrl(address) };
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply *reply = m_networkManager->post(request, body);
    reply->setObjectName(address);
    connect(reply, &QNetworkReply::finished, this, &Controller::replyReadyRead);
    auto *watchdog = new QReplyTimeout(reply, m_jsonPostTimeoutMs);
    connect(watchdog, &QReplyTimeout::timeout, this, [this, reply, address]() {
        onRequestTimeout(address);
        abandonReply(reply);
        onFingerprintListLost(address);
    });
}

// This works like sendJsonPost, with the query attached to the address. A timeout here is
// abandoned without the onRequestTimeout call.
void Controller::sendQueryGet(const QString &address, const QUrlQuery &query)
{
    qCInfo(lcController).noquote() << "< Interface >:" << address;
    QUrl url(address);
    url.setQuery(query);
    QNetworkReply *reply = m_networkManager->get(QNetworkRequest(url));
    reply->setObjectName(address);
    connect(reply, &QNetworkReply::finished, this, &Controller::replyReadyRead);
    auto *watchdog = new QReplyTimeout(reply, m_queryGetTimeoutMs);
    connect(watchdog, &QReplyTimeout::timeout, this, [this, reply, address]() {
        abandonReply(reply);
        onFingerprintListLost(address);
    });
}

// Without this a hung browser would leave the screens waiting for a list that never completes.
void Controller::onFingerprintListLost(const QString &address)
{
    // A lost first-browser list still moves on to the second browser's list, as dealBitBrowserList
    // does. A lost second list emits qml_bit_info so the screens show what they already have.
    // Timeouts on any other address do nothing more.
    if (address.endsWith(QLatin1String("/browser/list")))
        getAdsbrowserList();
    else if (address.endsWith(QLatin1String("/api/v1/user/list")))
        emit qml_bit_info();
}

void Controller::getBitWindowInfo()
{
    qCInfo(lcController) << "Get Bit Info";
    // The listing chain runs getBitWindowInfo, dealBitBrowserList, getAdsbrowserList,
    // dealAdsBrowserList, then qml_bit_info.
    sendJsonPost(m_firstBrowserBase + QStringLiteral("/browser/list"), fingerprint::bitListBody());
}

void Controller::getAdsbrowserList()
{
    qCInfo(lcController) << "getAdsbrowserList-->";
    sendQueryGet(m_secondBrowserBase + QStringLiteral("/api/v1/user/list"), fingerprint::adsListQuery());
}

// This decides which browser receives a call. An id absent from the current list, including before
// any listing has arrived, is routed to the second browser.
bool Controller::isBitWindow(const QString &id) const
{
    for (QObject *object : m_bitWindowList) {
        const BitWindowInfo *window = windowOf(object);
        if (window && window->qId() == id && window->qBrowserType() == fingerprint::bitType())
            return true;
    }
    return false;
}

void Controller::setBitBrowser(QString id, int port, QString hostIp, QString proxyType, int proxyMethod)
{
    // An implausible id is dropped with no signal, so the screens get no completion for it.
    if (!fingerprint::plausibleWindowId(id))
        return;
    if (isBitWindow(id)) {
        sendJsonPost(m_firstBrowserBase + QStringLiteral("/browser/update"),
            fingerprint::bitUpdateBody(id, port, hostIp, proxyType, proxyMethod));
    } else {
        sendJsonPost(m_secondBrowserBase + QStringLiteral("/api/v1/user/update"),
            fingerprint::adsUpdateBody(id, port, hostIp));
    }
}

void Controller::openBitBrowserWindow(QString id, bool loadExtensions, bool extractIp)
{
    if (!fingerprint::plausibleWindowId(id))
        return;
    if (isBitWindow(id)) {
        qCInfo(lcController).noquote() << "Bit ID:" << id;
        sendJsonPost(m_firstBrowserBase + QStringLiteral("/browser/open"),
            fingerprint::bitOpenBody(id, loadExtensions, extractIp));
    } else {
        qCInfo(lcController).noquote() << "ADS ID:" << id;
        sendQueryGet(
            m_secondBrowserBase + QStringLiteral("/api/v1/browser/start"), fingerprint::adsUserQuery(id));
    }
}

void Controller::closeBitBrowserWindow(QString id)
{
    if (!fingerprint::plausibleWindowId(id))
        return;
    if (isBitWindow(id))
        sendJsonPost(m_firstBrowserBase + QStringLiteral("/browser/close"), fingerprint::bitIdBody(id));
    else
        sendQueryGet(
            m_secondBrowserBase + QStringLiteral("/api/v1/browser/stop"), fingerprint::adsUserQuery(id));
}

// Details and cache clearing always go to the first browser, whichever browser owns the id.
void Controller::getBitWinodwDetails(QString id)
{
    if (fingerprint::plausibleWindowId(id))
        sendJsonPost(m_firstBrowserBase + QStringLiteral("/browser/detail"), fingerprint::bitIdBody(id));
}

void Controller::clearBitWindowCache(QString id)
{
    if (fingerprint::plausibleWindowId(id))
        sendJsonPost(m_firstBrowserBase + QStringLiteral("/cache/clear"), fingerprint::bitCacheClearBody(id));
}

void Controller::dealBitBrowserList(const QJsonObject &obj)
{
    qCInfo(lcController) << "Call BitWindowInfo Success!";
    if (fingerprint::bitSucceeded(obj)) {
        // The whole list is cleared, the second browser's windows included; dealAdsBrowserList
        // rebuilds those. On failure the old first-browser entries stay, but the chain continues
        // either way.
        clearObjectList(m_bitWindowList);
        for (const WindowRecord &record : fingerprint::bitWindows(obj)) {
            BitWindowInfo *window = makeWindow(record, this);
            // The record's local IP is replaced by the controller's own address.
            window->setQLocalIp(m_localIp);
            window->setQOperate(readconfigdata(QLatin1String(kFingerGroup), record.id));
            // addInfoToCountryList keeps one note per id, so at most one country is copied.
            for (QObject *noted : qAsConst(m_bitCountryList)) {
                if (windowOf(noted)->qId() == record.id)
                    window->setQCountry(windowOf(noted)->qCountry());
            }
            m_bitWindowList.append(window);
        }
    }
    getAdsbrowserList();
}

void Controller::dealAdsBrowserList(const QJsonObject &obj)
{
    qCInfo(lcController).noquote() << "urlAdsbrowserList:"
                                   << QJsonDocument(obj).toJson(QJsonDocument::Compact);
    // The second browser's windows replace those of its previous answer, so a listing never shows one twice.
    for (int i = m_bitWindowList.size() - 1; i >= 0; --i) {
        // Walking backwards lets takeAt remove entries without shifting indexes not yet visited.
        if (windowOf(m_bitWindowList.at(i))->qBrowserType() == fingerprint::adsType())
            m_bitWindowList.takeAt(i)->deleteLater();
    }
    for (const WindowRecord &record : fingerprint::adsWindows(obj)) {
        BitWindowInfo *window = makeWindow(record, this);
        // A window takes the IP and country of a used port whose number matches its own. If
        // several match, the last one wins; unmatched windows keep the record's values.
        for (QObject *object : m_ports.table.entries()) {
            const auto *port = qobject_cast<PortInfo *>(object);
            QObject *line = port && port->qUsed() ? port->qLineInfo() : nullptr;
            if (line && port->qPort() == record.port) {
                window->setQLocalIp(line->property("qIp").toString());
                window->setQCountry(line->property("qCountry").toString());
            }
        }
        window->setQOperate(readconfigdata(QLatin1String(kFingerGroup), record.id));
        m_bitWindowList.append(window);
    }
    emit qml_bit_info();
}

void Controller::dealBrowserSettingUpdated(const QJsonObject &obj)
{
    Q_UNUSED(obj)
    qCInfo(lcController) << "Set Bit";
    emit qml_update_bitsetting_finished();
}

void Controller::dealBrowserWindowOpened(const QJsonObject &obj)
{
    qCInfo(lcController).noquote() << "Open BitBrowser:" << QJsonDocument(obj).toJson(QJsonDocument::Compact);
    // The second browser answers with an envelope, the first with "success".
    const bool isAds = obj.contains(QLatin1String("code")) && !obj.contains(QLatin1String("success"));
    const fingerprint::OpenOutcome outcome = fingerprint::openOutcome(obj, isAds);
    // Code 102 tags this message as the result of opening a browser window.
    emit proxyClientMessage(102, outcome.opened, outcome.msg);
}

void Controller::dealBrowserCacheCleared(const QJsonObject &obj)
{
    Q_UNUSED(obj)
    qCInfo(lcController) << "Bit Cache Clear";
}

void Controller::dealBrowserWindowClosed(const QJsonObject &obj)
{
    Q_UNUSED(obj)
    emit qml_close_window_success();
}

// Only windows whose operate flag read from the ini is exactly "1" are returned.
QList<QObject *> Controller::getBitWindowInfoPopupList() const
{
    QList<QObject *> configured;
    for (QObject *object : m_bitWindowList) {
        if (windowOf(object)->qOperate() == QLatin1String("1"))
            configured.append(object);
    }
    return configured;
}

// Ids are unique in this list: an existing note is updated in place, otherwise a new one is added.
void Controller::addInfoToCountryList(QString id, QString country)
{
    qCInfo(lcController).noquote() << "Bit  Window  List  Size: " << m_bitCountryList.size()
                                   << "Bit ID:" << id << "  Country:" << country;
    for (QObject *object : qAsConst(m_bitCountryList)) {
        if (windowOf(object)->qId() == id) {
            windowOf(object)->setQCountry(country);
            return;
        }
    }
    auto *noted = new BitWindowInfo(this);
    noted->setQId(id);
    noted->setQCountry(country);
    m_bitCountryList.append(noted);
}

void Controller::setPortListAllocate(QString ip, QString bitName)
{
    // Every used port whose line IP equals ip gets the name, so several ports may be allocated at
    // once.
    for (QObject *object : m_ports.table.entries()) {
        auto *port = qobject_cast<PortInfo *>(object);
        QObject *line = port && port->qUsed() ? port->qLineInfo() : nullptr;
        if (line && line->property("qIp").toString() == ip)
            port->setQAllocate(bitName);
    }
}

bool Controller::checkOperate()
{
    // The ini file is opened on each call. The result is true if any window in the group has the
    // flag "1".
    return IniStore(paths().iniStore())
        .groupValues(QLatin1String(kFingerGroup))
        .contains(QStringLiteral("1"));
}

bool Controller::checkBitExist(QString id)
{
    Q_UNUSED(id)
    return true;
}

void Controller::changeBitPort(QString port)
{
    Q_UNUSED(port)
}

QString Controller::getBiteAdsType(QString id)
{
    return isBitWindow(id) ? QStringLiteral("Bite") : QStringLiteral("ADS");
}

// A rejected address is logged and leaves both bases unchanged.
void Controller::setBrowserApiUrl(QString apiUrl, QString apiType)
{
    if (!usableBase(apiUrl)) {
        qCWarning(lcController).noquote() << "setBrowserApiUrl: not an interface address:" << apiUrl;
        return;
    }
    while (apiUrl.endsWith(QLatin1Char('/')))
        apiUrl.chop(1);
    // Any type other than "ads" sets the first browser's base.
    if (apiType == QLatin1String("ads"))
        m_secondBrowserBase = apiUrl;
    else
        m_firstBrowserBase = apiUrl;
}

QString Controller::getBrowserApiUrl(QString apiType)
{
    // "num" returns the fixed text "none"; an unknown type returns the first browser's base.
    if (apiType == QLatin1String("ads"))
        return m_secondBrowserBase;
    if (apiType == QLatin1String("num"))
        return QStringLiteral("none");
    return m_firstBrowserBase;
}
