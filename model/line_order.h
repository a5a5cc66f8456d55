#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVector>

class ProxyServerInfo;

// Column keys by which the screens sort lists of lines (ProxyServerInfo).
enum class LineKey {
    Address, // the integer before the first dot of qIp only
    Latency, // qPing
    Country, // qCountry
    State, // qState
    City, // qCity
    Postal, // qZip
    Isp, // qIsp
    BindTime, // qBindTime
    OnLine, // qOnLine
    Expiry, // qExpired
};
// The keys of the line list are the first seven.
constexpr int kLineKeyCount = 7;
constexpr int kAllLineKeyCount = 10;

// What the sorting reads of one line, taken on the line's own thread so that the sort itself can run on
// another one without touching the object.
struct LineSortKeys
{
    int address = 0;
    int ping = 0;
    int bindTime = 0;
    int expired = 0;
    QString country;
    QString state;
    QString city;
    QString postal;
    QString isp;
    QString onLine;

    static LineSortKeys of(const ProxyServerInfo &line);
};

// The keys of each line of lines; an element that is not ProxyServerInfo gets empty keys.
QVector<LineSortKeys> sortKeysOf(const QList<QObject *> &lines);

// Positions into keys in ascending order of key (stable: equal keys keep their order). Texts compare
// case-sensitively, code unit by code unit; numbers as numbers. Safe on any thread.
QVector<int> sortedOrder(const QVector<LineSortKeys> &keys, LineKey key);

// The elements of lines at the positions of order.
QList<QObject *> inOrder(const QList<QObject *> &lines, const QVector<int> &order);

// The lines in ascending order of key. Elements that are not ProxyServerInfo keep their places relative to
// each other at the end.
QList<QObject *> sortedLines(const QList<QObject *> &lines, LineKey key);

// A sorted copy as the screens want it shown: as it is, or from its last element to its first.
QList<QObject *> displayOrder(const QList<QObject *> &sortedCopy, bool descending);
