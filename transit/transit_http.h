#pragma once

#include "transit/control.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace http {
class Server;
struct Request;
struct Response;
} // namespace http

namespace transit {

// The API port: control requests ("/api/...", "/restart", "/stop", ...) on four threads, extractions
// ("/v1/ips"), which wait for the line service, on a lane of their own so they never hold up control.
// Only moves requests in and answers out: the work is done by the control actions and the extraction.
class TransitHttp
{
public:
    using Extraction = std::function<ControlAnswer(const std::multimap<std::string, std::string> &params)>;

    // Serves `actions.apiPort()`.
    TransitHttp(ControlActions &actions, Extraction extract);
    ~TransitHttp();
    TransitHttp(const TransitHttp &) = delete;
    TransitHttp &operator=(const TransitHttp &) = delete;

    // Listens on `address`, and on 127.0.0.1 too when that is neither a loopback nor the unspecified
    // address. Requests wait in the backlog until start(). Returns the reason on failure.
    std::string listen(const std::string &address);
    void start();
    // Safe to call twice.
    void stop();

private:
    http::Response serveExtraction(const http::Request &request);

    ControlActions &m_actions;
    const Extraction m_extract;
    std::unique_ptr<http::Server> m_server;
};

} // namespace transit
