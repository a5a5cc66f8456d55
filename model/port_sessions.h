#pragma once

#include "model/all_port_batch.h"
#include "model/port_session.h"
#include "model/port_table.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

// What the client keeps about port sessions: the port table, the binding last requested, the mode flags,
// the all-port batch and the age limits. Plain state with the rules that change it; the caller sends the
// requests and tells the screens.
struct PortSessions
{
    PortTable table;
    AllPortBatch allPort;
    PortModeFlags modes;
    SessionAgeLimits ageLimits;
    int releasePort = 0; // the port being released alone (get_free_PortNum, set_free_PortNum)

    // The binding last requested (getConnectIp, getConnectPort) and its session record.
    const BindRequest &lastRequest() const { return m_lastRequest; }
    QString connectIp() const { return m_lastRequest.ip; }
    int connectPort() const { return m_lastRequest.port; }
    QString sessionRecord() const { return m_sessionRecord; }

    // setPortSession once the IP quota is known: the request becomes the binding last requested.
    // Answers the "/api/set_port_session" form values in catalogue order.
    QStringList beginBinding(
        const BindRequest &request, qint64 now, const QString &accountName, const QString &machineId);

    // The answer to the binding last requested, as far as the all-port batch is concerned. Each does
    // nothing outside all-port mode.
    void noteBound() { noteAnswer(&AllPortBatch::noteBound); }
    void noteRefused() { noteAnswer(&AllPortBatch::noteRefused); }
    void noteTimeout();

    // setPortNSession: the binding of the next step for the first line of the line list (nullptr when
    // the list is empty), with the flags set for it; nullopt when the batch ends.
    std::optional<BindRequest> nextAllPortStep(const LineFacts *firstLine);
    // setAutoProxyPortSession: the first auto-proxy line to the program-proxy port, flags set for it.
    BindRequest autoProxyBinding(const LineFacts &firstLine, int programPort);
    // setAllTodayPortSession: what happens to each line of the day; today mode is on when one is re-bound.
    QVector<TodayLineAction> planTodayRebinding(const QVector<LineFacts> &todayLines, qint64 now);
    // The 30 s check of the lines of the day.
    QVector<TodayLineAction> checkTodayExpiry(const QVector<LineFacts> &todayLines, qint64 now) const;

private:
    void noteAnswer(void (AllPortBatch::*note)(const QString &));

    BindRequest m_lastRequest;
    QString m_sessionRecord;
};
