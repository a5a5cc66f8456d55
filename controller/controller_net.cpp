/*
 * This file sends form requests to the client, API and local services and routes each answer to a
 * handler method. sendEndpointRequest looks up the field list for a path and builds a multipart
 * body, scrambling the fields marked for it. It hands the body to sendRequest, which adds TLS
 * settings and identity headers, posts it and arms a watchdog. A finished reply reaches
 * replyReadyRead, which either dispatches the body through ReplyRoutes or reports a transport
 * failure. A watchdog that fires first runs the timeout route and abandons the reply. The blocking
 * helpers share the same TLS configuration and time-out.
 */
#include "controller/controller.h"
#include "net/net_log.h"

#include "controller/reply_routes.h"
#include "model/json_value.h"
#include "net/blocking_request.h"
#include "net/form_request.h"
#include "net/reply_timeout.h"
#include "net/request_headers.h"
#include "net/tls_policy.h"
#include "store/deployment.h"
#include "store/encryptor.h"

#include <QDateTime>
#include <QDebug>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>

namespace {
// Answers that are large or frequent: not logged on arrival.
const char *const kQuietReplies[] = { "/browser/list", "/api/get_area_v2", "/api/v2/get_line_list",
    "/api/get_tl", "/api/collect_list", "/client/log/operate", "/api/server/get_country" };
// Answers whose whole body is a scrambled text.
const char *const kScrambledReplies[] = { "/api/set_port_session", "/api/set_static_port" };
// A body logged because it is not JSON is cut to this length.
constexpr int kLoggedBodyLength = 200;

// This is a linear substring scan, so a listed path matches wherever it appears in the address,
// for example also with a query string appended.
bool containsAny(const QString &address, const char *const *paths, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        if (address.contains(QLatin1String(paths[i])))
            return true;
    }
    return false;
}

QSslConfiguration tlsConfiguration(const QString &extraCaFile)
{
    // The configuration is a function-local static, so it is built on the first call only. Later
    // calls return that same configuration even when they pass a different extraCaFile.
    static const QSslConfiguration config = serviceTlsConfiguration(extraCaFile);
    return config;
}
} // namespace

void Controller::useTestEndpoint()
{
    // The switch happens only in debug mode. Both the client and API addresses move to the test
    // base, while the local service address stays as it is.
    if (!m_isDebug)
        return;
    m_clientBaseUrl = m_testBaseUrl;
    m_apiBaseUrl = m_testBaseUrl;
}

QString Controller::baseUrl(ServiceBase base) const
{
    switch (base) {
    case ServiceBase::Client:
        return m_clientBaseUrl;
    case ServiceBase::Api:
        return m_apiBaseUrl;
    case ServiceBase::Local:
        return m_localServiceUrl;
    }
    // This is reached only for a value outside the enum. The empty base then leaves the request
    // address as the bare path.
    return {};
}

void Controller::setRequestHeaders(QNetworkRequest &request) const
{
    // The session part comes from fillSessionHeaders, and the rest comes from controller fields.
    // The timestamp is read at the call, so each request carries its own seconds value.
    RequestIdentity identity;
    fillSessionHeaders(identity);
    identity.languageName = systemLanguageName();
    identity.timeZone = m_currentTimeZone;
    identity.languageCode = m_languageCode;
    identity.unionId = m_unionId;
    identity.version = m_version;
    identity.signToken = Deployment::instance().signToken();
    identity.system = systemProductText();
    qCInfo(lcNet) << "os_version:" << identity.system;
    qCInfo(lcNet) << "Time:" << identity.languageName << identity.timeZone;
    applyRequestHeaders(request, identity, QDateTime::currentSecsSinceEpoch());
}

void Controller::addFormField(QHttpMultiPart *body, const QString &name, const QByteArray &value)
{
    appendFormField(body, name, value);
}

void Controller::addFormField(QHttpMultiPart *body, const QString &name, const QString &value)
{
    addFormField(body, name, value.toUtf8());
}

void Controller::addScrambledFormField(QHttpMultiPart *body, const QString &name, const QString &value)
{
    // The value is encrypted with the deployment file key before it enters the form. dispatchReply
    // uses the same key to decrypt scrambled answers.
    addFormField(body, name, Encryptor(Deployment::instance().fileKey()).encrypt(value.toUtf8()));
}

