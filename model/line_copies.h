#pragma once

#include "model/line_order.h"

#include <QList>
#include <QObject>
#include <QVector>

#include <array>

// A screen's sort type number and the key it sorts by.
struct LineOrder
{
    int typeinfo;
    LineKey key;
};

// The row of `table` for a sort type number, or nullptr.
template<size_t N> const LineOrder *findLineOrder(const LineOrder (&table)[N], int typeinfo)
{
    for (const LineOrder &row : table) {
        if (row.typeinfo == typeinfo)
            return &row;
    }
    return nullptr;
}

// The pre-sorted copies of one displayed list of lines, one per key. They are a cache of the list: any
// change to the list makes them stale (invalidate), and a stale copy is sorted again before it is shown,
// so the screens never see a copy that misses a line or holds one already released.
//
// The sort can run elsewhere: take the list's keys and generation on its own thread, compute the orders
// with computeOrders on any thread, and hand them to adopt on the list's thread, which drops them when the
// list changed meanwhile.
class LineCopies
{
public:
    explicit LineCopies(QVector<LineKey> keys);

    const QVector<LineKey> &keys() const { return m_keys; }
    quint64 generation() const { return m_generation; }
    void invalidate() { ++m_generation; }
    // Whether every copy was sorted from the list as it is now.
    bool isCurrent() const;

    // Sorts every copy of lines now.
    void rebuild(const QList<QObject *> &lines);
    // Orders (one per key, in the order of keys()) computed from lines at generation. False, and nothing
    // taken, when the list changed since.
    bool adopt(quint64 generation, const QList<QObject *> &lines, const QVector<QVector<int>> &orders);
    // The copy of key for lines (sorted first when stale); empty for a key this list has no copy of.
    QList<QObject *> copy(LineKey key, const QList<QObject *> &lines);

    static QVector<QVector<int>> computeOrders(const QVector<LineSortKeys> &keys, const QVector<LineKey> &by);

private:
    QVector<LineKey> m_keys;
    std::array<QList<QObject *>, kAllLineKeyCount> m_copies;
    std::array<quint64, kAllLineKeyCount> m_sortedAt {};
    quint64 m_generation = 1;
};
