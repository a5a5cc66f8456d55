/*
 * Serves the local control interface. answerControlRequest screens an HTTP request in this order:
 * loopback sender, no Origin or Referer header, a single Host naming this interface, no query, a
 * known path, POST, and a body that is a form of fields. It then passes the fields to
 * handleControl, which picks the handler by exact path from kRoutes. Each handler checks its
 * fields, calls ControlActions and answers with a JSON envelope of code, msg and data, and the two
 * binding handlers send that envelope scrambled as text/plain. Requests from other computers skip
 * the screening, but handleControl refuses them.
 */
#include "transit/control.h"

#include "http/form.h"
#include "http/message.h"
#include "transit/scramble.h"
#include "transit/validate.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace transit {

namespace {

// kFailure goes only into the envelope's code. refusal puts its status, such as kForbidden, into
// both the code and the HTTP status.
constexpr int kFailure = 1;
constexpr int kForbidden = 403;
constexpr size_t kShortField = 128;
constexpr size_t kNameField = 255;

using Fields = std::map<std::string, std::string>;

QString text(const std::string &value)
{
    return QString::fromUtf8(value.data(), int(value.size()));
}

// A missing field reads as an empty string, so every check below treats an absent field and an
// empty one alike.
std::string field(const Fields &fields, const char *name)
{
    const auto it = fields.find(name);
    return it == fields.end() ? std::string() : it->second;
}

ControlAnswer answer(int code, const std::string &message, const QJsonValue &data = QJsonValue())
{
    ControlAnswer out;
    out.body = envelope(code, message, data);
    return out;
}

// The binding answers travel scrambled: the client unscrambles them before reading the envelope.
ControlAnswer scrambled(ControlAnswer plain)
{
    plain.body = scramble(plain.body);
    plain.contentType = "text/plain";
    return plain;
}

// Checks the fields both binding requests share and fills the line; returns the reason on failure.
std::string readCommonBindFields(const Fields &fields, ControlActions &actions, int &port, Line &line)
{
    // user_session arrives scrambled and is checked after unscrambling. The port must parse and
    // must not be the control interface's own port, so with the API on 8080 a port of "8080" is
    // refused.
    const std::string account = unscramble(field(fields, "user_session"));
    if (account.empty() || !isPlainField(account, kNameField))
        return "invalid user_session";
    const auto parsedPort = parsePort(field(fields, "port"));
    if (!parsedPort || *parsedPort == actions.apiPort())
        return "invalid port";
    port = *parsedPort;
    line.ip = field(fields, "ip");
    if (!isHostName(line.ip))
        return "invalid ip";
    line.area = field(fields, "area");
    line.forward = field(fields, "forward");
    line.sync = field(fields, "sync");
    const std::string sessionId = field(fields, "session_id");
    // area is allowed twice the short length, 256 characters. The session id is checked here but
    // not kept in the line.
    if (!isPlainField(line.area, kShortField * 2) || !isPlainField(line.forward, kNameField)
        || !isPlainField(line.sync, kShortField) || !isPlainField(sessionId, kShortField))
        return "invalid field length or characters";
    return {};
}

ControlAnswer onStatus(const Fields &, ControlActions &actions)
{
    const ServiceStatus status = actions.status();
    QJsonArray ports;
    for (const PortState &state : status.ports) {
        ports.append(QJsonObject { { "port", state.port }, { "ip", text(state.ip) },
            { "type", text(state.type) }, { "connections", qint64(state.connections) } });
    }
    // The status answer gives the interface's settings and totals, plus one entry per port with
    // its bound address, line type and live connections.
    const QJsonObject data { { "api_port", status.apiPort }, { "proxy_port_start", status.startPort },
        { "proxy_port_num", status.portCount }, { "intranet_ip", text(status.intranetIp) },
        { "connections", status.connections }, { "ports", ports } };
    return answer(0, "running", data);
}

ControlAnswer onPortTraffic(const Fields &, ControlActions &actions)
{
    QJsonArray ports;
    for (const PortState &state : actions.status().ports) {
        ports.append(QJsonObject { { "port", state.port }, { "up", qint64(state.bytesUp) },
            { "down", qint64(state.bytesDown) }, { "connections", qint64(state.clientConnections) } });
    }
    return answer(0, "ok", ports);
}

ControlAnswer onRestart(const Fields &fields, ControlActions &actions)
{
    const std::string user = field(fields, "user");
    const std::string password = field(fields, "pwd");
    const std::string session = field(fields, "session");
    if (user.empty() || !isPlainField(user, kNameField) || !isPlainField(password, kNameField)
        || !isPlainField(session, kShortField * 2))
        return answer(kFailure, "invalid user, pwd or session");
    actions.restart(user, password, session);
    return answer(0, "restarted");
}

ControlAnswer onStop(const Fields &, ControlActions &actions)
{
    actions.requestStop();
    return answer(0, "stopping");
}

ControlAnswer onDomain(const Fields &fields, ControlActions &actions)
{
    const std::string domain = field(fields, "domain");
    if (!isHostName(domain))
        return answer(kFailure, "invalid domain");
    actions.setDomain(domain);
    return answer(0, "success");
}

ControlAnswer bindAnswer(ControlActions &actions, int port, const Line &line)
{
    const std::string error = actions.bind(port, line);
    if (!error.empty())
        return answer(kFailure, error);
    return answer(0, "success", QJsonObject { { "port", port }, { "ip", text(line.ip) } });
}

ControlAnswer onSetPortSession(const Fields &fields, ControlActions &actions)
{
    Line line;
    int port = 0;
    std::string error = readCommonBindFields(fields, actions, port, line);
    if (error.empty()) {
        line.type = "normal";
        line.server = field(fields, "server");
        line.sn = field(fields, "sn");
        line.lineOperator = field(fields, "operator");
        line.poolTag = field(fields, "pool_tag");
        const std::string openPort = field(fields, "open_port");
        // open_port is optional and arrives scrambled. An empty field is not an error and leaves
        // the value at 0, while a non-empty field that does not unscramble to 0..65535 fails the
        // request.
        const auto parsedOpenPort = parseBoundedInt(unscramble(openPort), 0, 65535);
        if (!openPort.empty() && !parsedOpenPort)
            error = "invalid open_port";
        else if (!isPlainField(line.sn, kShortField) || !isPlainField(line.lineOperator, kShortField)
            || !isPlainField(line.poolTag, kShortField))
            error = "invalid field length or characters";
        else if (!upstreamFromText(line.server, actions.domain(), line))
            error = "invalid server";
        line.openPort = parsedOpenPort.value_or(0);
    }
    return scrambled(error.empty() ? bindAnswer(actions, port, line) : answer(kFailure, error));
}

ControlAnswer onSetStaticPort(const Fields &fields, ControlActions &actions)
{
    Line line;
    int port = 0;
    std::string error = readCommonBindFields(fields, actions, port, line);
    // The type is set before the error check, but it matters only when no error was found.
    line.type = "long";
    // A static line names its upstream in "forward".
    if (error.empty() && !upstreamFromText(line.forward, actions.domain(), line))
        error = "invalid forward";
    return scrambled(error.empty() ? bindAnswer(actions, port, line) : answer(kFailure, error));
}

ControlAnswer onReleaseAll(const Fields &, ControlActions &actions)
{
    actions.releaseAll();
    return answer(0, "success");
}

ControlAnswer onReleaseOne(const Fields &fields, ControlActions &actions)
{
    const auto port = parsePort(field(fields, "port"));
    if (!port)
        return answer(kFailure, "invalid port");
    const std::string error = actions.release(*port);
    return error.empty() ? answer(0, "success") : answer(kFailure, error);
}

struct Route
{
    const char *path;
    ControlAnswer (*handler)(const Fields &, ControlActions &);
};

// Paths match only exactly and case-sensitively, and isControlPath and handleControl both read
// this one table.
const Route kRoutes[] = {
    { "/api/get_server_status", onStatus },
    { "/restart", onRestart },
    { "/stop", onStop },
    { "/api_domain", onDomain },
    { "/api/set_port_session", onSetPortSession },
    { "/api/freed_proxy_port", onReleaseAll },
    { "/api/del_port_session", onReleaseOne },
    { "/api/set_static_port", onSetStaticPort },
    { "/api/port_traffic", onPortTraffic },
};

} // namespace

