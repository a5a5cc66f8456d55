#pragma once

#include "app/qt_locked_file.h"

#include <QObject>
#include <QString>

class QLocalServer;

// The socket side of the single-instance guard: the first copy of the client holds the lock file and
// listens; a later copy connects, sends one length-prefixed UTF-8 message and waits for "ack".
class QtLocalPeer : public QObject
{
    Q_OBJECT
public:
    explicit QtLocalPeer(QObject *parent = nullptr, const QString &appId = QString());

    // True when another copy holds the lock; otherwise this copy takes it and starts listening.
    bool isClient();
    bool sendMessage(const QString &message, int timeout);
    QString applicationId() const { return m_id; }
    QString socketName() const { return m_socketName; }
    QString socketPath() const { return m_socketPath; }
    QString lockFilePath() const { return m_lockFile.fileName(); }

    // "qtsingleapp-" + up to 6 letters of the id + "-" + checksum of the id in hex + "-" + session id.
    static QString socketNameFor(const QString &appId, const QString &sessionId);

    // Longest a receiving copy waits for the first bytes of a message (ms).
    void setReceiveTimeout(int ms) { m_receiveTimeout = ms; }
    // How long a sender waits before its second connection attempt (ms).
    void setRetryDelay(int ms) { m_retryDelay = ms; }

signals:
    void messageReceived(const QString &message);

public slots:
    void receiveConnection();

private:
    QString m_id;
    QString m_socketName;
    QString m_socketPath;
    QLocalServer *m_server = nullptr;
    QtLockedFile m_lockFile;
    int m_receiveTimeout = 30000;
    int m_retryDelay = 250;
};
