#include "model/substring_index.h"

#include <algorithm>

namespace {

constexpr int kAscii = 128;
constexpr quint64 kPairTag = quint64(1) << 40;

// First two units of a lower-cased text, to tell starting matches apart without reading the text.
quint32 headOf(const QString &lowered)
{
    const quint32 first = lowered.isEmpty() ? 0 : lowered.at(0).unicode();
    const quint32 second = lowered.size() < 2 ? 0 : lowered.at(1).unicode();
    return (first << 16) | second;
}

} // namespace

int SubstringIndex::beginGroup()
{
    m_groupStart.push_back(size());
    return groupCount() - 1;
}

int SubstringIndex::groupEnd(int group) const
{
    return group + 1 < groupCount() ? m_groupStart[group + 1] : size();
}

void SubstringIndex::clear()
{
    *this = SubstringIndex();
}

void SubstringIndex::add(const QString &text)
{
    if (m_groupStart.empty())
        beginGroup();
    if (m_asciiSlot.empty())
        m_asciiSlot.assign(kAscii + kAscii * kAscii, -1);
    const int position = size();
    const QString lowered = text.toLower();
    m_texts.append(text);
    m_lowered.append(lowered);
    m_groupOf.push_back(groupCount() - 1);
    m_head.push_back(headOf(lowered));
    const QChar *units = lowered.constData();
    for (int i = 0; i < lowered.size(); ++i) {
        addPiece(units + i, 1, position);
        if (i + 1 < lowered.size())
            addPiece(units + i, 2, position);
    }
}

int SubstringIndex::asciiSlotIndex(const QChar *piece, int length)
{
    const ushort first = piece[0].unicode();
    if (first >= kAscii)
        return -1;
    if (length == 1)
        return first;
    const ushort second = piece[1].unicode();
    return second < kAscii ? kAscii + first * kAscii + second : -1;
}

quint64 SubstringIndex::pieceKey(const QChar *piece, int length)
{
    return length == 1 ? piece[0].unicode()
                       : (kPairTag | (quint64(piece[0].unicode()) << 16) | piece[1].unicode());
}

void SubstringIndex::addPiece(const QChar *piece, int length, int position)
{
    const int ascii = asciiSlotIndex(piece, length);
    auto other = m_otherSlot.end();
    if (ascii < 0) {
        const quint64 key = pieceKey(piece, length);
        other = m_otherSlot.find(key);
        if (other == m_otherSlot.end())
            other = m_otherSlot.insert(key, -1);
    }
    int &slot = ascii >= 0 ? m_asciiSlot[ascii] : other.value();
    if (slot == -1) {
        slot = int(m_postings.size());
        m_postings.emplace_back();
    }
    Postings &list = m_postings[slot];
    // A text holding the piece twice is listed once.
    if (list.empty() || list.back() != position)
        list.push_back(position);
}

const SubstringIndex::Postings *SubstringIndex::postingsOf(const QChar *piece, int length) const
{
    const int ascii = asciiSlotIndex(piece, length);
    const int slot = ascii >= 0 ? (m_asciiSlot.empty() ? -1 : m_asciiSlot[ascii])
                                : m_otherSlot.value(pieceKey(piece, length), -1);
    return slot < 0 ? nullptr : &m_postings[slot];
}

const SubstringIndex::Postings *SubstringIndex::candidatesFor(const QString &key) const
{
    if (key.size() <= 2)
        return postingsOf(key.constData(), key.size());
    const Postings *rarest = nullptr;
    for (int i = 0; i + 1 < key.size(); ++i) {
        const Postings *list = postingsOf(key.constData() + i, 2);
        if (!list)
            return nullptr;
        if (!rarest || list->size() < rarest->size())
            rarest = list;
    }
    return rarest;
}

int SubstringIndex::allowedCount(const std::vector<char> &allowedGroups) const
{
    int count = 0;
    for (int group = 0; group < groupCount(); ++group) {
        if (allowedGroups[group])
            count += groupEnd(group) - m_groupStart[group];
    }
    return count;
}

QStringList SubstringIndex::everything(const std::vector<char> *allowedGroups) const
{
    QStringList result;
    result.reserve(allowedGroups ? allowedCount(*allowedGroups) : size());
    for (int group = groupCount() - 1; group >= 0; --group) {
        if (allowedGroups && !(*allowedGroups)[group])
            continue;
        for (int position = groupEnd(group) - 1; position >= m_groupStart[group]; --position)
            result.append(m_texts[position]);
    }
    return result;
}

QStringList SubstringIndex::search(const QString &key, const std::vector<char> *allowedGroups) const
{
    if (allowedGroups && int(allowedGroups->size()) < groupCount())
        return {};
    if (key.isEmpty())
        return everything(allowedGroups);
    const Postings *candidates = candidatesFor(key);
    if (!candidates)
        return {};

    const bool shortKey = key.size() <= 2;
    const quint32 keyHead = headOf(key);
    std::vector<int> starting;
    std::vector<int> others;
    auto take = [&](int position) {
        const bool starts = shortKey
            ? (key.size() == 1 ? (m_head[position] >> 16) == (keyHead >> 16) : m_head[position] == keyHead)
            : m_lowered[position].startsWith(key);
        (starts ? starting : others).push_back(position);
    };

    if (allowedGroups && allowedCount(*allowedGroups) < int(candidates->size())) {
        // A narrow filter (one country's cities) is cheaper to scan than the key's posting list.
        for (int group = 0; group < groupCount(); ++group) {
            if (!(*allowedGroups)[group])
                continue;
            for (int position = m_groupStart[group]; position < groupEnd(group); ++position) {
                if (m_lowered[position].contains(key))
                    take(position);
            }
        }
    } else {
        for (const int position : *candidates) {
            if (allowedGroups && !(*allowedGroups)[m_groupOf[position]])
                continue;
            if (shortKey || m_lowered[position].contains(key))
                take(position);
        }
    }

    QStringList result;
    result.reserve(int(starting.size() + others.size()));
    for (auto it = starting.rbegin(); it != starting.rend(); ++it)
        result.append(m_texts[*it]);
    for (const int position : others)
        result.append(m_texts[position]);
    return result;
}
