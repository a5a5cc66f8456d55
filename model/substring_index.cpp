/*
 * Builds the posting lists behind the case-insensitive substring search and answers searches from
 * them. add lower-cases each text and records every one- and two-unit piece under its position, so
 * lists stay ascending; compute picks candidate positions from those lists, or scans a narrow set
 * of groups, sorts matches into starting and other ones, and copies out the texts. search and
 * keepLargeAnswers share the kept-answer store, which every add empties, so keepLargeAnswers has
 * to run after the last add.
 */
#include "model/substring_index.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace {

// Units below 128 get direct slots in m_asciiSlot; every other piece goes through m_otherSlot.
constexpr int kAscii = 128;
// Set on every pair key: a single unit's key is below 65536 and a pair packs its units into the
// low 32 bits, so the two kinds never collide and key < kPairTag picks out singles.
constexpr quint64 kPairTag = quint64(1) << 40;
// Answers this long are kept; all kept answers together hold at most kMaxKeptEntries texts (16 MiB).
constexpr int kKeepFrom = 4096;
// Answers this long are made ahead, when the index is built: a first search would take over a millisecond.
constexpr int kMakeAheadFrom = 20000;
// 2 * 1024 * 1024 = 2097152 texts across all kept answers.
constexpr int kMaxKeptEntries = 2 * 1024 * 1024;
// A longer key whose rarest pair is in this many texts narrows them down with its second rarest pair.
constexpr size_t kIntersectFrom = 256;

// First two units of a lower-cased text, to tell starting matches apart without reading the text.
quint32 headOf(const QString &lowered)
{
    // First unit goes in the high half and second in the low: "ab" gives 0x00610062, "a" gives
    // 0x00610000, an empty text 0.
    const quint32 first = lowered.isEmpty() ? 0 : lowered.at(0).unicode();
    const quint32 second = lowered.size() < 2 ? 0 : lowered.at(1).unicode();
    return (first << 16) | second;
}

} // namespace

int SubstringIndex::beginGroup()
{
    // A group starts at the current size, so a group begun with no texts before the next begins is
    // empty: its end equals the next start.
    m_groupStart.push_back(size());
    return groupCount() - 1;
}

int SubstringIndex::groupEnd(int group) const
{
    // The last group runs to the end of the texts.
    return group + 1 < groupCount() ? m_groupStart[group + 1] : size();
}

// Assigning a fresh index drops texts, groups, postings and kept answers together.
void SubstringIndex::clear()
{
    *this = SubstringIndex();
}

void SubstringIndex::add(const QString &text)
{
    if (m_groupStart.empty())
        beginGroup();
    // Any added text can change a kept answer, so all are dropped.
    m_kept.clear();
    m_keptEntries = 0;
    // Made on first add: 128 single slots plus 128 * 128 pair slots, 16512 in all, each -1 until
    // its piece is seen.
    if (m_asciiSlot.empty())
        m_asciiSlot.assign(kAscii + kAscii * kAscii, -1);
    const int position = size();
    const QString lowered = text.toLower();
    m_texts.append(text);
    m_lowered.append(lowered);
    m_groupOf.push_back(groupCount() - 1);
    m_head.push_back(headOf(lowered));
    const QChar *units = lowered.constData();
    // For "abc" the pieces are a, ab, b, bc, c; since positions only grow, each posting list stays
    // ascending, which the duplicate check and the intersection rely on.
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
    // Pair slot: "ab" maps to 128 + 97 * 128 + 98 = 12642; a pair with any non-ASCII unit gives -1
    // and goes to the hash.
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
        // Non-ASCII pieces are found or inserted in the hash with -1, then get a list below just
        // like an unused ASCII slot.
        other = m_otherSlot.find(key);
        if (other == m_otherSlot.end())
            other = m_otherSlot.insert(key, -1);
    }
    // A reference into the slot table or the hash, so assigning the new list index below stores it
    // in place.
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
    // Before the first add the ASCII table is empty and every piece has no list.
    const int slot = ascii >= 0 ? (m_asciiSlot.empty() ? -1 : m_asciiSlot[ascii])
                                : m_otherSlot.value(pieceKey(piece, length), -1);
    return slot < 0 ? nullptr : &m_postings[slot];
}

const SubstringIndex::Postings *SubstringIndex::candidatesFor(const QString &key, Postings *scratch) const
{
    // A key of one or two units has an exact list: every text in it holds the key.
    if (key.size() <= 2)
        return postingsOf(key.constData(), key.size());
    const Postings *rarest = nullptr;
    const Postings *second = nullptr;
    // Every pair of the key must occur in a matching text, so a pair with no list means no text
    // can match.
    for (int i = 0; i + 1 < key.size(); ++i) {
        const Postings *list = postingsOf(key.constData() + i, 2);
        if (!list)
            return nullptr;
        if (!rarest || list->size() < rarest->size()) {
            second = rarest;
            rarest = list;
        } else if (list != rarest && (!second || list->size() < second->size())) {
            second = list;
        }
    }
    // Below 256 texts the rarest list is scanned directly; either way the candidates are a
    // superset that compute checks with containsText.
    if (!second || rarest->size() < kIntersectFrom)
        return rarest;
    // Texts holding both of the key's rarest pairs: far fewer to check than either list.
    scratch->clear();
    std::set_intersection(
        rarest->begin(), rarest->end(), second->begin(), second->end(), std::back_inserter(*scratch));
    return scratch;
}

