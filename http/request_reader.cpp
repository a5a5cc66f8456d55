/*
 * Parses HTTP/1.x requests incrementally from bytes appended by feed. advance looks for the blank
 * line that ends the head, then parses and checks the head once, then waits until Content-Length
 * body bytes are buffered. Each failure goes through refuse, which records an HTTP status and
 * makes Refused final. take hands out the finished request and restarts parsing on any pipelined
 * bytes left in the buffer.
 */
#include "http/request_reader.h"

#include "http/form.h"

#include <algorithm>

namespace http {

namespace {

// Eighteen digits stay below 10^18, which fits in unsigned long long, so stoull below cannot
// overflow.
constexpr size_t kMaxLengthDigits = 18;

bool isTokenChar(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool isToken(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), isTokenChar);
}

// Header values may hold any byte but control characters (tabs excepted); UTF-8 passes.
bool isFieldValue(std::string_view text)
{
    return std::none_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && c != '\t') || byte == 0x7F;
    });
}

std::string_view trimmed(std::string_view text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// True when a comma-separated header value lists the token.
bool listsToken(std::string_view value, std::string_view token)
{
    size_t pos = 0;
    // Looping while pos <= size also checks the empty piece after a trailing comma, and pos then
    // passes size and ends the loop. Example: "keep-alive, close" matches "close" on its second
    // piece.
    while (pos <= value.size()) {
        size_t end = value.find(',', pos);
        if (end == std::string_view::npos)
            end = value.size();
        if (equalsIgnoringCase(trimmed(value.substr(pos, end - pos)), token))
            return true;
        pos = end + 1;
    }
    return false;
}

} // namespace

RequestReader::RequestReader(const Limits &limits)
    : m_limits(limits)
{ }

bool RequestReader::wantsContinue() const
{
    return m_status == Status::NeedMore && m_headRead && m_expectContinue;
}

RequestReader::Status RequestReader::feed(const char *data, size_t size)
{
    // Bytes fed while Complete or Refused are dropped; only take returns the reader to NeedMore.
    if (m_status != Status::NeedMore)
        return m_status;
    m_buffer.append(data, size);
    return advance();
}

RequestReader::Status RequestReader::refuse(int status)
{
    m_refusal = status;
    m_status = Status::Refused;
    // Refused ignores all later input, so the buffer and its capacity are released.
    m_buffer.clear();
    m_buffer.shrink_to_fit();
    return m_status;
}

RequestReader::Status RequestReader::advance()
{
    if (!m_headRead) {
        // Empty lines before a request are allowed (some clients end a body with an extra CRLF).
        size_t blank = 0;
        while (m_buffer.compare(blank, 2, "\r\n") == 0)
            blank += 2;
        if (blank > 0) {
            m_buffer.erase(0, blank);
            m_scanned = 0;
        }
        const size_t end = m_buffer.find("\r\n\r\n", m_scanned);
        if (end == std::string::npos) {
            // Resuming three bytes back finds a terminator split across reads: a buffer ending in
            // "\r\n\r" is searched again from that "\r" when the "\n" arrives.
            m_scanned = m_buffer.size() < 3 ? 0 : m_buffer.size() - 3;
            // A first line longer than its limit with no line end yet is refused before the head
            // limit is reached.
            if (m_buffer.find("\r\n") == std::string::npos && m_buffer.size() > m_limits.maxRequestLine)
                return refuse(414);
            if (m_buffer.size() > m_limits.maxHead + 2)
                return refuse(431);
            return m_status = Status::NeedMore;
        }
        if (end > m_limits.maxHead)
            return refuse(431);
        m_request = Request();
        // parseHead has already called refuse on failure, so m_status is Refused here.
        if (!parseHead(std::string_view(m_buffer).substr(0, end)))
            return m_status;
        m_headRead = true;
        m_headSize = end + 4;
    }
    // Bytes beyond the body stay in the buffer for the next request. Example: head 100 bytes,
    // Content-Length 10, buffer 115 bytes: Complete, with 5 bytes left for take to pass on.
    if (m_buffer.size() - m_headSize < m_bodySize)
        return m_status = Status::NeedMore;
    return m_status = Status::Complete;
}

bool RequestReader::parseHead(std::string_view head)
{
    size_t lineEnd = head.find("\r\n");
    if (!parseRequestLine(head.substr(0, lineEnd)))
        return false;
    size_t count = 0;
    while (lineEnd != std::string_view::npos) {
        const size_t start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        if (++count > m_limits.maxHeaders) {
            refuse(431);
            return false;
        }
        if (!parseHeaderLine(
                head.substr(start, lineEnd == std::string_view::npos ? lineEnd : lineEnd - start)))
            return false;
    }
    return applyHeaders();
}

