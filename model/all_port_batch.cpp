/*
 * Tracks one all-port batch. next hands out ports of a range one step at a time, and the note
 * methods count answers and record the addresses that skips hides.
 */
#include "model/all_port_batch.h"

AllPortBatch::Step AllPortBatch::next(int startPort, int portCount, bool lineListEmpty)
{
    if (m_remaining <= 0) {
        m_counter = 0;
        return {};
    }
    // A wanted binding is used up even by the step that finds the range full.
    --m_remaining;
    if (m_counter >= portCount) {
        m_counter = 0;
        return {};
    }
    // An empty line list ends the step without resetting the counter.
    if (lineListEmpty)
        return {};
    const int port = startPort + m_counter;
    ++m_counter;
    ++m_pending;
    return { true, port };
}

void AllPortBatch::restart(const QString &value)
{
    m_bound = value.split(QLatin1Char(','), Qt::SkipEmptyParts);
    // The refused list starts as a copy of the bound one.
    m_refused = m_bound;
    m_pending = 0;
    m_failures = 0;
}

bool AllPortBatch::skips(const QString &ip) const
{
    return !ip.isEmpty() && (m_bound.contains(ip) || m_refused.contains(ip));
}

void AllPortBatch::noteBound(const QString &ip)
{
    answered();
    m_bound.append(ip);
}

void AllPortBatch::noteRefused(const QString &ip)
{
    answered();
    ++m_failures;
    m_refused.append(ip);
}

void AllPortBatch::noteTimeout()
{
    answered();
    ++m_failures;
}

void AllPortBatch::answered()
{
    if (m_pending > 0)
        --m_pending;
}
