/*
 * Keeps the binding last requested and sets the mode flags before each batch binding. The later
 * answer is then read against that mode and, in all-port mode, reported to the batch under the
 * requested ip. The today plans only read the table's range and the age limits.
 */
#include "model/port_sessions.h"

QStringList PortSessions::beginBinding(
    const BindRequest &request, qint64 now, const QString &accountName, const QString &machineId)
{
    // This is stored before the form values are returned, so the answer handlers read this
    // request's ip and port.
    m_lastRequest = request;
    m_sessionRecord = SessionRecord::of(request, now).text();
    return request.formValues(accountName, machineId);
}

void PortSessions::noteTimeout()
{
    if (modes.allPort)
        allPort.noteTimeout();
}

void PortSessions::noteAnswer(void (AllPortBatch::*note)(const QString &))
{
    if (modes.allPort)
        (allPort.*note)(m_lastRequest.ip);
}

std::optional<BindRequest> PortSessions::nextAllPortStep(const LineFacts *firstLine)
{
    // A null firstLine tells the batch that the line list is empty.
    const AllPortBatch::Step step = allPort.next(table.startPort(), table.portCount(), firstLine == nullptr);
    if (!step.bind)
        return std::nullopt;
    modes.enterAllPortStep();
    return BindRequest::batchBinding(*firstLine, step.port);
}

BindRequest PortSessions::autoProxyBinding(const LineFacts &firstLine, int programPort)
{
    modes.enterAutoProxy();
    return BindRequest::batchBinding(firstLine, programPort);
}

QVector<TodayLineAction> PortSessions::planTodayRebinding(const QVector<LineFacts> &todayLines, qint64 now)
{
    QVector<TodayLineAction> actions;
    actions.reserve(todayLines.size());
    for (const LineFacts &line : todayLines) {
        actions.append(
            port_session::rebindOfToday(line, now, table.startPort(), table.portCount(), ageLimits));
        // Today mode is only ever switched on here, never off, and a single Rebind is enough to
        // switch it on.
        if (actions.last() == TodayLineAction::Rebind)
            modes.today = true;
    }
    return actions;
}

QVector<TodayLineAction> PortSessions::checkTodayExpiry(
    const QVector<LineFacts> &todayLines, qint64 now) const
{
    QVector<TodayLineAction> actions;
    actions.reserve(todayLines.size());
    for (const LineFacts &line : todayLines)
        actions.append(port_session::expiryOfToday(line, now, ageLimits));
    return actions;
}