bool RequestReader::parseRequestLine(std::string_view line)
{
    if (line.size() > m_limits.maxRequestLine) {
        refuse(414);
        return false;
    }
    const size_t first = line.find(' ');
    const size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
    // Exactly two spaces are required: "GET / HTTP/1.1" splits into method, target and version; a
    // missing or extra space is 400.
    if (second == std::string_view::npos || line.find(' ', second + 1) != std::string_view::npos) {
        refuse(400);
        return false;
    }
    const std::string_view method = line.substr(0, first);
    const std::string_view target = line.substr(first + 1, second - first - 1);
    const std::string_view version = line.substr(second + 1);
    // Only origin-form targets starting with '/' pass; isFieldValue lets tabs through, so they are
    // refused separately.
    if (!isToken(method) || target.empty() || target.front() != '/' || !isFieldValue(target)
        || target.find('\t') != std::string_view::npos) {
        refuse(400);
        return false;
    }
    if (version.substr(0, 5) != "HTTP/") {
        refuse(400);
        return false;
    }
    // Anything starting "HTTP/" but not 1.0 or 1.1, such as "HTTP/2.0", is answered 505 rather
    // than 400.
    if (version != "HTTP/1.1" && version != "HTTP/1.0") {
        refuse(505);
        return false;
    }
    m_request.method = std::string(method);
    m_request.minorVersion = version.back() - '0';
    const size_t question = target.find('?');
    // Only the path is percent-decoded, with '+' kept; the query is passed on raw.
    m_request.path = percentDecode(target.substr(0, question), false);
    if (question != std::string_view::npos)
        m_request.query = std::string(target.substr(question + 1));
    if (m_request.path.find('\0') != std::string::npos) {
        refuse(400);
        return false;
    }
    return true;
}

bool RequestReader::parseHeaderLine(std::string_view line)
{
    const size_t colon = line.find(':');
    // A line that starts with white space continues the previous one (obsolete folding): refused.
    if (colon == std::string_view::npos || !isToken(line.substr(0, colon))) {
        refuse(400);
        return false;
    }
    const std::string_view value = trimmed(line.substr(colon + 1));
    if (!isFieldValue(value)) {
        refuse(400);
        return false;
    }
    m_request.headers.push_back({ std::string(line.substr(0, colon)), std::string(value) });
    return true;
}

bool RequestReader::applyHeaders()
{
    std::string length;
    for (const Header &header : m_request.headers) {
        if (equalsIgnoringCase(header.name, "transfer-encoding")) {
            // Any Transfer-Encoding header, chunked or not, is refused: bodies must come with
            // Content-Length.
            refuse(411);
            return false;
        }
        if (!equalsIgnoringCase(header.name, "content-length"))
            continue;
        // Only plain digits pass, so signs, blanks and lists like "5, 5" are 400; repeated
        // Content-Length headers must carry the identical string.
        if (header.value.empty() || header.value.size() > kMaxLengthDigits
            || header.value.find_first_not_of("0123456789") != std::string::npos
            || (!length.empty() && header.value != length)) {
            refuse(400);
            return false;
        }
        length = header.value;
    }
    m_bodySize = length.empty() ? 0 : size_t(std::stoull(length));
    if (m_bodySize > m_limits.maxBody) {
        refuse(413);
        return false;
    }
    m_expectContinue = m_bodySize > 0 && equalsIgnoringCase(m_request.header("expect"), "100-continue");
    const std::string connection = m_request.header("connection");
    // HTTP/1.1 keeps the connection unless Connection lists close; HTTP/1.0 closes unless it lists
    // keep-alive.
    m_request.keepAlive = m_request.minorVersion == 1 ? !listsToken(connection, "close")
                                                      : listsToken(connection, "keep-alive");
    return true;
}

// Call only after Complete; it resets all per-request state.
Request RequestReader::take()
{
    Request request = std::move(m_request);
    const size_t end = m_headSize + m_bodySize;
    if (end == m_buffer.size()) {
        // The usual case: nothing follows, and the body leaves without a copy.
        request.body = std::move(m_buffer);
        request.body.erase(0, m_headSize);
        m_buffer = std::string();
    } else {
        request.body = m_buffer.substr(m_headSize, m_bodySize);
        m_buffer = m_buffer.substr(end); // a fresh buffer: it does not keep the capacity of this request
    }
    m_request = Request();
    m_scanned = 0;
    m_headRead = false;
    m_headSize = 0;
    m_bodySize = 0;
    m_expectContinue = false;
    m_status = Status::NeedMore;
    // Pipelined bytes are parsed at once, so status() may already be Complete or Refused for the
    // next request when take returns.
    if (!m_buffer.empty())
        advance();
    return request;
}

} // namespace http
