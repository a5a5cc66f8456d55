#pragma once

#include "http/message.h"

#include <cstddef>
#include <string>

namespace http {

struct Limits
{
    size_t maxRequestLine = 8 * 1024;
    size_t maxHead = 16 * 1024; // request line and header lines together
    size_t maxHeaders = 64;
    size_t maxBody = 64 * 1024;
};

// Reads HTTP/1.x requests from a connection's bytes, one after the other, and refuses a request as soon as it
// breaks a limit or the syntax, so a connection never holds more than one head and one body within the
// limits. Bodies need a Content-Length; Transfer-Encoding is refused.
class RequestReader
{
public:
    enum class Status { NeedMore, Complete, Refused };

    explicit RequestReader(const Limits &limits);

    Status feed(const char *data, size_t size);
    Status status() const { return m_status; }
    // The HTTP status of a refusal: 400, 411, 413, 414, 431 or 505.
    int refusal() const { return m_refusal; }
    // No byte of the next request has arrived yet.
    bool idle() const { return m_buffer.empty(); }
    // The head is read, it asked for "100-continue" and the body is still to come.
    bool wantsContinue() const;
    bool headRead() const { return m_headRead; }

    // The complete request; the reader goes on with any bytes that followed it.
    Request take();

private:
    Status advance();
    Status refuse(int status);
    bool parseHead(std::string_view head);
    bool parseRequestLine(std::string_view line);
    bool parseHeaderLine(std::string_view line);
    bool applyHeaders();

    const Limits m_limits;
    std::string m_buffer;
    size_t m_scanned = 0; // where the search for the end of the head goes on
    Status m_status = Status::NeedMore;
    int m_refusal = 0;
    bool m_headRead = false;
    size_t m_headSize = 0;
    size_t m_bodySize = 0;
    bool m_expectContinue = false;
    Request m_request;
};

} // namespace http
