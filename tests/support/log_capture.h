/*
 * Records every Qt log message while an instance exists, through a static handler that appends via
 * s_current and then forwards to the handler that was installed before. A second instance takes
 * over s_current, and when either one is destroyed none is left capturing.
 */
#pragma once

#include <QMutex>
#include <QStringList>
#include <QtGlobal>

// Collects every log line written while it exists (and still passes them on).
class LogCapture
{
public:
    LogCapture()
    {
        s_current = this;
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    QStringList lines() const
    {
        QMutexLocker lock(&m_mutex);
        return m_lines;
    }
    bool contains(const QString &text) const { return !lines().filter(text).isEmpty(); }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (LogCapture *self = s_current) {
            {
                // Messages can arrive from any thread, so appends and lines() share m_mutex.
                QMutexLocker lock(&self->m_mutex);
                self->m_lines << message;
            }
            if (self->m_previous)
                self->m_previous(type, context, message);
        }
    }

    static inline LogCapture *s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_mutex;
    QStringList m_lines;
};
