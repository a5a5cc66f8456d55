/*
 * Runs the local API on http::Server, where each request from the worker lane goes through
 * handle() and is sorted into control paths, the IP probe, files and API routes. For API calls,
 * makeCall and the form reader fill a Call, record() keeps the last one per path for
 * /__control/last, an injected fault may replace or delay the answer, and answerApi runs the route
 * handler and wraps its Reply in a code, msg and data envelope. m_lastMutex guards the records and
 * m_stateMutex guards State, and no path here holds both at once.
 */
#include "devservice/server.h"

#include "devservice/call.h"
#include "devservice/files.h"
#include "devservice/probe.h"
#include "devservice/routes.h"
#include "devservice/scramble.h"
#include "http/form.h"
#include "http/server.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QThread>

#include <cstdio>

namespace devservice {

namespace {

// Front limits: bodies up to 32 MiB, 32 worker threads, at most 1024 requests waiting and 512 open
// connections.
constexpr size_t kMaxPayload = 32u * 1024 * 1024;
constexpr int kWorkerThreads = 32;
constexpr size_t kMaxQueued = 1024;
constexpr size_t kMaxConnections = 512;
// What a record keeps of each field: enough for any test, not a whole upload.
constexpr int kMaxRecordedValue = 64 * 1024;
const QStringList kScrambledFields
    = { "email", "user", "username", "pwd", "ip", "user_session", "open_port" };

std::string envelope(int code, const QString &msg, const QJsonValue &data = QJsonObject())
{
    // Undefined data becomes an empty object, so every envelope carries code, msg and data.
    const QJsonObject o { { "code", code }, { "msg", msg },
        { "data", data.isUndefined() ? QJsonValue(QJsonObject()) : data } };
    return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}

http::Response jsonResponse(int status, const std::string &body)
{
    http::Response res;
    res.status = status;
    res.body = body;
    return res;
}

http::Response sendJson(int status, const QJsonObject &o)
{
    return jsonResponse(status, QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString());
}

// Requests the front refuses (too large, malformed, busy) and handlers that fail still get an envelope.
http::Response errorAnswer(int status)
{
    // Status 500 reads "Internal error" and every other refused status reads "Bad request", with
    // the status repeated as the envelope code.
    return jsonResponse(status,
        envelope(status, status == 500 ? QStringLiteral("Internal error") : QStringLiteral("Bad request")));
}

bool isLoopback(const std::string &addr)
{
    return addr.rfind("127.", 0) == 0 || addr == "::1" || addr.rfind("::ffff:127.", 0) == 0;
}

QString qs(const std::string &s)
{
    return QString::fromStdString(s);
}

QString queryValue(const http::Request &req, const char *name)
{
    for (const auto &field : http::readUrlEncoded(req.query)) {
        if (field.first == name)
            return qs(field.second);
    }
    return {};
}

} // namespace

DevServer::DevServer(State &state, QString scheme, SSL_CTX *tls)
    : m_state(state)
    , m_scheme(std::move(scheme))
{
    http::ServerOptions options;
    options.limits.maxBody = kMaxPayload;
    options.requestTimeout = std::chrono::seconds(30);
    options.writeTimeout = std::chrono::seconds(60);
    options.maxConnections = kMaxConnections;
    options.errorAnswer = errorAnswer;
    http::Lane lane;
    lane.threads = kWorkerThreads;
    lane.maxQueued = kMaxQueued;
    // Each answer, whichever branch made it, is logged to stderr as method, path and status.
    lane.handler = [this](const http::Request &req) {
        http::Response res = handle(req);
        std::fprintf(stderr, "devservice: %s %s -> %d\n", req.method.c_str(), req.path.c_str(), res.status);
        return res;
    };
    m_server = std::make_unique<http::Server>(options, std::vector<http::Lane> { lane });
    if (tls)
        m_server->useTls(tls);
}

DevServer::~DevServer() = default;

int DevServer::bind(const QString &host, int port)
{
    std::string error;
    m_host = host;
    // The listen error text is dropped; callers see only the returned port, and main treats 0 or
    // less as failure.
    m_port = m_server->listen(host.toStdString(), port, error);
    return m_port;
}

void DevServer::start()
{
    m_server->start();
}

http::Response DevServer::handle(const http::Request &req)
{
    if (req.method != "GET" && req.method != "POST" && req.method != "HEAD")
        return jsonResponse(405, envelope(405, QStringLiteral("Method not allowed")));
    // Control paths and the probe are answered before any form is read or any request recorded.
    if (req.path.rfind("/__control/", 0) == 0)
        return handleControl(req);
    if (req.path == "/probe/ip" && req.method == "GET")
        return answerProbe(req);
    Call call = makeCall(req);
    const http::Form form = http::readForm(req.header("content-type"), req.body);
    if (form.kind == http::Form::Kind::Malformed)
        return jsonResponse(400, envelope(400, QStringLiteral("Malformed form data")));
    // Query fields went in through makeCall, and form fields are inserted after them into the same
    // call.fields; a body that is not a form is kept whole in call.body instead.
    if (form.kind == http::Form::Kind::Fields) {
        for (const auto &field : form.fields)
            call.fields.insert(qs(field.first), QByteArray::fromStdString(field.second));
    } else {
        call.body = QByteArray::fromStdString(req.body);
    }
    // Recorded before faults and routing, so a request that meets a fault still shows up under
    // /__control/last.
    record(call);
    http::Response res;
    if (const auto fault = m_faults.take(call.path)) {
        if (applyFault(*fault, res))
            return res;
    }
    const FileReply file = serveFile(call.path, m_state);
    if (file.found) {
        res.body = file.body.toStdString();
        res.contentType = file.contentType.toStdString();
        return res;
    }
    answerApi(call, res);
    return res;
}

// True when the fault produced the whole answer; a delay only holds the request back.
bool DevServer::applyFault(const Fault &fault, http::Response &res)
{
    // A delay parks this worker thread for fault.ms, after which the request goes on to files and
    // routes as usual.
    if (fault.mode == QLatin1String("delay")) {
        QThread::msleep(ulong(fault.ms));
        return false;
    }
    if (fault.mode == QLatin1String("drop")) {
        res.drop = true;
        return true;
    }
    if (fault.mode == QLatin1String("notjson")) {
        res.body = "<html><body>502 Bad Gateway</body></html>";
        res.contentType = "text/html";
    } else if (fault.mode == QLatin1String("error")) {
        // error keeps HTTP 200 and puts the fault's code and msg only in the envelope, while http
        // also uses that code as the HTTP status.
        res.body = envelope(fault.code, fault.msg);
    } else if (fault.mode == QLatin1String("http")) {
        res = jsonResponse(fault.code, envelope(fault.code, fault.msg));
    } else if (fault.mode == QLatin1String("huge")) {
        res.body = hugeBody();
    }
    // Any other mode still counts as answered, with res as it came in.
    return true;
}

void DevServer::answerApi(Call &call, http::Response &res)
{
    const Route *route = findRoute(call.path);
    if (!route) {
        res = jsonResponse(404, envelope(404, QStringLiteral("Unknown path")));
        return;
    }
    Reply reply;
    {
        // The session lookup and the handler both run under m_stateMutex, so handlers read and
        // change State one at a time.
        std::lock_guard<std::mutex> lock(m_stateMutex);
        call.account = m_state.sessionAccount(call.headers.value("session-id"));
        if (route->needsSession && !call.account)
            reply = fail(kCodeSignedOut, QStringLiteral("Please sign in again"));
        else
            reply = route->handler(call, m_state);
    }
    const std::string body = envelope(reply.code, reply.msg, reply.data);
    // A scrambled reply sends the whole envelope through scramble() as text/plain.
    if (reply.scrambled) {
        res.body = scramble(QByteArray::fromStdString(body)).toStdString();
        res.contentType = "text/plain";
    } else {
        res.body = body;
    }
}

Call DevServer::makeCall(const http::Request &req) const
{
    Call call;
    call.method = qs(req.method);
    call.path = qs(req.path);
    for (const auto &h : req.headers)
        call.headers.insert(qs(h.name).toLower(), qs(h.value));
    for (const auto &p : http::readUrlEncoded(req.query))
        call.fields.insert(qs(p.first), QByteArray::fromStdString(p.second));
    call.peer = qs(req.remoteAddress);
    static const QRegularExpression hostRe(QStringLiteral("^[A-Za-z0-9.:\\[\\]-]{1,100}$"));
    const QString host = call.headers.value("host");
    call.base = m_scheme + QStringLiteral("://")
        + (hostRe.match(host).hasMatch() ? host : QStringLiteral("%1:%2").arg(m_host).arg(m_port));
    return call;
}

// Only paths the service knows are recorded, so requests to made-up paths cannot fill the memory.
void DevServer::record(const Call &call)
{
    if (!findRoute(call.path))
        return;
    QJsonObject headers, fields, plain;
    for (auto it = call.headers.cbegin(); it != call.headers.cend(); ++it)
        headers.insert(it.key(), it.value());
    for (auto it = call.fields.cbegin(); it != call.fields.cend(); ++it) {
        // Values are cut to 64 KiB before they are stored, and an unscramble result that comes
        // back empty is left out of fields_plain.
        const QByteArray value = it.value().left(kMaxRecordedValue);
        fields.insert(it.key(), QString::fromUtf8(value));
        if (kScrambledFields.contains(it.key())) {
            const QByteArray p = unscramble(value);
            if (!p.isEmpty())
                plain.insert(it.key(), QString::fromUtf8(p));
        }
    }
    const QJsonObject entry { { "method", call.method }, { "path", call.path }, { "headers", headers },
        { "fields", fields }, { "fields_plain", plain }, { "body_size", call.body.size() } };
    std::lock_guard<std::mutex> lock(m_lastMutex);
    m_last.insert(call.path, entry);
}

http::Response DevServer::handleControl(const http::Request &req)
{
    // Peers other than loopback get 403 on every control path.
    if (!isLoopback(req.remoteAddress))
        return sendJson(403, { { "error", "control paths answer loopback peers only" } });
    if (req.path == "/__control/fault" && req.method == "POST") {
        QJsonParseError err;
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(req.body), &err);
        QString problem;
        if (!doc.isObject())
            problem = QStringLiteral("body must be a JSON object");
        else
            m_faults.add(doc.object(), &problem);
        return sendJson(problem.isEmpty() ? 200 : 400,
            problem.isEmpty() ? QJsonObject { { "ok", true } } : QJsonObject { { "error", problem } });
    }
    if (req.path == "/__control/reset" && req.method == "POST") {
        // Reset clears faults, then records, then State, releasing m_lastMutex before it takes
        // m_stateMutex.
        m_faults.clear();
        {
            std::lock_guard<std::mutex> lock(m_lastMutex);
            m_last.clear();
        }
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_state.reset();
        return sendJson(200, { { "ok", true } });
    }
    if (req.path == "/__control/last") {
        std::lock_guard<std::mutex> lock(m_lastMutex);
        const QString path = queryValue(req, "path");
        if (m_last.contains(path))
            return sendJson(200, m_last.value(path));
        return sendJson(404, { { "error", "no request on this path yet" } });
    }
    if (req.path == "/__control/code") {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        return sendJson(200, { { "code", m_state.codeFor(queryValue(req, "email")) } });
    }
    return sendJson(404, { { "error", "unknown control path" } });
}

} // namespace devservice
