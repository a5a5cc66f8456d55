/*
 * Keeps the list of PortInfo entries in step with the configured range and with the transit
 * service's answers. rebuild and reset recreate the range's free entries. bind, markFree, release
 * and releaseAll change entries in place, and the const queries turn the list into rows, reports
 * and expiry verdicts. Entries are children of m_owner and go through deleteLater. Lines are only
 * referenced and read through their properties.
 */
#include "model/port_table.h"
#include "model/model_log.h"

#include "model/port_info.h"
#include "model/proxy_server_info.h"

#include <QDebug>
#include <QHash>
#include <QVariant>

namespace {

constexpr int kHighestPort = 65535;

bool isPortNumber(int port)
{
    // Port 0 and anything above 65535 never get an entry, even when the range reaches past them.
    return port > 0 && port <= kHighestPort;
}

QString lineText(const QObject *line, const char *property)
{
    return line ? line->property(property).toString() : QString();
}

} // namespace

bool ReservedPorts::contains(int port) const
{
    // Port 0 never counts as reserved, even while some of the reserved fields are still 0.
    return port > 0
        && (port == apiPort || port == programPort || port == driverServerPort || port == agentListenPort);
}

bool ReservedPorts::acceptsCustomPort(int port) const
{
    return port != apiPort && port != driverServerPort && port != agentListenPort;
}

PortTable::PortTable() = default;

// The entries are children of m_owner and go with it.
PortTable::~PortTable() = default;

QString PortTable::portRange() const
{
    return QStringLiteral("Forword %1-%2").arg(m_startPort).arg(m_startPort + m_portCount);
}

PortInfo *PortTable::entry(int port) const
{
    for (PortInfo *info : qAsConst(m_infos)) {
        if (info->qPort() == port)
            return info;
    }
    return nullptr;
}

bool PortTable::anyInUse() const
{
    for (const PortInfo *info : qAsConst(m_infos)) {
        if (info->qUsed())
            return true;
    }
    return false;
}

int PortTable::rebuild(const ReservedPorts &reserved)
{
    QList<PortInfo *> bound;
    // Only used entries that still have a line survive. A line deleted elsewhere reads as null
    // through the QPointer, so its entry is dropped too.
    for (PortInfo *info : qAsConst(m_infos)) {
        if (info->qUsed() && info->qLineInfo())
            bound.append(info);
        else
            discard(info);
    }
    qCInfo(lcModel) << "createPortInfoList-->:" << m_startPort << m_portCount;
    qCInfo(lcModel) << "portInUsedList size " << bound.size();
    m_infos.clear();
    const int rangeEnd = m_startPort + m_portCount;
    QHash<int, PortInfo *> boundInRange;
    // Bound entries outside the new range go first, in their old order; those inside it are placed
    // by port below.
    for (PortInfo *info : qAsConst(bound)) {
        if (info->qPort() < m_startPort || info->qPort() >= rangeEnd)
            m_infos.append(info);
        else
            boundInRange.insert(info->qPort(), info);
    }
    // Example: range 10000..10029, bound entries on 10005 and 10040, and 10010 reserved. The list
    // becomes 10040, then 10000..10009 with the kept 10005 object in its slot, then 10011..10029,
    // and the call answers 2.
    for (int port = m_startPort; port < rangeEnd; ++port) {
        if (!isPortNumber(port) || reserved.contains(port))
            continue;
        if (PortInfo *kept = boundInRange.take(port))
            m_infos.append(kept);
        else
            addFreeEntry(port);
    }
    // A bound port that has become reserved has no place in the table any more.
    for (PortInfo *info : qAsConst(boundInRange))
        discard(info);
    qCInfo(lcModel) << "port size:" << m_infos.size();
    // The count of bound entries, minus those dropped for a now reserved port.
    return bound.size() - boundInRange.size();
}

void PortTable::reset(const ReservedPorts &reserved)
{
    for (PortInfo *info : qAsConst(m_infos))
        discard(info);
    m_infos.clear();
    for (int port = m_startPort; port < m_startPort + m_portCount; ++port) {
        if (isPortNumber(port) && !reserved.contains(port))
            addFreeEntry(port);
    }
}

QObject *PortTable::bind(int port, QObject *line, const QString &lineType)
{
    PortInfo *info = entry(port);
    if (!info)
        return nullptr;
    QObject *previous = info->qLineInfo();
    info->setQUsed(true);
    info->setQLineInfo(line);
    info->setQLineType(lineType);
    info->setQAllocate(port_session::kAllocated);
    // Rebinding the same line, or binding a port that had no line, answers nullptr.
    return previous == line ? nullptr : previous;
}

QList<int> PortTable::freeEntriesWithAddress(const QString &ip)
{
    QList<int> freed;
    for (PortInfo *info : qAsConst(m_infos)) {
        if (info->qLineInfo() && lineText(info->qLineInfo(), "qIp") == ip) {
            markFree(info->qPort());
            freed.append(info->qPort());
        }
    }
    return freed;
}

void PortTable::markFree(int port)
{
    if (PortInfo *info = entry(port)) {
        info->setQUsed(false);
        info->setQLineInfo(nullptr);
        info->setQLineType(QString());
    }
}

