/*
 * Keeps, for each sort key in m_keys, a copy of the lines list in that key's order, marked with
 * the generation it was sorted at. rebuild sorts for every key at once, and adopt installs orders
 * computed for a given generation only if it is still the current one. copy re-sorts a single key
 * lazily when its copy is stale.
 */
#include "model/line_copies.h"

LineCopies::LineCopies(QVector<LineKey> keys)
    : m_keys(std::move(keys))
{ }

bool LineCopies::isCurrent() const
{
    for (LineKey key : m_keys) {
        if (m_sortedAt[size_t(key)] != m_generation)
            return false;
    }
    return true;
}

void LineCopies::rebuild(const QList<QObject *> &lines)
{
    adopt(m_generation, lines, computeOrders(sortKeysOf(lines), m_keys));
}

bool LineCopies::adopt(quint64 generation, const QList<QObject *> &lines, const QVector<QVector<int>> &orders)
{
    // Orders computed for another generation are refused; orders must hold one list per key, in
    // the order of m_keys.
    if (generation != m_generation || orders.size() != m_keys.size())
        return false;
    for (int i = 0; i < m_keys.size(); ++i) {
        const size_t k = size_t(m_keys.at(i));
        m_copies[k] = inOrder(lines, orders.at(i));
        m_sortedAt[k] = m_generation;
    }
    return true;
}

QList<QObject *> LineCopies::copy(LineKey key, const QList<QObject *> &lines)
{
    // A key outside m_keys gets an empty list rather than a sort.
    if (!m_keys.contains(key))
        return {};
    const size_t k = size_t(key);
    if (m_sortedAt[k] != m_generation) {
        m_copies[k] = inOrder(lines, sortedOrder(sortKeysOf(lines), key));
        m_sortedAt[k] = m_generation;
    }
    return m_copies[k];
}

QVector<QVector<int>> LineCopies::computeOrders(const QVector<LineSortKeys> &keys, const QVector<LineKey> &by)
{
    QVector<QVector<int>> orders;
    orders.reserve(by.size());
    for (LineKey key : by)
        orders.append(sortedOrder(keys, key));
    return orders;
}
