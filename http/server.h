#pragma once

#include "http/message.h"
#include "http/request_reader.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

typedef struct ssl_ctx_st SSL_CTX;

namespace http {

using Handler = std::function<Response(const Request &)>;

// A request goes to the first lane that accepts it and runs on that lane's threads, so slow work on one path
// cannot hold up the others. A lane with a full queue answers 503 at once.
struct Lane
{
    std::function<bool(const Request &)> accepts; // empty: every request
    Handler handler;
    int threads = 4;
    size_t maxQueued = 64;
};

struct ServerOptions
{
    Limits limits;
    std::chrono::milliseconds requestTimeout { 5000 }; // a request's head and body, from its first byte
    std::chrono::milliseconds idleTimeout { 5000 }; // an open connection waiting for its next request
    std::chrono::milliseconds writeTimeout { 5000 };
    size_t maxRequestsPerConnection = 100;
    // Over this many connections the oldest one still waiting for a request is closed for the new one.
    size_t maxConnections = 256;
    // The answer the server gives itself: 4xx for a refused request, 503 when a lane is full, 500 when a
    // handler throws.
    std::function<Response(int status)> errorAnswer;
};

// Our HTTP/1.1 front: one event loop reads every connection, so slow or silent clients cost a little memory
// each but no thread, and every request is read whole within the limits and time-outs before a handler sees
// it.
class Server
{
public:
    Server(ServerOptions options, std::vector<Lane> lanes);
    ~Server();

    // Takes over an OpenSSL server context; connections then speak TLS. Call before start().
    void useTls(SSL_CTX *context);
    // Binds and listens at once (requests wait in the backlog until start()); port 0 picks a free port.
    // Returns the port, or -1 with `error` set.
    int listen(const std::string &address, int port, std::string &error);
    void start();
    // Stops accepting, lets answers under way finish for a short while, closes the rest and joins the
    // threads. Safe to call twice.
    void stop();

    class Impl; // the event loop and its connections, in server.cpp

private:
    std::unique_ptr<Impl> m_impl;
};

} // namespace http
