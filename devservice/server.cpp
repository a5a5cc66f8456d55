#include "devservice/server.h"

#include "devservice/call.h"
#include "devservice/connection.h"
#include "devservice/files.h"
#include "devservice/multipart.h"
#include "devservice/probe.h"
#include "devservice/routes.h"
#include "devservice/scramble.h"

#include <httplib.h>

#include <QJsonDocument>
#include <QRegularExpression>
#include <QThread>

#include <cstdio>

namespace devservice {

namespace {

constexpr size_t kMaxPayload = 32u * 1024 * 1024;
constexpr int kWorkerThreads = 32;
const char kFormTypeHeader[] = "X-Kavoli-Form-Type";
const QStringList kScrambledFields
    = { "email", "user", "username", "pwd", "ip", "user_session", "open_port" };

std::string envelope(int code, const QString &msg, const QJsonValue &data = QJsonObject())
{
    const QJsonObject o { { "code", code }, { "msg", msg },
        { "data", data.isUndefined() ? QJsonValue(QJsonObject()) : data } };
    return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}

void sendJson(httplib::Response &res, int status, const QJsonObject &o)
{
    res.status = status;
    res.set_content(QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString(), "application/json");
}

bool isLoopback(const std::string &addr)
{
    return addr.rfind("127.", 0) == 0 || addr == "::1" || addr.rfind("::ffff:127.", 0) == 0;
}

QString qs(const std::string &s)
{
    return QString::fromStdString(s);
}

} // namespace

DevServer::DevServer(State &state, std::unique_ptr<httplib::Server> server, QString scheme)
    : m_state(state)
    , m_server(std::move(server))
    , m_scheme(std::move(scheme))
{
    m_server->new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
    m_server->set_payload_max_length(kMaxPayload);
    m_server->set_tcp_nodelay(true); // small replies leave at once instead of waiting for a delayed ACK
    auto handler = [this](const httplib::Request &req, httplib::Response &res) { handle(req, res); };
    // The library's own form parser refuses an empty form, which the client sends for requests without
    // fields; hand such bodies through unparsed and read them with ours.
    m_server->set_pre_routing_handler([](const httplib::Request &req, httplib::Response &) {
        auto &mutableReq = const_cast<httplib::Request &>(req);
        const std::string type = req.get_header_value("Content-Type");
        if (type.rfind("multipart/form-data", 0) == 0) {
            mutableReq.headers.erase("Content-Type");
            mutableReq.headers.emplace("Content-Type", "application/octet-stream");
            mutableReq.headers.emplace(kFormTypeHeader, type);
        }
        if (req.has_header("Content-Length") && req.get_header_value("Content-Length") != "0")
            acknowledgeNow(req);
        return httplib::Server::HandlerResponse::Unhandled;
    });
    m_server->Get("/probe/ip", answerProbe);
    m_server->Get(".*", handler);
    m_server->Post(".*", handler);
    // Requests the library itself refuses (bad multipart, too large) still get an envelope.
    m_server->set_error_handler([](const httplib::Request &, httplib::Response &res) {
        if (res.body.empty())
            res.set_content(envelope(res.status, QStringLiteral("Bad request")), "application/json");
    });
    m_server->set_exception_handler([](const httplib::Request &, httplib::Response &res, std::exception_ptr) {
        res.status = 500;
        res.set_content(envelope(500, QStringLiteral("Internal error")), "application/json");
    });
    m_server->set_logger([](const httplib::Request &req, const httplib::Response &res) {
        std::fprintf(stderr, "devservice: %s %s -> %d\n", req.method.c_str(), req.path.c_str(), res.status);
    });
}

DevServer::~DevServer() = default;

int DevServer::bind(const QString &host, int port)
{
    m_host = host;
    m_port = port == 0 ? m_server->bind_to_any_port(host.toStdString()) : port;
    if (port != 0 && !m_server->bind_to_port(host.toStdString(), port))
        return -1;
    return m_port;
}

bool DevServer::listen()
{
    return m_server->listen_after_bind();
}

void DevServer::handle(const httplib::Request &req, httplib::Response &res)
{
    if (req.path.rfind("/__control/", 0) == 0) {
        handleControl(req, res);
        return;
    }
    Call call = makeCall(req);
    const std::string formType = req.get_header_value(kFormTypeHeader);
    if (!formType.empty()) {
        const auto form = parseMultipart(call.body, QByteArray::fromStdString(formType));
        if (!form) {
            res.status = 400;
            res.set_content(envelope(400, QStringLiteral("Malformed form data")), "application/json");
            return;
        }
        for (const auto &field : *form)
            call.fields.insert(QString::fromUtf8(field.first), field.second);
        call.headers.insert(QStringLiteral("content-type"), QString::fromStdString(formType));
        call.body.clear();
    }
    record(call);
    if (const auto fault = m_faults.take(call.path)) {
        if (applyFault(*fault, req, res))
            return;
    }
    const FileReply file = serveFile(call.path, m_state);
    if (file.found) {
        res.set_content(file.body.constData(), size_t(file.body.size()), file.contentType.constData());
        return;
    }
    answerApi(call, res);
}

// True when the fault produced the whole answer; a delay only holds the request back.
bool DevServer::applyFault(const Fault &fault, const httplib::Request &req, httplib::Response &res)
{
    if (fault.mode == QLatin1String("delay")) {
        QThread::msleep(ulong(fault.ms));
        return false;
    }
    if (fault.mode == QLatin1String("drop")) {
        dropConnection(req);
        res.status = 500;
        return true;
    }
    if (fault.mode == QLatin1String("notjson"))
        res.set_content("<html><body>502 Bad Gateway</body></html>", "text/html");
    else if (fault.mode == QLatin1String("error"))
        res.set_content(envelope(fault.code, fault.msg), "application/json");
    else if (fault.mode == QLatin1String("http")) {
        res.status = fault.code;
        res.set_content(envelope(fault.code, fault.msg), "application/json");
    } else if (fault.mode == QLatin1String("huge"))
        res.set_content(hugeBody(), "application/json");
    return true;
}

void DevServer::answerApi(Call &call, httplib::Response &res)
{
    const Route *route = findRoute(call.path);
    if (!route) {
        res.status = 404;
        res.set_content(envelope(404, QStringLiteral("Unknown path")), "application/json");
        return;
    }
    Reply reply;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        call.account = m_state.sessionAccount(call.headers.value("session-id"));
        if (route->needsSession && !call.account)
            reply = fail(kCodeSignedOut, QStringLiteral("Please sign in again"));
        else
            reply = route->handler(call, m_state);
    }
    const std::string body = envelope(reply.code, reply.msg, reply.data);
    if (reply.scrambled)
        res.set_content(scramble(QByteArray::fromStdString(body)).toStdString(), "text/plain");
    else
        res.set_content(body, "application/json");
}

