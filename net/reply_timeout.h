#pragma once

#include <QBasicTimer>
#include <QObject>

class QNetworkReply;

// Watchdog of one request. A child of the reply it watches, so it dies with the reply; emits timeout()
// once when the reply is still running after the given time.
class QReplyTimeout : public QObject
{
    Q_OBJECT

public:
    QReplyTimeout(QNetworkReply *reply, int milliseconds);

signals:
    void timeout();

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    QBasicTimer m_timer;
};
