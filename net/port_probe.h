#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class QTcpSocket;

// What one check of a bound port found: the time to open a connection through it to the probe host, the
// time until the probe's first answer byte, and the exit address the probe saw.
struct PortProbeResult
{
    int port = 0;
    bool ok = false;
    int connectMs = -1;
    int firstByteMs = -1;
    QString exitIp;
    QString error;
};

// Checks a local SOCKS5 port for real: connects through it to an HTTP probe that answers the caller's
// address as plain text, measures, and reports once through finished(). Deletes itself afterwards.
class PortProbe : public QObject
{
    Q_OBJECT

public:
    PortProbe(const QString &proxyHost, int proxyPort, const QUrl &probeUrl, int timeoutMs,
        QObject *parent = nullptr);
    void start();

signals:
    void finished(const PortProbeResult &result);

private:
    void onConnected();
    void onReadyRead();
    void onDisconnected();
    void fail(const QString &error);
    void finish();

    QString m_proxyHost;
    QUrl m_probeUrl;
    int m_timeoutMs;
    QTcpSocket *m_socket = nullptr;
    QElapsedTimer m_clock;
    QByteArray m_answer;
    PortProbeResult m_result;
    bool m_done = false;
};

// The address in a probe's HTTP answer (status 200, the body's first line); "" when it is not one.
QString probeExitAddress(const QByteArray &httpAnswer);

Q_DECLARE_METATYPE(PortProbeResult)
