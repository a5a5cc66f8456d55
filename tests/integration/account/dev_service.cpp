/*
 * Runs the local service as a child process and talks to it over HTTP. start launches it and reads
 * its address from the first line it prints. Every other call goes through request, which blocks
 * in a private event loop until the reply finishes or ten seconds pass. fault, reset and last use
 * the service's control paths. The destructor kills the process if it is still running.
 */
#include "dev_service.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QUrlQuery>

DevService::~DevService()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

bool DevService::start(const QStringList &extraArgs)
{
    const QString program
        = qEnvironmentVariable("KAVOLI_BUILD_DIR") + QStringLiteral("/bin/kavoli-devservice");
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Port 0 lets the service pick a free port, so the real address is known only from the line it
    // announces.
    m_process.start(program, QStringList { QStringLiteral("--port"), QStringLiteral("0") } + extraArgs);
    if (!m_process.waitForStarted(5000))
        return false;
    const QByteArray prefix("kavoli-devservice listening on ");
    QByteArray line;
    // Keeps reading until a full line has arrived, because one readyRead may deliver only part of
    // it. Each wait gives up after ten seconds.
    while (!line.contains('\n')) {
        if (!m_process.waitForReadyRead(10000))
            return false;
        line += m_process.readLine();
    }
    line = line.trimmed();
    if (!line.startsWith(prefix))
        return false;
    // Everything after the fixed prefix is taken as the base URL that every later request is built
    // on.
    m_baseUrl = QString::fromUtf8(line.mid(prefix.size()));
    return true;
}

QByteArray DevService::request(const QByteArray &verb, const QString &path, const QByteArray &body)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(m_baseUrl + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply *reply = manager.sendCustomRequest(request, verb, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    // A request that ends in a network error gives a null array, which fault and reset turn into
    // false.
    const QByteArray answer = reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
    reply->deleteLater();
    return answer;
}

bool DevService::fault(const QJsonObject &fault)
{
    return !request("POST", QStringLiteral("/__control/fault"), QJsonDocument(fault).toJson()).isNull();
}

bool DevService::reset()
{
    return !request("POST", QStringLiteral("/__control/reset")).isNull();
}

QJsonObject DevService::last(const QString &path)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("path"), path);
    return QJsonDocument::fromJson(
        request("GET", QStringLiteral("/__control/last?") + query.toString(QUrl::FullyEncoded)))
        .object();
}

QByteArray DevService::get(const QString &path)
{
    return request("GET", path);
}
