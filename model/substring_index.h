#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include <vector>

// Case-insensitive "contains" search over a fixed list of texts, answered in the order the catalogue
// screens show: entries whose lower-cased text starts with the key first, in reverse list order, then the
// other matches in list order. An empty key matches everything, all as starting matches.
//
// Texts come in consecutive groups (the cities of one state, the ISPs of one country) so a search can be
// limited to some groups. Every one- and two-character piece of the lower-cased texts has a posting list
// (ascending positions), so the short keys the screens send on each keystroke touch only the entries that
// match; longer keys check the texts holding their two rarest two-character pieces.
//
// Large unfiltered answers are kept once made: the screens send the same short keys again and again, and
// copying a hundred thousand texts into an answer is what such a search costs. For the main thread: a
// search may fill that store, so one index is never searched from two threads at once.
class SubstringIndex
{
public:
    // Starts a new group; the texts added next belong to it. Answers its number.
    int beginGroup();
    // Adds a text to the current group (a group is begun when there is none).
    void add(const QString &text);
    void clear();

    int size() const { return int(m_texts.size()); }
    int groupCount() const { return int(m_groupStart.size()); }
    const QString &text(int position) const { return m_texts[position]; }
    // Position of the first text of group and one past its last.
    int groupBegin(int group) const { return m_groupStart[group]; }
    int groupEnd(int group) const;

    // key: already simplified and lower-cased. allowedGroups: one flag per group, or null for every group.
    QStringList search(const QString &key, const std::vector<char> *allowedGroups = nullptr) const;
    // To call once all texts are added. Lays the texts out anew in one block (the parse leaves them spread
    // over the heap, and reading them is what a search costs), then makes and keeps the unfiltered answers
    // to the empty key and to every single character found in many texts, so even the first keystroke
    // finds its answer made.
    void keepLargeAnswers();

    // Plain comparisons of UTF-16 units, without Qt's general search set-up for each short text.
    static bool containsText(const QString &text, const QString &key);
    static bool startsWithText(const QString &text, const QString &key);

private:
    using Postings = std::vector<int>;

    static int asciiSlotIndex(const QChar *piece, int length);
    static quint64 pieceKey(const QChar *piece, int length);
    void addPiece(const QChar *piece, int length, int position);
    const Postings *postingsOf(const QChar *piece, int length) const;
    // Every text holding the key (short keys), or a superset to check (longer keys, possibly made in
    // scratch); null when none can hold it.
    const Postings *candidatesFor(const QString &key, Postings *scratch) const;
    int allowedCount(const std::vector<char> &allowedGroups) const;
    QStringList everything(const std::vector<char> *allowedGroups) const;
    // Single units found in at least kMakeAheadFrom texts, most frequent first, as many as the kept
    // answers may hold.
    QVector<ushort> frequentUnits() const;
    void compactTexts();
    QStringList compute(const QString &key, const std::vector<char> *allowedGroups) const;
    void keep(const QString &key, const QStringList &answer) const;

    QVector<QString> m_texts;
    QVector<QString> m_lowered;
    std::vector<int> m_groupOf;
    std::vector<quint32> m_head; // first two units of each lower-cased text
    std::vector<int> m_groupStart;
    // Posting lists by one- or two-character piece; an ASCII pair or single character has a direct slot.
    std::vector<Postings> m_postings;
    std::vector<int> m_asciiSlot; // 128 single characters, then 128 * 128 pairs; -1 when unused
    QHash<quint64, int> m_otherSlot;
    mutable QHash<QString, QStringList> m_kept; // unfiltered answers by key
    mutable int m_keptEntries = 0;
};
