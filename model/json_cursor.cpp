/*
 * Implements the forward-only JSON reader. A pointer walks the byte array, and the stack m_first
 * holds one flag per open container. Every error funnels through fail, which sets m_failed and
 * jumps to the end, so later calls see Invalid or fail. Callers enter containers with beginObject
 * or beginArray, step with nextMember or nextElement, and read or skip each value; skipValue
 * checks skipped values with the same string and number rules. Strings are scanned for validity
 * first, and decoded from their escapes only when they hold any; otherwise they are converted
 * straight from UTF-8.
 */
#include "model/json_cursor.h"

#include <charconv>
#include <cstring>

namespace {

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int hexValue(char c)
{
    // Only called on bytes isHexDigit accepted; c | 0x20 lowers 'A'-'F' to 'a'-'f', so 'B' gives
    // 11.
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool inRange(unsigned char c, unsigned char low, unsigned char high)
{
    return c >= low && c <= high;
}

// Length of the well-formed UTF-8 sequence starting with a byte >= 0x80 at p; 0 when it is not one
// (overlong forms, encoded surrogates and code points past U+10FFFF included).
int utf8SequenceLength(const unsigned char *p, const unsigned char *end)
{
    const unsigned char lead = p[0];
    // C0, C1 and F5 upward never lead a sequence: C0 and C1 could only start overlong two-byte
    // forms, and F5 upward would encode values past U+10FFFF.
    const int length = lead >= 0xC2 && lead <= 0xDF ? 2
        : lead >= 0xE0 && lead <= 0xEF              ? 3
        : lead >= 0xF0 && lead <= 0xF4              ? 4
                                                    : 0;
    // A sequence cut off by the end of the text is refused here.
    if (length == 0 || end - p < length)
        return 0;
    // Second-byte ranges are narrowed: E0 needs A0 or more against overlong three-byte forms, ED
    // stops at 9F to exclude surrogates, F0 needs 90 or more against overlong four-byte forms, and
    // F4 stops at 8F to stay within U+10FFFF.
    unsigned char low = 0x80, high = 0xBF;
    if (lead == 0xE0)
        low = 0xA0;
    else if (lead == 0xED)
        high = 0x9F;
    else if (lead == 0xF0)
        low = 0x90;
    else if (lead == 0xF4)
        high = 0x8F;
    if (!inRange(p[1], low, high))
        return 0;
    for (int i = 2; i < length; ++i) {
        if (!inRange(p[i], 0x80, 0xBF))
            return 0;
    }
    return length;
}

// QString::fromUtf8 drops a byte order mark at the start of its input, but inside a string with escapes
// Qt's reader keeps every one, so a run of the string is decoded with its leading marks kept.
void appendKeepingByteOrderMarks(QString *out, const char *from, const char *to)
{
    while (to - from >= 3 && std::memcmp(from, "\xEF\xBB\xBF", 3) == 0) {
        out->append(QChar(0xFEFF));
        from += 3;
    }
    out->append(QString::fromUtf8(from, int(to - from)));
}

} // namespace

// m_pos and m_end point into the cursor's own m_text, so they stay valid whatever the caller later
// does with its array.
JsonCursor::JsonCursor(const QByteArray &text)
    : m_text(text)
    , m_pos(m_text.constData())
    , m_end(m_text.constData() + m_text.size())
{
    // A byte order mark, as some editors write, is not part of the text.
    if (m_text.startsWith("\xef\xbb\xbf"))
        m_pos += 3;
}

bool JsonCursor::fail()
{
    // After the jump every later skipSpace and type finds no input, so one error ends all reading.
    m_failed = true;
    m_pos = m_end;
    return false;
}

void JsonCursor::skipSpace()
{
    // Only the four JSON white-space bytes are skipped; other control bytes outside strings become
    // errors.
    while (m_pos < m_end && (*m_pos == ' ' || *m_pos == '\n' || *m_pos == '\r' || *m_pos == '\t'))
        ++m_pos;
}

bool JsonCursor::expect(char c)
{
    skipSpace();
    if (m_pos == m_end || *m_pos != c)
        return fail();
    ++m_pos;
    return true;
}

JsonCursor::Type JsonCursor::type()
{
    skipSpace();
    // m_failed is checked as well as the end, so type stays Invalid after any error.
    if (m_failed || m_pos == m_end)
        return Type::Invalid;
    switch (*m_pos) {
    case '{':
        return Type::Object;
    case '[':
        return Type::Array;
    case '"':
        return Type::String;
    case 't':
    case 'f':
        return Type::Bool;
    case 'n':
        return Type::Null;
    default:
        // A leading '.' counts as a number because ".5" is accepted; '+' does not.
        return *m_pos == '-' || *m_pos == '.' || isDigit(*m_pos) ? Type::Number : Type::Invalid;
    }
}

bool JsonCursor::enter(char open)
{
    // The 1025th nested container fails, since 1024 open entries already fill the stack.
    if (m_failed || int(m_first.size()) >= kMaxDepth || !expect(open))
        return fail();
    // 1 marks that no entry of this container has been read yet, so no comma is expected before
    // the first.
    m_first.push_back(1);
    return true;
}

bool JsonCursor::beginObject()
{
    return enter('{');
}

bool JsonCursor::beginArray()
{
    return enter('[');
}

// Moves past the separator before the next entry of the innermost container; false at its end.
bool JsonCursor::nextInContainer(char close)
{
    // Stepping with no open container, such as nextElement before beginArray, is an error.
    if (m_failed || m_first.empty())
        return fail();
    skipSpace();
    if (m_pos == m_end)
        return fail();
    // The closing character is taken both for an empty container and after the last entry; popping
    // lets the enclosing container continue.
    if (*m_pos == close) {
        ++m_pos;
        m_first.pop_back();
        return false;
    }
    // First entry: no comma is expected, and the cleared flag makes every later entry need one.
    if (m_first.back()) {
        m_first.back() = 0;
        return true;
    }
    if (*m_pos != ',')
        return fail();
    ++m_pos;
    skipSpace();
    // A close right after a comma is a trailing comma, as in [1,], and fails.
    if (m_pos == m_end || *m_pos == close)
        return fail();
    return true;
}

bool JsonCursor::nextElement()
{
    return nextInContainer(']');
}

bool JsonCursor::nextMember(std::string_view *key)
{
    // nextInContainer leaves m_pos on a non-space byte, so the key's opening quote can be checked
    // directly.
    if (!nextInContainer('}'))
        return false;
    const char *begin = nullptr;
    const char *end = nullptr;
    bool escaped = false;
    if (*m_pos != '"' || !scanString(&begin, &end, &escaped) || !expect(':'))
        return fail();
    // An escaped key is decoded into m_keyBuffer, which the next escaped key overwrites; an
    // unescaped key points straight into m_text.
    if (escaped) {
        QString decoded;
        decodeEscaped(begin, end, &decoded);
        m_keyBuffer = decoded.toStdString();
        *key = m_keyBuffer;
    } else {
        *key = std::string_view(begin, size_t(end - begin));
    }
    return true;
}

bool JsonCursor::scanString(const char **begin, const char **end, bool *escaped)
{
    // Precondition: m_pos is on the opening quote, which every caller has checked.
    ++m_pos; // the opening quote
    *begin = m_pos;
    *escaped = false;
    while (m_pos < m_end) {
        const unsigned char c = static_cast<unsigned char>(*m_pos);
        // Bytes below 0x20 reach the last branch and are accepted like any other ASCII byte.
        if (c == '"') {
            *end = m_pos++;
            return true;
        }
        if (c == '\\') {
            *escaped = true;
            if (++m_pos == m_end)
                return fail();
            const char e = *m_pos++;
            if (e == 'u') {
                if (m_end - m_pos < 4 || !isHexDigit(m_pos[0]) || !isHexDigit(m_pos[1])
                    || !isHexDigit(m_pos[2]) || !isHexDigit(m_pos[3]))
                    return fail();
                m_pos += 4;
            }
            // Any other byte after a backslash stands for itself, as Qt's reader takes it.
        } else if (c >= 0x80) {
            // A byte of 0x80 or more must start a complete well-formed sequence: C3 A9 advances by
            // 2, a lone 80 fails.
            const int length = utf8SequenceLength(reinterpret_cast<const unsigned char *>(m_pos),
                reinterpret_cast<const unsigned char *>(m_end));
            if (length == 0)
                return fail();
            m_pos += length;
        } else {
            ++m_pos;
        }
    }
    // The text ended before the closing quote.
    return fail();
}

// The body was checked by scanString; escapes become UTF-16 units as they stand (a lone surrogate too).
void JsonCursor::decodeEscaped(const char *begin, const char *end, QString *out)
{
    out->clear();
    const char *run = begin;
    // run marks the start of the pending unescaped bytes, flushed before each escape and once more
    // at the end.
    for (const char *p = begin; p < end;) {
        if (*p != '\\') {
            ++p;
            continue;
        }
        appendKeepingByteOrderMarks(out, run, p);
        const char e = p[1];
        if (e == 'u') {
            out->append(QChar(
                ushort(hexValue(p[2]) << 12 | hexValue(p[3]) << 8 | hexValue(p[4]) << 4 | hexValue(p[5]))));
            p += 6;
        } else {
            static const char kFrom[] = "bfnrt";
            static const char kTo[] = "\b\f\n\r\t";
            const char *mapped = std::strchr(kFrom, e);
            // strchr also finds the terminating NUL when e is 0, hence the e check; 'n' sits at
            // index 2 of kFrom and maps to kTo[2], a newline.
            if (mapped && e) {
                out->append(QLatin1Char(kTo[mapped - kFrom]));
            } else if (static_cast<signed char>(e) >= 0) {
                // Any other ASCII byte stands for itself, so \" gives a quote and \q gives q.
                out->append(QLatin1Char(e));
            } else {
                // Qt's reader widens a byte over 0x7F with its sign and writes the result as a surrogate
                // pair; texts written by Qt read back the same here.
                const uint wide = uint(int(static_cast<signed char>(e)));
                out->append(QChar(QChar::highSurrogate(wide)));
                out->append(QChar(QChar::lowSurrogate(wide)));
            }
            p += 2;
        }
        run = p;
    }
    appendKeepingByteOrderMarks(out, run, end);
}

bool JsonCursor::readString(QString *out)
{
    // type() skips white space and refuses anything but a quote, which meets scanString's
    // precondition.
    if (type() != Type::String)
        return fail();
    const char *begin = nullptr;
    const char *end = nullptr;
    bool escaped = false;
    if (!scanString(&begin, &end, &escaped))
        return false;
    if (escaped)
        decodeEscaped(begin, end, out);
    else
        *out = QString::fromUtf8(begin, int(end - begin));
    return true;
}

bool JsonCursor::skipNumber()
{
    // The value is discarded but still converted, so a skipped number out of double range fails as
    // a read one does.
    double value = 0;
    return scanNumber(&value);
}

// A number that does not fit a double (1e400, 1e-400) is refused, as Qt's reader refuses it.
bool JsonCursor::scanNumber(double *value)
{
    const char *begin = m_pos;
    if (!scanNumberGrammar())
        return false;
    // The ptr check refuses a parse that stopped short of the text the grammar accepted.
    const std::from_chars_result result = std::from_chars(begin, m_pos, *value);
    if (result.ec != std::errc() || result.ptr != m_pos)
        return fail();
    return true;
}

// RFC 8259 numbers, plus the two forms Qt's reader also takes: no digit before the point (".5") and none
// after it ("1.").
bool JsonCursor::scanNumberGrammar()
{
    auto digits = [this] {
        const char *start = m_pos;
        while (m_pos < m_end && isDigit(*m_pos))
            ++m_pos;
        return m_pos - start;
    };
    if (m_pos < m_end && *m_pos == '-')
        ++m_pos;
    qsizetype count = 0;
    // A leading zero is taken alone, so in [012] the "12" is left where a comma or bracket is
    // needed and fails there.
    if (m_pos < m_end && *m_pos == '0') {
        ++m_pos;
        count = 1;
    } else {
        count = digits();
    }
    if (m_pos < m_end && *m_pos == '.') {
        ++m_pos;
        // Digits on both sides of the point count together, so "." or "-" alone has none and
        // fails.
        count += digits();
    }
    if (count == 0)
        return fail();
    if (m_pos < m_end && (*m_pos == 'e' || *m_pos == 'E')) {
        ++m_pos;
        if (m_pos < m_end && (*m_pos == '+' || *m_pos == '-'))
            ++m_pos;
        // An exponent needs at least one digit, so "1e" and "1e+" fail.
        if (digits() == 0)
            return fail();
    }
    return true;
}

bool JsonCursor::readNumber(double *out)
{
    if (type() != Type::Number)
        return fail();
    return scanNumber(out);
}

bool JsonCursor::skipLiteral(const char *word)
{
    const size_t length = std::strlen(word);
    // Only the exact word is compared; in "truex" the following x is left for the separator check
    // to refuse.
    if (size_t(m_end - m_pos) < length || std::memcmp(m_pos, word, length) != 0)
        return fail();
    m_pos += length;
    return true;
}

bool JsonCursor::skipValue(int depth)
{
    // depth starts from the number of containers the caller has entered, so skipping keeps the
    // same 1024 limit as enter.
    if (depth >= kMaxDepth)
        return fail();
    const char *begin = nullptr;
    const char *end = nullptr;
    bool escaped = false;
    switch (type()) {
    case Type::String:
        return scanString(&begin, &end, &escaped);
    case Type::Number:
        return skipNumber();
    case Type::Bool:
        // type() has only looked at the first letter, so the whole word is checked here.
        return skipLiteral(*m_pos == 't' ? "true" : "false");
    case Type::Null:
        return skipLiteral("null");
    case Type::Object:
    case Type::Array: {
        // Skipped containers leave m_first alone; the depth argument alone tracks their nesting.
        const bool isObject = *m_pos == '{';
        const char close = isObject ? '}' : ']';
        ++m_pos;
        skipSpace();
        if (m_pos < m_end && *m_pos == close) {
            ++m_pos;
            return true;
        }
        for (;;) {
            if (isObject) {
                skipSpace();
                // Each member needs a string key and a colon before its value; a bare value inside
                // braces fails.
                if (m_pos == m_end || *m_pos != '"' || !scanString(&begin, &end, &escaped) || !expect(':'))
                    return fail();
            }
            if (!skipValue(depth + 1))
                return false;
            skipSpace();
            if (m_pos == m_end)
                return fail();
            if (*m_pos == close) {
                ++m_pos;
                return true;
            }
            // Anything but a comma between entries fails; {"a":1,} fails next round at the key
            // check, and [1,] fails when skipValue sees the bracket.
            if (*m_pos++ != ',')
                return fail();
        }
    }
    case Type::Invalid:
        break;
    }
    return fail();
}

bool JsonCursor::skip()
{
    return skipValue(int(m_first.size()));
}

bool JsonCursor::atEnd()
{
    skipSpace();
    // Trailing white space is allowed; any other byte means more than one value or stray text.
    return !m_failed && m_pos == m_end;
}
