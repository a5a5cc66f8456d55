#pragma once

#include "transit/line.h"

#include <QJsonValue>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace http {
struct Request;
struct Response;
} // namespace http

// The control interface as plain functions over a parsed request, so it is tested and fuzzed without
// sockets. The HTTP front only moves bytes in and out.
namespace transit {

constexpr size_t kMaxControlFields = 32;

struct PortState
{
    int port = 0;
    std::string ip;
    std::string type;
    size_t connections = 0; // sessions of the port's bindings, spares included
    // The port's traffic since it was bound: bytes up and down and its open client connections.
    uint64_t bytesUp = 0;
    uint64_t bytesDown = 0;
    int64_t clientConnections = 0;
};

struct ServiceStatus
{
    int apiPort = 0;
    int startPort = 0;
    int portCount = 0;
    std::string intranetIp;
    int connections = 0;
    std::vector<PortState> ports;
};

// What the control interface can do to the running service.
class ControlActions
{
public:
    virtual ~ControlActions() = default;
    virtual ServiceStatus status() const = 0;
    // Empty result on success, else the reason shown to the user.
    virtual std::string bind(int port, const Line &line) = 0;
    virtual std::string release(int port) = 0;
    virtual void releaseAll() = 0;
    virtual void restart(const std::string &user, const std::string &password, const std::string &session)
        = 0;
    virtual void requestStop() = 0;
    virtual void setDomain(const std::string &domain) = 0;
    virtual std::string domain() const = 0;
    virtual int apiPort() const = 0;
};

struct ControlRequest
{
    std::string path;
    std::map<std::string, std::string> fields;
    bool fromLoopback = false;
};

struct ControlAnswer
{
    int httpStatus = 200;
    std::string body;
    std::string contentType = "application/json";
};

bool isControlPath(const std::string &path);
ControlAnswer handleControl(const ControlRequest &request, ControlActions &actions);

// A control request as it came to the API port. Refuses what a web page can make a browser send (an Origin
// or Referer header, a Host other than this interface, fields in the query string: the client sends none of
// them), reads the form and runs handleControl.
ControlAnswer answerControlRequest(const http::Request &request, int apiPort, ControlActions &actions);
// The Host header names this interface: the address the request came in on, or localhost, with the API
// port. A name that merely resolves to us (DNS rebinding) does not.
bool hostNamesInterface(const http::Request &request, int apiPort);
// The refusal every request the interface will not read gets.
ControlAnswer refusal(int httpStatus, const std::string &message = "request refused");
http::Response toHttp(const ControlAnswer &answer);

// Upstream of a line: "host:port", or a bare port on the service's proxy domain.
bool upstreamFromText(const std::string &text, const std::string &domain, Line &line);

// The JSON envelope every answer uses.
std::string envelope(int code, const std::string &message, const QJsonValue &data = QJsonValue());

} // namespace transit
