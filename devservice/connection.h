#pragma once

namespace httplib {
struct Request;
}

namespace devservice {

// Closes the request's connection without an answer.
void dropConnection(const httplib::Request &req);

// Acknowledges what the peer sent so far at once. Clients that write a request's head and body separately
// otherwise wait for the delayed ACK (about 40 ms) before the body leaves them.
void acknowledgeNow(const httplib::Request &req);

} // namespace devservice