Call DevServer::makeCall(const httplib::Request &req) const
{
    Call call;
    call.method = qs(req.method);
    call.path = qs(req.path);
    static const QStringList libraryHeaders = { "local_addr", "local_port", "remote_addr", "remote_port" };
    for (const auto &h : req.headers) {
        const QString name = qs(h.first).toLower();
        if (!libraryHeaders.contains(name))
            call.headers.insert(name, qs(h.second));
    }
    for (const auto &p : req.params)
        call.fields.insert(qs(p.first), QByteArray::fromStdString(p.second));
    for (const auto &f : req.files)
        call.fields.insert(qs(f.first), QByteArray::fromStdString(f.second.content));
    if (req.files.empty()
        && req.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) != 0)
        call.body = QByteArray::fromStdString(req.body);
    call.peer = qs(req.remote_addr);
    static const QRegularExpression hostRe(QStringLiteral("^[A-Za-z0-9.:\\[\\]-]{1,100}$"));
    const QString host = call.headers.value("host");
    call.base = m_scheme + QStringLiteral("://")
        + (hostRe.match(host).hasMatch() ? host : QStringLiteral("%1:%2").arg(m_host).arg(m_port));
    return call;
}

void DevServer::record(const Call &call)
{
    QJsonObject headers, fields, plain;
    for (auto it = call.headers.cbegin(); it != call.headers.cend(); ++it)
        headers.insert(it.key(), it.value());
    for (auto it = call.fields.cbegin(); it != call.fields.cend(); ++it) {
        fields.insert(it.key(), QString::fromUtf8(it.value()));
        if (kScrambledFields.contains(it.key())) {
            const QByteArray p = unscramble(it.value());
            if (!p.isEmpty())
                plain.insert(it.key(), QString::fromUtf8(p));
        }
    }
    const QJsonObject entry { { "method", call.method }, { "path", call.path }, { "headers", headers },
        { "fields", fields }, { "fields_plain", plain }, { "body_size", call.body.size() } };
    std::lock_guard<std::mutex> lock(m_lastMutex);
    m_last.insert(call.path, entry);
}

void DevServer::handleControl(const httplib::Request &req, httplib::Response &res)
{
    if (!isLoopback(req.remote_addr)) {
        sendJson(res, 403, { { "error", "control paths answer loopback peers only" } });
        return;
    }
    if (req.path == "/__control/fault" && req.method == "POST") {
        QJsonParseError err;
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(req.body), &err);
        QString problem;
        if (!doc.isObject())
            problem = QStringLiteral("body must be a JSON object");
        else
            m_faults.add(doc.object(), &problem);
        sendJson(res, problem.isEmpty() ? 200 : 400,
            problem.isEmpty() ? QJsonObject { { "ok", true } } : QJsonObject { { "error", problem } });
    } else if (req.path == "/__control/reset" && req.method == "POST") {
        m_faults.clear();
        {
            std::lock_guard<std::mutex> lock(m_lastMutex);
            m_last.clear();
        }
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_state.reset();
        sendJson(res, 200, { { "ok", true } });
    } else if (req.path == "/__control/last") {
        std::lock_guard<std::mutex> lock(m_lastMutex);
        const QString path = qs(req.get_param_value("path"));
        if (m_last.contains(path))
            sendJson(res, 200, m_last.value(path));
        else
            sendJson(res, 404, { { "error", "no request on this path yet" } });
    } else if (req.path == "/__control/code") {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        sendJson(res, 200, { { "code", m_state.codeFor(qs(req.get_param_value("email"))) } });
    } else {
        sendJson(res, 404, { { "error", "unknown control path" } });
    }
}

} // namespace devservice
