/*
 * Single-instance guard over a local socket. The constructor derives a per-session socket path in
 * a private runtime folder and opens the lock file beside it; isClient takes a non-blocking write
 * lock and, when it wins, listens at that path. sendMessage from a later copy writes one
 * length-prefixed UTF-8 message and expects "ack"; receiveConnection checks the peer's user, reads
 * the message within size and time limits, acknowledges it and emits messageReceived.
 */
#include "app/qt_local_peer.h"
#include "app/app_log.h"

#include "platform/platform.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QThread>

namespace {
constexpr char kAck[] = "ack";
// Messages between two copies are a few words; anything larger is not one of ours.
constexpr quint32 kMaxMessageBytes = 1 << 20;
} // namespace

QString QtLocalPeer::socketNameFor(const QString &appId, const QString &sessionId)
{
    // Example: id "my-app2" keeps the letters "myapp"; longer ids are cut to six letters, then the
    // 16-bit checksum of the whole UTF-8 id is appended in hex.
    QString prefix = appId;
    prefix.remove(QRegularExpression(QStringLiteral("[^a-zA-Z]")));
    prefix.truncate(6);
    const QByteArray idc = appId.toUtf8();
    const quint16 checksum = qChecksum(idc.constData(), uint(idc.size()));
    QString name = QLatin1String("qtsingleapp-") + prefix + QLatin1Char('-') + QString::number(checksum, 16);
    if (!sessionId.isEmpty())
        name += QLatin1Char('-') + sessionId;
    return name;
}

QtLocalPeer::QtLocalPeer(QObject *parent, const QString &appId)
    : QObject(parent)
    , m_id(appId)
{
    if (m_id.isEmpty())
        m_id = QCoreApplication::applicationFilePath();
    m_socketName = socketNameFor(m_id, platform::sessionId());
    // Socket and lock live where only this user can reach them; the peer's user is checked as well.
    QString dir = platform::privateRuntimeDir();
    if (dir.isEmpty())
        dir = QDir(QDir::tempPath()).absolutePath();
    m_socketPath = dir + QLatin1Char('/') + m_socketName;
    m_lockFile.setFileName(m_socketPath + QLatin1String("-lockfile"));
    m_lockFile.open(QIODevice::ReadWrite);
}

bool QtLocalPeer::isClient()
{
    // A held lock or a running server means this copy already is the listener.
    if (m_lockFile.isLocked() || m_server)
        return false;
    if (!m_lockFile.isOpen()) {
        // Without a lock file no copy can prove it runs; starting beats refusing to start for ever.
        qWarning("QtLocalPeer: lock file %s cannot be opened, %s", qPrintable(m_lockFile.fileName()),
            qPrintable(m_lockFile.errorString()));
    } else if (!m_lockFile.lock(QtLockedFile::WriteLock, false)) {
        // The lock is non-blocking: failure means another copy holds it.
        return true;
    }

    // Holding the lock, any socket file left at the path belongs to a copy that has ended.
    QLocalServer::removeServer(m_socketPath);
    m_server = new QLocalServer(this);
    // UserAccessOption limits the socket file to the current user.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_socketPath))
        qWarning("QtSingleCoreApplication: listen on local socket failed, %s",
            qPrintable(m_server->errorString()));
    connect(m_server, &QLocalServer::newConnection, this, &QtLocalPeer::receiveConnection);
    return false;
}

bool QtLocalPeer::sendMessage(const QString &message, int timeout)
{
    if (!isClient())
        return false;

    QLocalSocket socket;
    bool connected = false;
    for (int attempt = 0; attempt < 2; ++attempt) {
        socket.connectToServer(m_socketPath);
        // Two attempts, each waiting half the timeout, with the retry delay between them; a
        // timeout of 5000 gives two 2500 ms waits.
        connected = socket.waitForConnected(timeout / 2);
        if (connected || attempt == 1)
            break;
        qCDebug(lcApp) << "ms:::::::::::::::::::::::::" << m_retryDelay;
        QThread::msleep(ulong(m_retryDelay));
    }
    if (!connected)
        return false;

    const QByteArray bytes = message.toUtf8();
    QDataStream stream(&socket);
    // writeBytes sends a quint32 length and then the bytes, the framing receiveConnection reads.
    stream.writeBytes(bytes.constData(), uint(bytes.size()));
    bool ok = socket.waitForBytesWritten(timeout);
    if (ok) {
        ok &= socket.waitForReadyRead(timeout);
        if (ok)
            ok &= socket.read(qstrlen(kAck)) == kAck;
    }
    return ok;
}

void QtLocalPeer::receiveConnection()
{
    QLocalSocket *socket = m_server->nextPendingConnection();
    if (!socket)
        return;
    if (platform::localPeerUserId(socket->socketDescriptor()) != platform::currentUserId()) {
        qWarning("QtLocalPeer: connection from another user refused");
        delete socket;
        return;
    }

    // A sender that disconnects or stays silent must not hold this thread longer than the wait allows.
    while (socket->bytesAvailable() < qint64(sizeof(quint32))) {
        if (!socket->waitForReadyRead(m_receiveTimeout))
            break;
    }
    QDataStream stream(socket);
    quint32 remaining = 0;
    bool failed = socket->bytesAvailable() < qint64(sizeof(quint32));
    if (!failed) {
        stream >> remaining;
        // Lengths over 1 MiB are refused before any buffer is sized.
        failed = remaining > kMaxMessageBytes;
    }
    QByteArray bytes;
    if (!failed) {
        bytes.resize(int(remaining));
        char *cursor = bytes.data();
        int got = 0;
        while (remaining > 0 && got >= 0) {
            got = stream.readRawData(cursor, int(remaining));
            if (got > 0) {
                remaining -= quint32(got);
                cursor += got;
            }
            // Each further wait for data is bounded at 2000 ms, so a stalled sender ends the read
            // with bytes missing.
            if (remaining > 0 && !socket->waitForReadyRead(2000))
                break;
        }
        failed = remaining > 0 || got < 0;
    }
    if (failed) {
        qWarning("QtLocalPeer: Message reception failed %s", qPrintable(socket->errorString()));
        delete socket;
        return;
    }

    const QString message = QString::fromUtf8(bytes);
    // The sender gets its ack before messageReceived is emitted, so slow slots do not delay it.
    socket->write(kAck, qstrlen(kAck));
    socket->waitForBytesWritten(1000);
    socket->waitForDisconnected(1000);
    delete socket;
    emit messageReceived(message);
}