bool SubstringIndex::containsText(const QString &text, const QString &key)
{
    // Compares raw UTF-16 units with no case folding; compute passes lower-cased texts and keys.
    const std::u16string_view haystack(reinterpret_cast<const char16_t *>(text.utf16()), size_t(text.size()));
    const std::u16string_view needle(reinterpret_cast<const char16_t *>(key.utf16()), size_t(key.size()));
    return haystack.find(needle) != std::u16string_view::npos;
}

bool SubstringIndex::startsWithText(const QString &text, const QString &key)
{
    // A key longer than the text never matches; otherwise the key's units are compared with the
    // text's first ones.
    return text.size() >= key.size() && std::equal(key.begin(), key.end(), text.begin());
}

int SubstringIndex::allowedCount(const std::vector<char> &allowedGroups) const
{
    int count = 0;
    for (int group = 0; group < groupCount(); ++group) {
        // Reads one flag per group, so the vector must be at least groupCount long; compute checks
        // this before any call.
        if (allowedGroups[group])
            count += groupEnd(group) - m_groupStart[group];
    }
    return count;
}

QStringList SubstringIndex::everything(const std::vector<char> *allowedGroups) const
{
    QStringList result;
    result.reserve(allowedGroups ? allowedCount(*allowedGroups) : size());
    // Last group first and each group from its end gives reverse list order overall, the order
    // starting matches take.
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
    // Filtered answers are never kept, since the store is keyed by the key alone.
    if (allowedGroups)
        return compute(key, allowedGroups);
    const auto kept = m_kept.constFind(key);
    if (kept != m_kept.constEnd())
        return *kept;
    const QStringList answer = compute(key, nullptr);
    // Only answers of 4096 texts or more are kept; smaller ones are computed again on each search.
    if (answer.size() >= kKeepFrom)
        keep(key, answer);
    return answer;
}

namespace {

// An answer made ahead: its list, filled at fixed places (starting matches from the front backwards).
struct AnswerInMaking
{
    ushort unit = 0;
    // Texts whose first lower-cased unit is unit; they fill the front of list and the others
    // follow them.
    int startingCount = 0;
    int startingPlaced = 0;
    int othersPlaced = 0;
    // Position of the last text placed, so a text holding unit several times is placed once.
    int lastText = -1;
    QStringList list;
};

// Empty strings of the given length, so an answer can be written at fixed indexes.
QStringList listOfSize(int size)
{
    QStringList list;
    list.reserve(size);
    for (int i = 0; i < size; ++i)
        list.append(QString());
    return list;
}

} // namespace

