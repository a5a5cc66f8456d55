/*
 * Reads a DNS response just far enough to learn the question name and the IPv4 addresses in its
 * answer records, and tests whether a name lies at or below a domain. Names are followed through
 * compression pointers with a jump limit, and each read is bounds-checked first. Any malformed
 * part makes parse return false, and answer may already be partly filled by then.
 */
#include "agent/dns_answer.h"
#include <QStringList>

namespace dns_answer {

namespace {

constexpr int kHeaderSize = 12;
constexpr int kMaxJumps = 16;

// Big-endian: bytes 0x01 0xBB give 443.
quint16 read16(const QByteArray &m, int at)
{
    return quint16((quint8(m.at(at)) << 8) | quint8(m.at(at + 1)));
}

quint32 read32(const QByteArray &m, int at)
{
    return (quint32(read16(m, at)) << 16) | read16(m, at + 2);
}

// Reads a (possibly compressed) name at `at`; `at` moves past it in the message. False when malformed.
bool readName(const QByteArray &m, int &at, QString *name)
{
    // position walks the bytes while at is set only once: just past the first pointer if one is
    // met, else just past the closing zero byte.
    int position = at;
    int jumps = 0;
    bool jumped = false;
    QStringList labels;
    for (;;) {
        if (position >= m.size())
            return false;
        const quint8 length = quint8(m.at(position));
        // Top two bits set mark a two-byte pointer whose low 14 bits are an offset, so 0xC0 0x0C
        // points to offset 12, where the question name starts.
        if ((length & 0xC0) == 0xC0) {
            // The jump limit stops pointer loops, such as a pointer aimed at itself.
            if (position + 1 >= m.size() || ++jumps > kMaxJumps)
                return false;
            if (!jumped)
                at = position + 2;
            jumped = true;
            position = read16(m, position) & 0x3FFF;
            continue;
        }
        // Lengths whose top bits are 01 or 10 are not plain label lengths and are refused.
        if (length & 0xC0)
            return false;
        ++position;
        if (length == 0)
            break;
        if (position + length > m.size())
            return false;
        // Labels are taken as Latin-1, and the joined name is lower-cased so that later
        // comparisons ignore case.
        labels << QString::fromLatin1(m.mid(position, length));
        position += length;
    }
    if (!jumped)
        at = position;
    if (name)
        *name = labels.join(QLatin1Char('.')).toLower();
    return true;
}

} // namespace

bool parse(const QByteArray &message, DnsAnswer &answer)
{
    if (message.size() < kHeaderSize)
        return false;
    const quint16 flags = read16(message, 2);
    // Bit 0x8000 of the flags is the response bit, and exactly one question is required.
    if (!(flags & 0x8000) || read16(message, 4) != 1)
        return false; // not a response, or not one question
    const int answers = read16(message, 6);
    int at = kHeaderSize;
    if (!readName(message, at, &answer.name) || at + 4 > message.size())
        return false;
    at += 4; // type, class
    for (int i = 0; i < answers; ++i) {
        if (!readName(message, at, nullptr) || at + 10 > message.size())
            return false;
        const quint16 type = read16(message, at);
        const quint16 klass = read16(message, at + 2);
        const quint32 ttl = read32(message, at + 4);
        const int length = read16(message, at + 8);
        at += 10;
        if (at + length > message.size())
            return false;
        // Only class-1, type-1 records with 4 bytes of data are kept, as a 32-bit value built from
        // the big-endian bytes. Other records are stepped over by their length.
        if (type == 1 && klass == 1 && length == 4)
            answer.addresses.append({ read32(message, at), ttl });
        at += length;
    }
    return true;
}

bool isWithin(const QString &name, const QString &domain)
{
    if (domain.isEmpty())
        return false;
    // Matches the whole name or a label boundary: "a.example.com" is within "example.com", but
    // "badexample.com" is not.
    return name.compare(domain, Qt::CaseInsensitive) == 0
        || name.endsWith(QLatin1Char('.') + domain, Qt::CaseInsensitive);
}

} // namespace dns_answer