std::string envelope(int code, const std::string &message, const QJsonValue &data)
{
    QJsonObject object { { "code", code }, { "msg", text(message) } };
    // A missing or null data value becomes an empty object, so every envelope carries a data
    // member. For example, envelope(0, "ok") gives {"code":0,"msg":"ok","data":{}}.
    object.insert("data", data.isUndefined() || data.isNull() ? QJsonValue(QJsonObject()) : data);
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

bool isControlPath(const std::string &path)
{
    for (const Route &route : kRoutes) {
        if (path == route.path)
            return true;
    }
    return false;
}

ControlAnswer refusal(int httpStatus, const std::string &message)
{
    // The HTTP status also becomes the envelope's code, so a 403 refusal shows 403 in both places.
    ControlAnswer out = answer(httpStatus, message);
    out.httpStatus = httpStatus;
    return out;
}

http::Response toHttp(const ControlAnswer &answer)
{
    http::Response response;
    response.status = answer.httpStatus;
    response.contentType = answer.contentType;
    response.body = answer.body;
    return response;
}

bool hostNamesInterface(const http::Request &request, int apiPort)
{
    std::string host;
    int hostHeaders = 0;
    // Only the first Host header's value is kept, but more than one Host header, or none, fails
    // the check.
    for (const http::Header &header : request.headers) {
        if (http::equalsIgnoringCase(header.name, "host") && ++hostHeaders == 1)
            host = header.value;
    }
    if (hostHeaders != 1)
        return false;
    // The accepted names are localhost and the address the request arrived on, plus its bracketed
    // form for an IPv6 address. With localAddress ::1 and the API on 8080, Host [::1]:8080 is
    // accepted.
    std::vector<std::string> names { "localhost", request.localAddress };
    if (request.localAddress.find(':') != std::string::npos)
        names.push_back("[" + request.localAddress + "]");
    const std::string port = ":" + std::to_string(apiPort);
    for (const std::string &name : names) {
        // Port 80 is the one a client may leave out.
        if (http::equalsIgnoringCase(host, name + port)
            || (apiPort == 80 && http::equalsIgnoringCase(host, name)))
            return true;
    }
    return false;
}

ControlAnswer answerControlRequest(const http::Request &request, int apiPort, ControlActions &actions)
{
    ControlRequest control;
    control.path = request.path;
    // A request from another computer goes straight to handleControl, which refuses it, so the
    // browser checks below apply only to loopback requests.
    control.fromLoopback = isLoopbackAddress(request.remoteAddress);
    if (!control.fromLoopback)
        return handleControl(control, actions);
    if (request.hasHeader("origin") || request.hasHeader("referer"))
        return refusal(kForbidden, "requests from web pages are refused");
    if (!hostNamesInterface(request, apiPort))
        return refusal(kForbidden, "requests must name this interface as their host");
    if (!request.query.empty())
        return refusal(kForbidden, "fields in the address are refused");
    // A loopback request for an unknown path still reaches handleControl, which answers 404 before
    // the method or body is looked at.
    if (!isControlPath(request.path))
        return handleControl(control, actions);
    if (request.method != "POST")
        return refusal(405);
    http::Form form = http::readForm(request.header("content-type"), request.body);
    if (form.kind != http::Form::Kind::Fields)
        return refusal(400);
    // The field limit is checked here before the fields are copied, and again in handleControl.
    // When a name repeats, the first value wins, because map emplace does not overwrite.
    if (form.fields.size() > kMaxControlFields)
        return answer(kFailure, "too many fields");
    for (auto &field : form.fields)
        control.fields.emplace(std::move(field.first), std::move(field.second));
    return handleControl(control, actions);
}

ControlAnswer handleControl(const ControlRequest &request, ControlActions &actions)
{
    if (!request.fromLoopback)
        return refusal(kForbidden, "control requests are accepted from this computer only");
    if (request.fields.size() > kMaxControlFields)
        return answer(kFailure, "too many fields");
    for (const Route &route : kRoutes) {
        if (request.path == route.path)
            return route.handler(request.fields, actions);
    }
    return refusal(404, "unknown path");
}

bool upstreamFromText(const std::string &text, const std::string &domain, Line &line)
{
    // A host:port text is taken as given. A bare port uses the configured domain as its host, so
    // "1080" with domain d gives d:1080, and it fails when no domain is set.
    if (const auto hostPort = parseHostPort(text)) {
        line.upstreamHost = hostPort->host;
        line.upstreamPort = hostPort->port;
        return true;
    }
    const auto port = parsePort(text);
    if (!port || domain.empty())
        return false;
    line.upstreamHost = domain;
    line.upstreamPort = *port;
    return true;
}

} // namespace transit