bool Controller::sendEndpointRequest(const QString &path, const QStringList &values)
{
    const Endpoint *endpoint = endpoints::find(path);
    const QVector<EndpointField> fields = endpoint ? endpoints::fields(*endpoint) : QVector<EndpointField>();
    // Nothing is sent, and false is returned, in three cases: the path is unknown, the endpoint's
    // fields member is false, or the value count differs from the field count. For example,
    // msgDelete passes one value, so its endpoint must list exactly one field.
    if (!endpoint || !endpoint->fields || fields.size() != values.size()) {
        qCWarning(lcNet) << "<Interface Request>: no such request" << path << "with" << values.size()
                         << "fields";
        return false;
    }
    QHttpMultiPart *body = newFormBody();
    // Values pair with fields by position. Callers must therefore pass them in the endpoint's
    // field order, and only fields marked scrambled are encrypted.
    for (int i = 0; i < fields.size(); ++i) {
        if (fields.at(i).scrambled)
            addScrambledFormField(body, fields.at(i).name, values.at(i));
        else
            addFormField(body, fields.at(i).name, values.at(i));
    }
    sendRequest(baseUrl(endpoint->base) + path, body);
    return true;
}

void Controller::sendRequest(const QString &address, QHttpMultiPart *body)
{
    qCInfo(lcNet) << "<Interface Request>:" << address;
    // During an update, the body is deleted here because no reply will take it, and the request is
    // dropped without a signal.
    if (m_isUpdate) {
        delete body;
        return;
    }
    QNetworkRequest request { QUrl(address) };
    request.setSslConfiguration(tlsConfiguration(m_extraCaFile));
    setRequestHeaders(request);
    QNetworkReply *reply = postFormBody(*m_networkManager, request, body);
    // A null reply means nothing was posted. No routing connection and no watchdog are set up in
    // that case.
    if (!reply)
        return;
    // The address is stored as the object name because replyReadyRead and onBindingReplyFinished
    // later recognise the request only by it.
    reply->setObjectName(address);
    connect(reply, &QNetworkReply::finished, this, &Controller::replyReadyRead);
    armWatchdog(reply, address);
}

void Controller::armWatchdog(QNetworkReply *reply, const QString &address)
{
    // The watchdog is given the reply and the common request time-out. If it fires before the
    // reply finishes, the lambda below runs.
    auto *watchdog = new QReplyTimeout(reply, m_requestTimeoutMs);
    connect(watchdog, &QReplyTimeout::timeout, this, [this, reply, address]() {
        onRequestTimeout(address);
        abandonReply(reply);
    });
}

// The late answer of an abandoned request is never routed.
void Controller::abandonReply(QNetworkReply *reply)
{
    // Disconnecting comes first, because abort emits finished and would otherwise route the
    // aborted reply. The reply is deleted only later, from the event loop.
    disconnect(reply, &QNetworkReply::finished, this, &Controller::replyReadyRead);
    reply->deleteLater();
    reply->abort();
}

void Controller::onRequestTimeout(const QString &address)
{
    // An address without a timeout route is only logged.
    const TimeoutRoute *route = ReplyRoutes::findTimeout(address);
    if (!route) {
        qCInfo(lcNet) << "Interface:" << address << "<--TimeOut-->";
        return;
    }
    // A binding time-out during an all-port batch is also counted in the batch before the route's
    // own signal goes out.
    if (address.contains(QLatin1String("/api/set_port_session")) && getIsAllPortProxy())
        noteBatchBindingTimeout();
    const auto timeoutSignal = route->signal;
    (this->*timeoutSignal)(); // emits it
}

void Controller::replyReadyRead()
{
    // The reply is taken from sender(). A call that did not come from a QNetworkReply does
    // nothing.
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply)
        return;
    const QString address = reply->objectName();
    if (reply->error() == QNetworkReply::NoError)
        dispatchReply(address, reply->readAll());
    else
        reportTransportFailure(reply, address);
    // The body has already been read or reported by this point. The reply is closed and left to
    // the event loop to delete.
    reply->close();
    reply->deleteLater();
}

