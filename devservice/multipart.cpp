/*
 * Splits a multipart/form-data body into name and content pairs in body order. boundaryOf reads
 * the boundary from the content type, then parseMultipart walks from one delimiter to the next,
 * with fieldName pulling each part's name from its header block. Any step that does not match, or
 * that passes one of the size limits, fails the whole form instead of returning the parts read so
 * far.
 */
#include "devservice/multipart.h"

#include <QRegularExpression>

namespace devservice {

namespace {

constexpr int kMaxParts = 1000;
constexpr int kMaxBoundary = 200;
constexpr int kMaxHeaderBlock = 8192;

QByteArray boundaryOf(const QByteArray &contentType)
{
    // Takes a quoted or a bare boundary: boundary="ab c" gives "ab c", boundary=xyz; charset=x
    // gives "xyz".
    static const QRegularExpression re(
        QStringLiteral("boundary=(\"([^\"]*)\"|([^;\\s]*))"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(QString::fromLatin1(contentType));
    if (!m.hasMatch())
        return {};
    return (m.captured(2).isEmpty() ? m.captured(3) : m.captured(2)).toLatin1();
}

std::optional<QByteArray> fieldName(const QByteArray &headers)
{
    static const QRegularExpression re(QStringLiteral("^content-disposition:\\s*form-data\\s*;(.*)$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
    // Anchored at the start or just after a ';', so filename="..." is never read as the name.
    static const QRegularExpression nameRe(QStringLiteral("(?:^|;)\\s*name=\"([^\"]*)\""));
    const QRegularExpressionMatch m = re.match(QString::fromUtf8(headers));
    if (!m.hasMatch())
        return std::nullopt;
    const QRegularExpressionMatch n = nameRe.match(m.captured(1));
    if (!n.hasMatch())
        return std::nullopt;
    return n.captured(1).toUtf8();
}

} // namespace

std::optional<FormFields> parseMultipart(const QByteArray &body, const QByteArray &contentType)
{
    const QByteArray boundary = boundaryOf(contentType);
    if (boundary.isEmpty() || boundary.size() > kMaxBoundary)
        return std::nullopt;
    const QByteArray delimiter = "--" + boundary;
    // Anything before the first delimiter is skipped.
    int pos = body.indexOf(delimiter);
    if (pos < 0)
        return std::nullopt;
    FormFields fields;
    while (true) {
        pos += delimiter.size();
        if (body.mid(pos, 2) == "--")
            return fields;
        if (body.mid(pos, 2) != "\r\n" || fields.size() >= kMaxParts)
            return std::nullopt;
        pos += 2;
        const int headersEnd = body.indexOf("\r\n\r\n", pos);
        if (headersEnd < 0 || headersEnd - pos > kMaxHeaderBlock)
            return std::nullopt;
        const auto name = fieldName(body.mid(pos, headersEnd - pos));
        if (!name)
            return std::nullopt;
        const int contentStart = headersEnd + 4;
        // Content runs up to the CRLF before the next delimiter; pos then lands on that delimiter,
        // so the loop checks it again for "--" or CRLF.
        const int next = body.indexOf("\r\n" + delimiter, contentStart);
        if (next < 0)
            return std::nullopt;
        fields.append({ *name, body.mid(contentStart, next - contentStart) });
        pos = next + 2;
    }
}

} // namespace devservice