bool PortTable::release(int port)
{
    PortInfo *info = entry(port);
    if (!info)
        return false;
    info->setQUsed(false);
    // Unlike markFree, this keeps the line pointer and qAllocate, but every test of qUsed now
    // treats the entry as free.
    info->setQLineType(QString());
    return true;
}

void PortTable::releaseAll()
{
    for (PortInfo *info : qAsConst(m_infos)) {
        info->setQUsed(false);
        info->setQLineType(QString());
    }
}

int PortTable::firstFreePort(const QSet<int> &heldElsewhere) const
{
    for (const PortInfo *info : qAsConst(m_infos)) {
        if (!info->qUsed() && !heldElsewhere.contains(info->qPort()))
            return info->qPort();
    }
    return 0;
}

QVector<LongPortVerdict> PortTable::checkLongPorts(qint64 now, const SessionAgeLimits &limits) const
{
    QVector<LongPortVerdict> verdicts;
    for (PortInfo *info : qAsConst(m_infos)) {
        QObject *line = info->qLineInfo();
        // Only used entries whose line type is "long" and that have a line get a verdict.
        if (!info->qUsed() || !line || info->qLineType() != port_session::kLineTypeLong)
            continue;
        const qint64 bindTime = line->property("qBindTime").toLongLong();
        verdicts.append(
            { info, line, bindTime, limits.expiredFlag(bindTime, now), limits.outlived(bindTime, now) });
    }
    return verdicts;
}

QVector<PortForwardRow> PortTable::forwardRows(const QString &localAddress) const
{
    QVector<PortForwardRow> rows;
    for (const PortInfo *info : qAsConst(m_infos)) {
        const QString port = QString::number(info->qPort());
        const QObject *line = info->qLineInfo();
        if (info->qUsed() && line) {
            rows.append({ localAddress, port, QStringLiteral("1"), lineText(line, "qIp"),
                lineText(line, "qCity"), lineText(line, "qCountry"), lineText(line, "qIsp"),
                info->qLineType(), info->qAllocate() });
        } else {
            // A free entry still shows its line type, but no address, line values or allocation.
            rows.append({ QString(), port, QStringLiteral("0"), QString(), QString(), QString(), QString(),
                info->qLineType(), QString() });
        }
    }
    return rows;
}

QString PortTable::portReport(int startPort, int portCount, const QSet<int> &heldElsewhere)
{
    QString report;
    int freeCount = 0;
    // Example: start 10000, 3 ports, 10001 held elsewhere. This gives two "can be used" lines, one
    // "can not", then 2 usable and 1 occupied.
    for (int port = startPort; port < startPort + portCount; ++port) {
        const bool held = heldElsewhere.contains(port);
        report += QStringLiteral("port %1 can %2be used \n")
                      .arg(port)
                      .arg(held ? QStringLiteral("not ") : QString());
        freeCount += held ? 0 : 1;
    }
    const int takenCount = qMax(0, portCount) - freeCount;
    return report + QStringLiteral("\n%1 port can be used \n%2 port occupied").arg(freeCount).arg(takenCount);
}

void PortTable::addFreeEntry(int port)
{
    m_infos.append(new PortInfo(port, &m_owner));
}

// The screens may still hold the entry from the last getPortInfoList; it goes once they are done.
void PortTable::discard(PortInfo *entry)
{
    // deleteLater defers the deletion to the event loop, so pointers handed out earlier stay valid
    // until control returns there.
    entry->deleteLater();
}

QList<QObject *> PortTable::entries() const
{
    QList<QObject *> list;
    list.reserve(m_infos.size());
    for (PortInfo *info : m_infos)
        list.append(info);
    return list;
}

void PortTable::recordApiForward(
    const QString &bindIp, int port, const QString &city, const QString &country, const QString &isp)
{
    auto fill = [&](QObject *line) {
        line->setProperty("qIp", bindIp);
        line->setProperty("qCity", city);
        line->setProperty("qCountry", country);
        line->setProperty("qIsp", isp);
    };
    for (PortInfo *info : qAsConst(m_infos)) {
        // Free entries are passed over even when their port matches.
        if (!info->qUsed())
            continue;
        // Each entry is tested for the address before the port, so the first used entry in table
        // order that matches either one wins.
        if (info->qLineInfo() && lineText(info->qLineInfo(), "qIp") == bindIp) {
            info->setQPort(port);
            info->setQUsed(true);
            info->setQAllocate(QStringLiteral("Allocate"));
            return;
        }
        if (info->qPort() == port) {
            if (info->qLineInfo())
                fill(info->qLineInfo());
            return;
        }
    }
    // When nothing matched, the new line is a child of the new entry, which is itself a child of
    // m_owner.
    auto *info = new PortInfo(port, &m_owner);
    auto *line = new ProxyServerInfo(info);
    fill(line);
    info->setQLineInfo(line);
    info->setQUsed(true);
    info->setQLineType(QStringLiteral("api"));
    info->setQAllocate(QStringLiteral("Allocate"));
    m_infos.append(info);
}
