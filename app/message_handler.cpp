/*
 * Qt message handler: every message is printed to standard output, and when the sinks are on,
 * detailed lines go to log.txt and "[Error]" lines to Errorlog.txt as well. The sinks are set once
 * before threads start; each file has its own mutex.
 */
#include "app/message_handler.h"

#include <QDebug>
#include <QFile>
#include <QMutex>
#include <QThread>

#include <cstdio>

namespace {

// Written once at start, before other threads exist; read by every logging thread afterwards.
LogFileSinks g_sinks;
QMutex g_generalMutex;
QMutex g_errorMutex;

// Opens the file for each line and drops the line silently when it cannot be opened.
void appendTo(const QString &path, const QString &text, QMutex &mutex)
{
    QMutexLocker lock(&mutex);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(text.toUtf8());
}

} // namespace

QString detailedLogLine(const QMessageLogContext &context, const QString &msg, const QDateTime &now)
{
    return QStringLiteral("[%1][File:%2][Line:%3][Function:%4]\r\n[msg]:[%5]\r\n")
        .arg(now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")), QString::fromUtf8(context.file),
            QString::number(context.line), QString::fromUtf8(context.function), msg);
}

void setLogFileSinks(const LogFileSinks &sinks)
{
    g_sinks = sinks;
}

LogFileSinks logFileSinksFromEnvironment(const QString &folder)
{
    LogFileSinks sinks;
    sinks.enabled = qEnvironmentVariable("KAVOLI_LOG_FILES") == QLatin1String("1");
    sinks.folder = folder;
    return sinks;
}

void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &msg)
{
    const QString detailed = detailedLogLine(context, msg, QDateTime::currentDateTime());
    const QString line = msg + QStringLiteral("\r\n");
    // Printing comes before the sink check, so disabled sinks still print; standard output carries
    // only the bare text.
    printf("%s\n", line.toLocal8Bit().constData());
    fflush(stdout);

    if (!g_sinks.enabled)
        return;
    appendTo(g_sinks.folder + QStringLiteral("/log.txt"), detailed + QStringLiteral("\r\n"), g_generalMutex);
    if (msg.startsWith(QLatin1String("[Error]"))) {
        appendTo(g_sinks.folder + QStringLiteral("/Errorlog.txt"), detailed + QStringLiteral("\r\n"),
            g_errorMutex);
        // Qt drops messages logged from inside the handler, so this one takes the direct way.
        messageHandler(type, context, QStringLiteral("1111"));
        // The recursion stops after one level, since "1111" lacks the "[Error]" prefix; a negative
        // pause counts as 0.
        QThread::msleep(ulong(qMax(0, g_sinks.errorPauseMs)));
    }
}