void Controller::reportTransportFailure(QNetworkReply *reply, const QString &address)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    qCWarning(lcNet).noquote() << address << "<Reply Wrong:" << reply->error() << "><code:" << status << ">";
    // The matching is done by substring. One failed reply can therefore trigger several of these
    // reactions if its address contains more than one of the paths.
    if (address.contains(QLatin1String("/client/user/login")))
        emit loginStatus(false, QStringLiteral("Error"), QStringLiteral("1200"));
    // A failed browser list is requested again at once through getAdsbrowserList.
    if (address.contains(QLatin1String("/browser/list")))
        getAdsbrowserList();
    if (address.contains(QLatin1String("/api/v1/user/list")))
        emit qml_bit_info();
    // A refused connection on a binding request starts the proxy through startProxy.
    // onBindingReplyFinished relies on this and stops its queue on the same refusal.
    if (reply->error() == QNetworkReply::ConnectionRefusedError
        && address.contains(QLatin1String("/api/set_port_session"))) {
        qCInfo(lcNet).noquote() << address;
        startProxy();
    }
}

void Controller::dispatchReply(const QString &address, QByteArray body)
{
    // Scrambled answers are decrypted before any parsing, so the steps below always see plain
    // text.
    if (containsAny(address, kScrambledReplies, std::size(kScrambledReplies)))
        body = Encryptor(Deployment::instance().fileKey()).decrypt(body);
    // Thousands of lines of the day: read on a worker with the rest of their handling.
    if (address.contains(QLatin1String("/api/get_tl"))) {
        // Lines of the day skip JSON parsing here. The raw body goes to mergeServiceTodayList with
        // an empty object.
        mergeServiceTodayList(body, QJsonObject());
        return;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    // A non-JSON body is logged with its first kLoggedBodyLength bytes. It then goes to
    // onFingerprintListLost with its address, and no handler runs.
    if (error.error != QJsonParseError::NoError) {
        qCWarning(lcNet).noquote() << address << "not json"
                                   << QString::fromUtf8(body.left(kLoggedBodyLength));
        onFingerprintListLost(address);
        return;
    }
    const QJsonObject obj = document.object();
    // The quiet list only suppresses this log line. Quiet answers are still routed.
    if (!containsAny(address, kQuietReplies, std::size(kQuietReplies)))
        qCInfo(lcNet).noquote() << "<Response Interface>:" << address;
    // A valid JSON array also lands here, because document.object() of an array is empty.
    if (obj.isEmpty()) {
        onFingerprintListLost(address);
        return;
    }
    // An address with no route is logged as an interface error and dropped.
    const ReplyRoute *route = ReplyRoutes::find(address);
    if (!route) {
        qCWarning(lcNet).noquote() << "interface error " << address;
        return;
    }
    (this->*route->handler)(obj);
}

void Controller::dealCrashLog(const QJsonObject &obj)
{
    qCInfo(lcNet) << "crash!!!" << obj;
}

void Controller::logUnhandledReply(const char *handler, const QJsonObject &obj)
{
    qCInfo(lcNet) << "<--" << handler << "-->"
                  << "code:" << json::replyCode(obj);
}

// Reply errors are handled when the reply finishes (replyReadyRead).
void Controller::slotError() { }

// The blocking calls share the TLS configuration and time-out of the asynchronous path.
BlockingRequestSettings Controller::blockingRequestSettings() const
{
    return { tlsConfiguration(m_extraCaFile), m_requestTimeoutMs };
}

bool Controller::downloadToFile(const QString &url, const QString &path)
{
    return blocking::downloadImage(url, path, blockingRequestSettings());
}

QString Controller::getRandomString(int length)
{
    // The letter set has 52 letters, each drawn uniformly by bounded(). A length of 0 or less
    // gives an empty string, and qMax keeps reserve from getting a negative count.
    static const QString kLetters = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
    QString text;
    text.reserve(qMax(0, length));
    for (int i = 0; i < length; ++i)
        text.append(kLetters.at(int(QRandomGenerator::global()->bounded(kLetters.size()))));
    return text;
}
