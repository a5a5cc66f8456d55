/*
 * Parses HTTP form bodies into an ordered list of name and value pairs. readForm() chooses by
 * media type: URL-encoded bodies go through readUrlEncoded() and percentDecode(), and multipart
 * bodies go through readMultipart(), which walks the boundary delimiters and names each part from
 * its Content-Disposition header. Any other type gives NotAForm, and a multipart parse failure
 * gives Malformed with no fields. Caps on part count, boundary length and part header size bound
 * the work.
 */
#include "http/form.h"

#include "http/message.h"

#include <optional>

namespace http {

namespace {

constexpr size_t kMaxParts = 1000;
constexpr size_t kMaxBoundary = 200;
constexpr size_t kMaxPartHeaders = 8192;

std::string_view trimmed(std::string_view text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::string_view mediaType(std::string_view contentType)
{
    // e.g. "multipart/form-data; boundary=x" gives "multipart/form-data".
    return trimmed(contentType.substr(0, contentType.find(';')));
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Parameters after the first ';' of a header value, e.g. ` name="a"; filename="b"`.
std::optional<std::string> parameter(std::string_view value, std::string_view wanted)
{
    // Scans items between semicolons and returns the first whose name matches, ignoring case.
    // Surrounding quotes are removed, but escapes inside them are not handled.
    size_t pos = value.find(';');
    while (pos != std::string_view::npos) {
        const size_t next = value.find(';', pos + 1);
        const std::string_view item = trimmed(value.substr(pos + 1, next - pos - 1));
        const size_t eq = item.find('=');
        if (eq != std::string_view::npos && equalsIgnoringCase(trimmed(item.substr(0, eq)), wanted)) {
            std::string_view found = trimmed(item.substr(eq + 1));
            if (found.size() >= 2 && found.front() == '"' && found.back() == '"')
                found = found.substr(1, found.size() - 2);
            return std::string(found);
        }
        pos = next;
    }
    return std::nullopt;
}

// The field name from a part's header block ("Content-Disposition: form-data; name=...").
std::optional<std::string> partName(std::string_view headers)
{
    size_t pos = 0;
    // Each header line ends at CRLF. The block has no trailing CRLF, so its last line ends at the
    // block's end.
    while (pos <= headers.size()) {
        size_t end = headers.find("\r\n", pos);
        if (end == std::string_view::npos)
            end = headers.size();
        const std::string_view line = headers.substr(pos, end - pos);
        const size_t colon = line.find(':');
        if (colon != std::string_view::npos
            && equalsIgnoringCase(trimmed(line.substr(0, colon)), "content-disposition")) {
            const std::string_view value = trimmed(line.substr(colon + 1));
            // A disposition other than form-data gives no name, which makes the whole body
            // Malformed.
            if (!equalsIgnoringCase(trimmed(value.substr(0, value.find(';'))), "form-data"))
                return std::nullopt;
            return parameter(value, "name");
        }
        pos = end + 2;
    }
    return std::nullopt;
}

std::optional<FormFields> readMultipart(std::string_view body, const std::string &boundary)
{
    // Rejects an empty boundary, since "--" alone would match far too much, and caps the search
    // string at 200.
    if (boundary.empty() || boundary.size() > kMaxBoundary)
        return std::nullopt;
    const std::string delimiter = "--" + boundary;
    const std::string nextDelimiter = "\r\n" + delimiter;
    // Any preamble before the first delimiter is skipped.
    size_t pos = body.find(delimiter);
    if (pos == std::string_view::npos)
        return std::nullopt;
    FormFields fields;
    for (;;) {
        pos += delimiter.size();
        // "--" right after a delimiter marks the closing delimiter; the epilogue after it is
        // ignored.
        if (body.substr(pos, 2) == "--")
            return fields;
        // The part-count cap is checked here, before another part is read.
        if (body.substr(pos, 2) != "\r\n" || fields.size() >= kMaxParts)
            return std::nullopt;
        pos += 2;
        const size_t headersEnd = body.find("\r\n\r\n", pos);
        if (headersEnd == std::string_view::npos || headersEnd - pos > kMaxPartHeaders)
            return std::nullopt;
        auto name = partName(body.substr(pos, headersEnd - pos));
        if (!name)
            return std::nullopt;
        const size_t contentStart = headersEnd + 4;
        // The part's content ends before the CRLF that starts the next delimiter; that CRLF
        // belongs to the delimiter, not to the value.
        const size_t next = body.find(nextDelimiter, contentStart);
        if (next == std::string_view::npos)
            return std::nullopt;
        fields.emplace_back(std::move(*name), std::string(body.substr(contentStart, next - contentStart)));
        // Moves past the CRLF so pos sits at "--boundary" and the next turn skips the delimiter.
        pos = next + 2;
    }
}

} // namespace

std::string percentDecode(std::string_view text, bool plusIsSpace)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A '%' needs two more characters. Invalid or cut-off escapes such as "%zz" or a trailing
        // "%4" are copied literally.
        if (c == '%' && i + 2 < text.size()) {
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += char(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += plusIsSpace && c == '+' ? ' ' : c;
    }
    return out;
}

FormFields readUrlEncoded(std::string_view text)
{
    FormFields fields;
    size_t pos = 0;
    // Using <= reads the item after the last '&'. Empty items, as in "a=1&&b=2", are skipped.
    while (pos <= text.size()) {
        size_t end = text.find('&', pos);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view item = text.substr(pos, end - pos);
        if (!item.empty()) {
            const size_t eq = item.find('=');
            const std::string_view name = item.substr(0, eq);
            // A name without '=' gets an empty value, e.g. "flag" gives ("flag", "").
            const std::string_view value
                = eq == std::string_view::npos ? std::string_view() : item.substr(eq + 1);
            fields.emplace_back(percentDecode(name, true), percentDecode(value, true));
        }
        pos = end + 1;
    }
    return fields;
}

std::string multipartBoundary(std::string_view contentType)
{
    return parameter(contentType, "boundary").value_or(std::string());
}

Form readForm(std::string_view contentType, std::string_view body)
{
    // An empty body gives a default Form whatever the content type.
    if (body.empty())
        return {};
    const std::string_view type = mediaType(contentType);
    if (equalsIgnoringCase(type, "application/x-www-form-urlencoded"))
        return { Form::Kind::Fields, readUrlEncoded(body) };
    if (!equalsIgnoringCase(type, "multipart/form-data"))
        return { Form::Kind::NotAForm, {} };
    auto fields = readMultipart(body, multipartBoundary(contentType));
    if (!fields)
        return { Form::Kind::Malformed, {} };
    return { Form::Kind::Fields, std::move(*fields) };
}

} // namespace http
