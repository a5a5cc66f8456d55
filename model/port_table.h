#pragma once

#include "model/port_session.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVector>

class PortInfo;

// Ports the client itself uses, which never get an entry in the port table.
struct ReservedPorts
{
    int apiPort = 0; // the transit service's control port
    int programPort = 0; // the program-proxy port
    int driverServerPort = 0; // the two ports of the agent channel
    int agentListenPort = 0;

    bool contains(int port) const;
    // checkCustomPort: a port the user picks may not be the API port or either agent-channel port.
    bool acceptsCustomPort(int port) const;
};

// One row of getPortForwordList, as qml_get_use_ip_info carries it.
struct PortForwardRow
{
    QString nowIP;
    QString nowPort;
    QString type; // "1" bound, "0" free
    QString bindip;
    QString bindcity;
    QString country;
    QString isp;
    QString lineType;
    QString allocate;
};

// A static line's port whose binding the expiry check looked at.
struct LongPortVerdict
{
    PortInfo *entry = nullptr;
    QObject *line = nullptr;
    qint64 bindTime = 0;
    int expired = 1; // the line's new qExpired
    bool release = false; // outlived: release the port and drop the line of the day with its address
};

// The local port table: one PortInfo per port of the range start port .. start port + port count - 1,
// minus the reserved ports, plus bound entries left outside after the range shrank. The table owns its
// entries; the screens get them as QObjects. Lines are read through their properties (qIp, qBindTime, ...)
// and never owned here.
class PortTable
{
public:
    PortTable();
    ~PortTable();
    PortTable(const PortTable &) = delete;
    PortTable &operator=(const PortTable &) = delete;

    int startPort() const { return m_startPort; }
    void setStartPort(int value) { m_startPort = value; }
    int portCount() const { return m_portCount; }
    void setPortCount(int value) { m_portCount = value; }
    // getPortRange: "Forword " + first port + "-" + (first port + count).
    QString portRange() const;

    // getPortInfoList.
    QList<QObject *> entries() const;
    PortInfo *entry(int port) const;
    // check_Port_isUsed.
    bool anyInUse() const;

    // createPortInfoList: bound entries with a line are kept (those outside the range first), every other
    // port of the range gets a new free entry. Answers how many bound entries were kept.
    int rebuild(const ReservedPorts &reserved);
    // clearPortList: every entry goes, the range gets new free entries.
    void reset(const ReservedPorts &reserved);

    // A binding was answered: the port's entry gets the line. Answers the line bound there before, if it
    // was another one (its qBindPort goes back to 0), else nullptr. Nothing happens without an entry.
    QObject *bind(int port, QObject *line, const QString &lineType);
    // Free entries, line and all, that hold a line with this address (a line of the day or favourite
    // bound again moves ports). Answers their ports.
    QList<int> freeEntriesWithAddress(const QString &ip);
    // No line, not used, no line type.
    void markFree(int port);
    // The answer of "/api/del_port_session": not used, no line type. False when the port has no entry.
    bool release(int port);
    // The answer of "/api/freed_proxy_port".
    void releaseAll();

    // The first entry, in table order, neither bound nor held by another program.
    int firstFreePort(const QSet<int> &heldElsewhere) const;

    // The 30 s check of bound static lines ("long"): their qExpired, and which ports have outlived their
    // binding. Changes nothing.
    QVector<LongPortVerdict> checkLongPorts(qint64 now, const SessionAgeLimits &limits) const;

    // An API forwarding the diversion agent reported ("bind_ip", "port", "city", "country", "Isp"). Among the
    // used entries, the first whose line has that address takes the port; else the first on that port takes
    // the line values; else a new used "api" entry is appended with a line of its own (owned by the entry).
    void recordApiForward(
        const QString &bindIp, int port, const QString &city, const QString &country, const QString &isp);

    // getPortForwordList, one row per entry; localAddress is the transit service's address.
    QVector<PortForwardRow> forwardRows(const QString &localAddress) const;

    // setPortNumStr: for each port of the range whether another program holds it, then the two counts.
    static QString portReport(int startPort, int portCount, const QSet<int> &heldElsewhere);

private:
    void addFreeEntry(int port);
    void discard(PortInfo *entry);

    int m_startPort = 10000;
    int m_portCount = 30;
    QList<PortInfo *> m_infos;
    // Parent of the entries, so that QML never takes them for its own to collect.
    QObject m_owner;
};
