#pragma once

#include <QByteArray>
#include <QString>

#include <string>
#include <string_view>
#include <vector>

// A forward-only reader of JSON text (UTF-8) for large files of which only a few members are wanted: the
// caller walks the structure and reads those members straight into its own records, skipping the rest,
// without building a document. Skipped values are checked as strictly as read ones. It takes the texts
// Qt's reader (QJsonDocument) takes, leniencies included (control characters in strings, any byte
// after a backslash, ".5" and "1.", a byte order mark), and refuses what Qt refuses (numbers out
// of double range, nesting over 1024). The first error stops it: every later call fails.
//
//     JsonCursor json(text);
//     if (json.beginArray()) {
//         while (json.nextElement()) { if (json.type() == JsonCursor::Type::String) json.readString(&s); else
//         json.skip(); }
//     }
//     bool whole = json.atEnd();
class JsonCursor
{
public:
    enum class Type { Invalid, Object, Array, String, Number, Bool, Null };

    explicit JsonCursor(const QByteArray &text);

    // The kind of the value at the cursor; Invalid after an error or at the end of the text.
    Type type();

    // Enters the object or array at the cursor; false (and an error) when the value is of another kind.
    bool beginObject();
    bool beginArray();
    // In an object: moves to the next member and gives its key (valid until the next call); false after the
    // closing brace, which it consumes, or on an error. The member's value must then be read or skipped.
    bool nextMember(std::string_view *key);
    // In an array: true when another element follows (read or skip it); false after the closing bracket.
    bool nextElement();

    bool readString(QString *out);
    bool readNumber(double *out);
    // Skips one value of any kind, checking it.
    bool skip();

    // True when only white space follows and no error occurred.
    bool atEnd();
    bool failed() const { return m_failed; }

private:
    static constexpr int kMaxDepth = 1024;

    void skipSpace();
    bool fail();
    bool expect(char c);
    bool enter(char open);
    bool nextInContainer(char close);
    // The body of a string at the cursor (after the opening quote); *escaped tells whether it holds escapes.
    bool scanString(const char **begin, const char **end, bool *escaped);
    static void decodeEscaped(const char *begin, const char *end, QString *out);
    bool skipNumber();
    bool scanNumber(double *value);
    bool scanNumberGrammar();
    bool skipLiteral(const char *word);
    bool skipValue(int depth);

    QByteArray m_text; // keeps the bytes alive
    const char *m_pos;
    const char *m_end;
    std::vector<char> m_first; // per open container: no element read yet
    std::string m_keyBuffer; // a key that held escapes, decoded
    bool m_failed = false;
};
