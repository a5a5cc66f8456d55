/*
 * Tests a SOCKS5 port end to end: start() connects through the proxy to the probe host and arms a
 * time-out, onConnected() sends a minimal HTTP GET, onReadyRead() collects up to 4096 bytes, and
 * onDisconnected() extracts the exit address. Every path ends in finish(), which m_done guards so
 * finished() is emitted once before the object deletes itself.
 */
#include "net/port_probe.h"

#include <QHostAddress>
#include <QNetworkProxy>
#include <QTcpSocket>
#include <QTimer>

namespace {
constexpr int kMaxAnswer = 4096; // a probe answers one short line
}

PortProbe::PortProbe(
    const QString &proxyHost, int proxyPort, const QUrl &probeUrl, int timeoutMs, QObject *parent)
    : QObject(parent)
    , m_proxyHost(proxyHost)
    , m_probeUrl(probeUrl)
    , m_timeoutMs(timeoutMs)
{
    // Stored in the result so that the report names the port even when the check fails.
    m_result.port = proxyPort;
}

void PortProbe::start()
{
    m_socket = new QTcpSocket(this);
    // The host name goes to the line unresolved, as a browser set to the port would send it.
    QNetworkProxy proxy(QNetworkProxy::Socks5Proxy, m_proxyHost, quint16(m_result.port));
    // With this capability Qt hands the host name to the SOCKS server instead of resolving it
    // locally.
    proxy.setCapabilities(proxy.capabilities() | QNetworkProxy::HostNameLookupCapability);
    m_socket->setProxy(proxy);
    connect(m_socket, &QTcpSocket::connected, this, &PortProbe::onConnected);
    connect(m_socket, &QTcpSocket::readyRead, this, &PortProbe::onReadyRead);
    connect(m_socket, &QTcpSocket::disconnected, this, &PortProbe::onDisconnected);
    // The server closing the line is the normal end of a "Connection: close" answer, so
    // onDisconnected() judges that case instead.
    connect(m_socket, &QAbstractSocket::errorOccurred, this, [this] {
        if (m_socket->error() != QAbstractSocket::RemoteHostClosedError)
            fail(m_socket->errorString());
    });
    // If this fires after finish(), m_done makes fail() return; after deleteLater() runs, the
    // timer dies with its context.
    QTimer::singleShot(m_timeoutMs, this, [this] { fail(QStringLiteral("no answer in time")); });
    m_clock.start();
    // Port 80 when the URL names none; the request goes out as plain HTTP.
    m_socket->connectToHost(m_probeUrl.host(), quint16(m_probeUrl.port(80)));
}

void PortProbe::onConnected()
{
    // Measured from start(), so the time includes the SOCKS handshake.
    m_result.connectMs = int(m_clock.elapsed());
    const QByteArray path = m_probeUrl.path(QUrl::FullyEncoded).toUtf8();
    const QByteArray host = m_probeUrl.authority(QUrl::FullyEncoded).toUtf8();
    // "Connection: close" makes the server close after answering, which is what triggers
    // onDisconnected().
    m_socket->write("GET " + (path.isEmpty() ? QByteArray("/") : path) + " HTTP/1.1\r\nHost: " + host
        + "\r\nAccept: text/plain\r\nConnection: close\r\n\r\n");
}

void PortProbe::onReadyRead()
{
    if (m_result.firstByteMs < 0)
        m_result.firstByteMs = int(m_clock.elapsed());
    // Reads only the remaining room; at 4096 bytes the socket is aborted and nothing more is read.
    m_answer += m_socket->read(kMaxAnswer - m_answer.size());
    if (m_answer.size() >= kMaxAnswer)
        m_socket->abort();
}

void PortProbe::onDisconnected()
{
    m_result.exitIp = probeExitAddress(m_answer);
    if (m_result.exitIp.isEmpty()) {
        fail(m_answer.isEmpty() ? QStringLiteral("the line closed without an answer")
                                : QStringLiteral("the probe's answer names no address"));
        return;
    }
    m_result.ok = true;
    finish();
}

void PortProbe::fail(const QString &error)
{
    if (m_done)
        return;
    m_result.ok = false;
    m_result.error = error;
    finish();
}

void PortProbe::finish()
{
    if (m_done)
        return;
    m_done = true;
    // m_done is already set, so errors raised by this abort reach fail() and return there.
    if (m_socket)
        m_socket->abort();
    emit finished(m_result);
    deleteLater();
}

QString probeExitAddress(const QByteArray &httpAnswer)
{
    const int headEnd = httpAnswer.indexOf("\r\n\r\n");
    if (headEnd < 0 || !httpAnswer.startsWith("HTTP/1.") || httpAnswer.mid(9, 3) != "200")
        return QString();
    const QByteArray body = httpAnswer.mid(headEnd + 4);
    const int lineEnd = body.indexOf('\n');
    const QString line = QString::fromLatin1(lineEnd < 0 ? body : body.left(lineEnd)).trimmed();
    return QHostAddress(line).isNull() ? QString() : line;
}