QVector<ushort> SubstringIndex::frequentUnits() const
{
    QVector<QPair<size_t, ushort>> bySize;
    // ASCII single units come from the direct slots, others from hash keys below kPairTag.
    for (int unit = 0; unit < kAscii && !m_asciiSlot.empty(); ++unit) {
        const int slot = m_asciiSlot[unit];
        if (slot >= 0 && int(m_postings[slot].size()) >= kMakeAheadFrom)
            bySize.append({ m_postings[slot].size(), ushort(unit) });
    }
    for (auto it = m_otherSlot.cbegin(); it != m_otherSlot.cend(); ++it) {
        if (it.key() < kPairTag && int(m_postings[it.value()].size()) >= kMakeAheadFrom)
            bySize.append({ m_postings[it.value()].size(), ushort(it.key()) });
    }
    std::sort(bySize.begin(), bySize.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    QVector<ushort> units;
    // The budget starts at size(), the empty key's answer, which is kept too. With 100000 texts
    // and units in 900000 and 800000 texts both fit (1800000); a next unit in 300000 would reach
    // 2100000 > 2097152 and ends the loop, even if smaller ones after it would fit.
    int entries = size();
    for (const auto &entry : bySize) {
        entries += int(entry.first);
        if (entries > kMaxKeptEntries)
            break;
        units.append(entry.second);
    }
    return units;
}

void SubstringIndex::compactTexts()
{
    QVector<QString> texts;
    QVector<QString> lowered;
    texts.reserve(size());
    lowered.reserve(size());
    for (int position = 0; position < size(); ++position) {
        const QString &text = m_texts[position];
        // Each text is copied from its own pointer and size, making fresh copies in position
        // order.
        texts.append(QString(text.constData(), text.size()));
        const QString &low = m_lowered[position];
        // A lowered text equal to its original shares that copy rather than taking a second
        // buffer.
        lowered.append(low == text ? texts.last() : QString(low.constData(), low.size()));
    }
    m_texts.swap(texts);
    m_lowered.swap(lowered);
}

// All these answers are made in one pass over the texts, so each text is fetched from memory once rather
// than once per answer it belongs to: that fetch is most of what an answer costs.
void SubstringIndex::keepLargeAnswers()
{
    m_kept.clear();
    m_keptEntries = 0;
    compactTexts();
    // With fewer than 20000 texts no unit's list can reach kMakeAheadFrom, so nothing is made
    // ahead.
    if (size() < kMakeAheadFrom)
        return;
    std::vector<AnswerInMaking> answers;
    // Maps each UTF-16 unit to its answer's index, -1 for units not made ahead.
    std::vector<int> answerOf(0x10000, -1);
    for (const ushort unit : frequentUnits()) {
        AnswerInMaking answer;
        answer.unit = unit;
        // frequentUnits only returns units that have a list, so this pointer is never null.
        const Postings &postings = *postingsOf(reinterpret_cast<const QChar *>(&unit), 1);
        for (const int position : postings)
            answer.startingCount += (m_head[position] >> 16) == unit;
        answer.list = listOfSize(int(postings.size()));
        answerOf[unit] = int(answers.size());
        answers.push_back(std::move(answer));
    }
    QStringList everything = listOfSize(size());
    for (int position = 0; position < size(); ++position) {
        const QString &text = m_texts[position];
        // Position p goes to index size() - 1 - p, the same reverse order everything() gives.
        everything[size() - 1 - position] = text;
        const QString &lowered = m_lowered[position];
        for (const QChar c : lowered) {
            const int index = answerOf[c.unicode()];
            // Skips units not made ahead and a unit already met earlier in the same text.
            if (index < 0 || answers[index].lastText == position)
                continue;
            AnswerInMaking &answer = answers[index];
            answer.lastText = position;
            // With startingCount 3, starting texts at positions 5, 9, 12 land at indexes 2, 1, 0;
            // other texts fill indexes 3 onwards.
            if ((m_head[position] >> 16) == answer.unit)
                answer.list[answer.startingCount - 1 - answer.startingPlaced++] = text;
            else
                answer.list[answer.startingCount + answer.othersPlaced++] = text;
        }
    }
    // frequentUnits held these answers' total within kMaxKeptEntries, so none of these keep calls
    // empties the store.
    keep(QString(), everything);
    for (AnswerInMaking &answer : answers)
        keep(QString(QChar(answer.unit)), answer.list);
}

void SubstringIndex::keep(const QString &key, const QStringList &answer) const
{
    // When the new answer would pass the budget, the whole store is dropped first and only this
    // answer remains.
    if (m_keptEntries + answer.size() > kMaxKeptEntries) {
        m_kept.clear();
        m_keptEntries = 0;
    }
    m_kept.insert(key, answer);
    m_keptEntries += answer.size();
}

QStringList SubstringIndex::compute(const QString &key, const std::vector<char> *allowedGroups) const
{
    // A flag vector shorter than the group count gives an empty answer.
    if (allowedGroups && int(allowedGroups->size()) < groupCount())
        return {};
    if (key.isEmpty())
        return everything(allowedGroups);
    Postings scratch;
    const Postings *candidates = candidatesFor(key, &scratch);
    if (!candidates)
        return {};

    const bool shortKey = key.size() <= 2;
    const quint32 keyHead = headOf(key);
    std::vector<int> starting;
    std::vector<int> others;
    auto take = [&](int position) {
        // Short keys decide from m_head (one unit compares the first unit, two units the first
        // two); longer keys compare the lowered text's start.
        const bool starts = shortKey
            ? (key.size() == 1 ? (m_head[position] >> 16) == (keyHead >> 16) : m_head[position] == keyHead)
            : startsWithText(m_lowered[position], key);
        (starts ? starting : others).push_back(position);
    };

    if (allowedGroups && allowedCount(*allowedGroups) < int(candidates->size())) {
        // A narrow filter (one country's cities) is cheaper to scan than the key's posting list.
        for (int group = 0; group < groupCount(); ++group) {
            if (!(*allowedGroups)[group])
                continue;
            // Here short keys are checked with containsText too, since these positions do not come
            // from the key's list.
            for (int position = m_groupStart[group]; position < groupEnd(group); ++position) {
                if (containsText(m_lowered[position], key))
                    take(position);
            }
        }
    } else {
        for (const int position : *candidates) {
            if (allowedGroups && !(*allowedGroups)[m_groupOf[position]])
                continue;
            // Short-key candidates all hold the key; longer ones are a superset and need the text
            // check.
            if (shortKey || containsText(m_lowered[position], key))
                take(position);
        }
    }

    QStringList result;
    result.reserve(int(starting.size() + others.size()));
    // Both branches visit positions in ascending order, so walking starting backwards puts the
    // latest starting match first while others stay in list order.
    for (auto it = starting.rbegin(); it != starting.rend(); ++it)
        result.append(m_texts[*it]);
    for (const int position : others)
        result.append(m_texts[position]);
    return result;
}
