#pragma once

#include <QString>
#include <QStringList>

// The all-port batch: the first line of the line list is bound to the next port of the range, step by
// step, until the wanted number of bindings is used up, the range is full or the line list is empty.
// It also remembers the addresses bound and refused during the batch, which the line list skips.
class AllPortBatch
{
public:
    // What one step (setPortNSession) does.
    struct Step
    {
        bool bind = false; // false: the batch ends
        int port = 0; // where the first line of the line list is bound
    };
    Step next(int startPort, int portCount, bool lineListEmpty);

    // Index of the next port of the range.
    int counter() const { return m_counter; }
    void resetCounter() { m_counter = 0; }
    // Bindings still wanted (setAllPortUserIPNum).
    int remaining() const { return m_remaining; }
    void setRemaining(int value) { m_remaining = value; }
    // Binding requests of the batch that have not been answered.
    int pending() const { return m_pending; }
    // Bindings of the batch that were refused or never answered.
    int failures() const { return m_failures; }

    // getAllPortBindIp.
    QString boundAddresses() const { return m_bound.join(QLatin1Char(',')); }
    QString refusedAddresses() const { return m_refused.join(QLatin1Char(',')); }
    // setAllPortBindIp: both address lists start again from value (the screens pass "").
    void restart(const QString &value);
    // The line list leaves out a line whose address was bound or refused during the batch. Whole
    // addresses are compared: 10.0.0.1 does not hide 10.0.0.12.
    bool skips(const QString &ip) const;

    void noteBound(const QString &ip);
    void noteRefused(const QString &ip);
    void noteTimeout();

private:
    void answered();

    int m_counter = 0;
    int m_remaining = 0;
    int m_pending = 0;
    int m_failures = 0;
    QStringList m_bound;
    QStringList m_refused;
};
