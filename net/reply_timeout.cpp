/*
 * Arms a QBasicTimer on construction; its event stops the timer and emits timeout() only if the
 * parent reply is still running.
 */
#include "net/reply_timeout.h"

#include <QNetworkReply>
#include <QTimerEvent>

QReplyTimeout::QReplyTimeout(QNetworkReply *reply, int milliseconds)
    : QObject(reply)
{
    // A null or already finished reply never arms the timer, so no timeout() is ever emitted for
    // it.
    if (reply && reply->isRunning())
        m_timer.start(milliseconds, this);
}

void QReplyTimeout::timerEvent(QTimerEvent *event)
{
    if (!m_timer.isActive() || event->timerId() != m_timer.timerId())
        return;
    // Reached only with an armed timer, which needs a non-null reply, and that reply is the
    // parent.
    auto *reply = static_cast<QNetworkReply *>(parent());
    m_timer.stop();
    if (reply->isRunning())
        emit timeout();
}
