/*
 * Blocking HTTP calls: each public function hands send() a lambda that starts its request, and
 * send() owns a fresh network manager, waits in a local event loop for the reply or the time-out
 * abort, and folds the outcome into a BlockingReply. downloadImage() adds decoding and saving on
 * top of get().
 */
#include "net/blocking_request.h"
#include "net/net_log.h"

#include <QDebug>
#include <QEventLoop>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>
#include <QTimer>

#include <functional>

namespace blocking {
namespace {

BlockingReply send(QNetworkRequest request, const BlockingRequestSettings &settings,
    const std::function<QNetworkReply *(QNetworkAccessManager &, const QNetworkRequest &)> &start)
{
    // Set here so every variant uses the caller's TLS configuration, whatever the request already
    // carried.
    request.setSslConfiguration(settings.tls);
    // The manager lives on this stack frame; the reply is deleted before returning, so it never
    // outlives the manager that made it.
    QNetworkAccessManager manager;
    QNetworkReply *reply = start(manager, request);
    if (!reply)
        return { false, {}, QStringLiteral("the request could not be sent") };
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The reply is the timer's context, so the timer dies with it; an abort makes the reply finish
    // with an error, which quits the loop and leaves result.ok false.
    QTimer::singleShot(settings.timeoutMs, reply, &QNetworkReply::abort);
    // Without this check a reply that already finished would leave the loop waiting for a signal
    // that already came, until the abort.
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    BlockingReply result;
    result.ok = reply->error() == QNetworkReply::NoError;
    if (result.ok)
        result.body = reply->readAll();
    else
        result.error = reply->errorString();
    delete reply;
    return result;
}

} // namespace

BlockingReply get(const QString &address, const BlockingRequestSettings &settings)
{
    return send(QNetworkRequest(QUrl(address)), settings,
        [](QNetworkAccessManager &manager, const QNetworkRequest &request) { return manager.get(request); });
}

BlockingReply post(QNetworkRequest request, QHttpMultiPart *body, const BlockingRequestSettings &settings)
{
    return send(request, settings, [body](QNetworkAccessManager &manager, const QNetworkRequest &request) {
        // On success the reply parents the body and frees it with itself; on failure it is deleted
        // here, so the caller never frees it either way.
        QNetworkReply *reply = manager.post(request, body);
        if (reply)
            body->setParent(reply);
        else
            delete body;
        return reply;
    });
}

BlockingReply post(QNetworkRequest request, const QByteArray &body, const BlockingRequestSettings &settings)
{
    // Capturing body by reference holds because send() calls this lambda before post() returns.
    return send(request, settings, [&body](QNetworkAccessManager &manager, const QNetworkRequest &request) {
        return manager.post(request, body);
    });
}

bool downloadImage(const QString &address, const QString &path, const BlockingRequestSettings &settings)
{
    const BlockingReply reply = get(address, settings);
    if (!reply.ok) {
        qCWarning(lcNet) << "downloadToFile:" << address << reply.error;
        return false;
    }
    const QImage image = QImage::fromData(reply.body);
    if (image.isNull()) {
        qCWarning(lcNet) << "downloadToFile:" << address << "is not an image";
        return false;
    }
    QSaveFile file(path);
    // The suffix picks the format: "logo.jpg" gives "jpg", a path without suffix gives "png";
    // QSaveFile writes a temporary file that only commit() moves to path.
    const QByteArray format = QFileInfo(path).suffix().toLatin1();
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, format.isEmpty() ? "png" : format.constData())
        || !file.commit()) {
        qCWarning(lcNet) << "downloadToFile: cannot write" << path << file.errorString();
        return false;
    }
    return true;
}

} // namespace blocking
