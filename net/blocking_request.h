#pragma once

#include <QByteArray>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QString>

class QHttpMultiPart;

// What a blocking request needs, passed by value so that a worker thread never reads it from its owner.
struct BlockingRequestSettings
{
    QSslConfiguration tls; // see serviceTlsConfiguration()
    int timeoutMs = 50000; // the request is aborted after this long
};

struct BlockingReply
{
    bool ok = false;
    QByteArray body;
    QString error; // the network error text when !ok
};

// Requests that block their caller in a local event loop, which ignores user input, until the reply finishes
// or the time-out aborts it. Each call has a network manager of its own, so any thread may make one.
namespace blocking {

BlockingReply get(const QString &address, const BlockingRequestSettings &settings);
// request carries the caller's headers; the TLS settings are set here. Takes ownership of body.
BlockingReply post(QNetworkRequest request, QHttpMultiPart *body, const BlockingRequestSettings &settings);
BlockingReply post(QNetworkRequest request, const QByteArray &body, const BlockingRequestSettings &settings);

// GETs an image and saves it to path in the format its suffix names (PNG without one). False, and nothing
// written, when the request fails or the bytes are no image.
bool downloadImage(const QString &address, const QString &path, const BlockingRequestSettings &settings);

} // namespace blocking
