#pragma once

#include <QList>
#include <QObject>

// Column keys by which the screens sort lists of lines (ProxyServerInfo).
enum class LineKey {
    Address, // the integer before the first dot of qIp only
    Latency, // qPing
    Country, // qCountry
    State, // qState
    City, // qCity
    Postal, // qZip
    Isp, // qIsp
};
constexpr int kLineKeyCount = 7;

// The lines in ascending order of key; texts compare case-sensitively, code unit by code unit. Each key is
// read once per line, so one call costs one sort. Elements that are not ProxyServerInfo keep their places
// relative to each other at the end.
QList<QObject *> sortedLines(const QList<QObject *> &lines, LineKey key);

// A sorted copy as the screens want it shown: as it is, or from its last element to its first.
QList<QObject *> displayOrder(const QList<QObject *> &sortedCopy, bool descending);
