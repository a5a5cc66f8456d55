#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

// Every diagnostic line of the client goes through here: printed on standard output (visible with --td),
// and, when switched on, appended to log files in the install folder.
void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &msg);

// "[time][File:f][Line:n][Function:fn]\r\n[msg]:[text]\r\n", as the file sinks write it.
QString detailedLogLine(const QMessageLogContext &context, const QString &msg, const QDateTime &now);

struct LogFileSinks
{
    bool enabled = false; // off unless the user asks for log files
    QString folder; // where log.txt and Errorlog.txt go
    int errorPauseMs = 5000; // pause after an "[Error]" message, so it can be read before the program goes on
};
void setLogFileSinks(const LogFileSinks &sinks);
// The sinks as the environment asks: KAVOLI_LOG_FILES=1 switches them on, in `folder`.
LogFileSinks logFileSinksFromEnvironment(const QString &folder);
