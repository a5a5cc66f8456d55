/*
 * Emulates the local control interfaces of two fingerprint browsers over HTTP. handleBit and
 * handleAds each send control paths aside first, then record the request, then consume any fault
 * set for its path, and only then build a normal answer from in-memory window lists. The window
 * lists, the last-request map and the debug-port counter are touched only under m_mutex, while the
 * fault table locks itself. Answers use each browser's envelope: success, msg and data for the
 * first; code, msg and data for the second. A reset restores the seeded windows, so tests start
 * from a known state.
 */
#include "devservice/fingerprint_browsers.h"

#include "http/form.h"
#include "http/message.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>

namespace devservice {

namespace {

QString qs(const std::string &s)
{
    return QString::fromStdString(s);
}

// The status defaults to 200, so failures from the answer logic still go out as HTTP 200. Only
// control errors, the POST-only check and the http fault set another status.
http::Response json(const QJsonObject &o, int status = 200)
{
    http::Response res;
    res.status = status;
    res.body = QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
    return res;
}

QJsonObject bitFailure(const QString &msg)
{
    return { { "success", false }, { "msg", msg } };
}

// The second browser's failure form: code -1 and an empty data object.
QJsonObject adsFailure(const QString &msg)
{
    return { { "code", -1 }, { "msg", msg }, { "data", QJsonObject() } };
}

// For a repeated name the first occurrence wins; a missing name gives an empty string, which
// adsAnswer treats as no user_id.
QString queryValue(const http::Request &req, const char *name)
{
    for (const auto &field : http::readUrlEncoded(req.query)) {
        if (field.first == name)
            return qs(field.second);
    }
    return {};
}

bool isLoopback(const std::string &addr)
{
    // The prefix match on "127." covers the whole IPv4 loopback range; the IPv4-mapped form of
    // those addresses is accepted too.
    return addr.rfind("127.", 0) == 0 || addr == "::1" || addr.rfind("::ffff:127.", 0) == 0;
}

QJsonObject bitElement(const FingerprintBrowsers::Window &w)
{
    return { { "id", w.id }, { "seq", w.seq }, { "name", w.name }, { "remark", w.remark },
        { "groupId", w.groupId }, { "groupName", w.groupName }, { "status", w.status }, { "port", w.port },
        { "proxyMethod", w.proxyMethod }, { "proxyType", w.proxyType }, { "host", w.host } };
}

QJsonObject adsElement(const FingerprintBrowsers::Window &w)
{
    // The second browser's list sends the serial number as a string and the proxy host as ip.
    return { { "user_id", w.id }, { "serial_number", QString::number(w.seq) }, { "name", w.name },
        { "remark", w.remark }, { "group_id", w.groupId }, { "groupName", w.groupName }, { "ip", w.host },
        { "port", w.port }, { "status", w.status }, { "cache_clears", w.cacheClears } };
}

// The proxy types the first browser accepts.
const QStringList kBitProxyTypes = { "noproxy", "http", "https", "socks5" };

} // namespace

FingerprintBrowsers::FingerprintBrowsers()
{
    seed();
}

void FingerprintBrowsers::seed()
{
    // The positional fields follow Window's member order: id, seq, name, remark, groupId,
    // groupName, status, proxyMethod, proxyType, host, port, cacheClears. Assigning whole lists
    // undoes every change requests have made.
    m_bit = {
        { "2c9c29a2e6d54b0e8c3f1c1d6f0a0b01", 1, "Shop US 1", "main store", "g-01", "Stores", 0, 2, "noproxy",
            "", 0, 0 },
        { "2c9c29a2e6d54b0e8c3f1c1d6f0a0b02", 2, "Shop US 2", "", "g-01", "Stores", 0, 2, "noproxy", "", 0,
            0 },
        { "2c9c29a2e6d54b0e8c3f1c1d6f0a0b03", 3, "Social DE", "ads", "g-02", "Social", 0, 2, "noproxy", "", 0,
            0 },
    };
    m_ads = {
        { "jf3k2a1", 1, "Market FR", "seller", "101", "Markets", 0, 0, "", "", 0, 0 },
        { "jf3k2a2", 2, "Market JP", "", "101", "Markets", 0, 0, "", "", 0, 0 },
    };
}

FingerprintBrowsers::Window *FingerprintBrowsers::find(QVector<Window> &windows, const QString &id)
{
    // Linear search returning a pointer into the vector. Callers hold m_mutex and use the pointer
    // before they return.
    for (Window &w : windows) {
        if (w.id == id)
            return &w;
    }
    return nullptr;
}

void FingerprintBrowsers::recordRequest(const http::Request &req)
{
    // Only the first 65536 bytes of the body are kept. user_id is taken from the query because the
    // second browser's start and stop calls carry it there.
    const QJsonObject record { { "method", qs(req.method) }, { "query", qs(req.query) },
        { "content_type", qs(req.header("content-type")) }, { "body", qs(req.body.substr(0, 65536)) },
        { "user_id", queryValue(req, "user_id") } };
    std::lock_guard<std::mutex> lock(m_mutex);
    // Keyed by path, so each path keeps only its latest request, which /__control/last reads back.
    m_last.insert(qs(req.path), record);
}

http::Response FingerprintBrowsers::control(const http::Request &req)
{
    // Control requests from any other peer get 403 with the first browser's failure form, on both
    // ports.
    if (!isLoopback(req.remoteAddress))
        return json(bitFailure("control paths answer loopback peers only"), 403);
    const QString path = qs(req.path);
    if (path == "/__control/reset") {
        // The fault table has its own mutex, so it is cleared before m_mutex is taken.
        m_faults.clear();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_last.clear();
        // seed runs under the same lock the answers take, so no answer sees half-reset windows.
        // The debug-port counter is not reset.
        seed();
        return json({ { "ok", true } });
    }
    if (path == "/__control/fault") {
        QString error;
        // A body that is not valid JSON or not an object becomes an empty object, which add
        // rejects because its path is missing.
        if (!m_faults.add(QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object(), &error))
            return json({ { "ok", false }, { "error", error } }, 400);
        return json({ { "ok", true } });
    }
    if (path == "/__control/last") {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A path that was never requested yields an empty JSON object.
        return json(m_last.value(queryValue(req, "path")));
    }
    return json(bitFailure("unknown control path"), 404);
}

// True when the fault made the whole answer; a delay only holds the request back.
bool FingerprintBrowsers::applyFault(const QString &path, bool ads, http::Response &res)
{
    // take uses up one count even for a delay, so a count of 1 delays exactly one request.
    const std::optional<Fault> fault = m_faults.take(path);
    if (!fault)
        return false;
    if (fault->mode == QLatin1String("delay")) {
        // The sleep holds this server thread for up to 600 s; afterwards the request goes on to
        // its normal answer.
        QThread::msleep(ulong(fault->ms));
        return false;
    }
    if (fault->mode == QLatin1String("drop")) {
        // Only the drop flag is set; the body stays empty.
        res.drop = true;
    } else if (fault->mode == QLatin1String("notjson")) {
        res.body = "<html><body>502 Bad Gateway</body></html>";
        res.contentType = "text/html";
    } else if (fault->mode == QLatin1String("error")) {
        QJsonObject answer = ads ? adsFailure(fault->msg) : bitFailure(fault->msg);
        // Only the second browser's envelope carries the fault's code, and a code of 0 keeps the
        // default -1. The first browser's failure has no code member.
        if (ads && fault->code != 0)
            answer.insert("code", fault->code);
        res = json(answer);
    } else if (fault->mode == QLatin1String("http")) {
        // The fault's code, which add keeps between 100 and 599, becomes the HTTP status, with a
        // failure envelope as the body.
        res = json(ads ? adsFailure(fault->msg) : bitFailure(fault->msg), fault->code);
    } else {
        // The last mode add accepts, huge, answers an empty JSON object on these ports.
        res.body = "{}";
    }
    return true;
}

http::Response FingerprintBrowsers::handleBit(const http::Request &req)
{
    // Control paths skip recording and faults, so tests can still reset or read back while a path
    // is faulted.
    if (req.path.rfind("/__control/", 0) == 0)
        return control(req);
    recordRequest(req);
    http::Response res;
    // Faults come before the method and body checks, so a faulted path misbehaves even for a
    // malformed request.
    if (applyFault(qs(req.path), false, res))
        return res;
    if (req.method != "POST")
        return json(bitFailure("POST only"), 405);
    QJsonParseError error;
    const QJsonDocument body = QJsonDocument::fromJson(QByteArray::fromStdString(req.body), &error);
    if (error.error != QJsonParseError::NoError || !body.isObject())
        return json(bitFailure("request body must be a JSON object"));
    // The lock covers the whole answer, because bitAnswer reads and changes windows and the port
    // counter.
    std::lock_guard<std::mutex> lock(m_mutex);
    return json(bitAnswer(qs(req.path), body.object()));
}

QJsonObject FingerprintBrowsers::bitAnswer(const QString &path, const QJsonObject &body)
{
    if (path == "/browser/list") {
        if (!body.value("page").isDouble() || !body.value("pageSize").isDouble())
            return bitFailure("page and pageSize must be numbers");
        const int page = body.value("page").toInt();
        // page is zero-based and pageSize is clamped to 1–100. For example, page 1 with pageSize 2
        // over the three seeded windows returns only the window at index 2, while totalNum stays
        // 3.
        const int size = qBound(1, body.value("pageSize").toInt(), 100);
        QJsonArray list;
        for (int i = page * size; i < m_bit.size() && i < (page + 1) * size; ++i)
            list.append(bitElement(m_bit.at(i)));
        return { { "success", true },
            { "data",
                QJsonObject { { "page", page }, { "pageSize", size }, { "totalNum", m_bit.size() },
                    { "list", list } } } };
    }
    if (path == "/cache/clear") {
        const QJsonArray ids = body.value("ids").toArray();
        if (ids.isEmpty())
            return bitFailure("ids must name at least one window");
        // Every id is checked before any cache is counted, so one unknown or open window fails the
        // whole call with no change.
        for (const QJsonValue &id : ids) {
            Window *w = find(m_bit, id.toString());
            if (!w)
                return bitFailure("browser not found: " + id.toString());
            if (w->status == 1)
                return bitFailure("close the browser before clearing its cache");
        }
        for (const QJsonValue &id : ids)
            ++find(m_bit, id.toString())->cacheClears;
        return { { "success", true } };
    }
    // The id is looked up for every remaining path, but only the four window paths require it;
    // other paths fall through to the final failure.
    Window *w = find(m_bit, body.value("id").toString());
    if (!w
        && (path == "/browser/update" || path == "/browser/open" || path == "/browser/close"
            || path == "/browser/detail"))
        return bitFailure("browser not found");
    if (path == "/browser/update") {
        const QString type = body.value("proxyType").toString();
        // proxyType must be one of kBitProxyTypes. host is not checked, and a missing host clears
        // the stored one.
        if (!body.value("port").isDouble() || !body.value("proxyMethod").isDouble()
            || !kBitProxyTypes.contains(type))
            return bitFailure(
                "proxyMethod and port must be numbers, proxyType one of " + kBitProxyTypes.join(','));
        w->proxyMethod = body.value("proxyMethod").toInt();
        w->proxyType = type;
        w->host = body.value("host").toString();
        w->port = body.value("port").toInt();
        return { { "success", true }, { "data", QJsonObject { { "id", w->id } } } };
    }
    if (path == "/browser/open") {
        w->status = 1;
        // Each open takes the next debug port from 40001 upward. The counter is shared with the
        // second browser and never reset, so reopening an open window gets a new port.
        const int debugPort = m_nextDebugPort++;
        return { { "success", true }, { "msg", "browser opened" },
            { "data",
                QJsonObject { { "http", QStringLiteral("127.0.0.1:%1").arg(debugPort) },
                    { "ws",
                        QStringLiteral("ws://127.0.0.1:%1/devtools/browser/%2").arg(debugPort).arg(w->id) },
                    { "coreVersion", "104" }, { "extractIp", body.value("extractIp").toBool() },
                    { "loadExtensions", body.value("loadExtensions").toBool() } } } };
    }
    if (path == "/browser/close") {
        // Closing a window that is not open fails, while open does not check the current state.
        if (w->status != 1)
            return bitFailure("browser is not open");
        w->status = 0;
        return { { "success", true } };
    }
    if (path == "/browser/detail") {
        QJsonObject detail = bitElement(*w);
        // The detail adds the cache-clear count, which list elements leave out.
        detail.insert("cacheClears", w->cacheClears);
        return { { "success", true }, { "data", detail } };
    }
    return bitFailure("unknown path");
}

http::Response FingerprintBrowsers::handleAds(const http::Request &req)
{
    if (req.path.rfind("/__control/", 0) == 0)
        return control(req);
    recordRequest(req);
    http::Response res;
    if (applyFault(qs(req.path), true, res))
        return res;
    QJsonObject body;
    // Only POST bodies are parsed; other methods go on with an empty body and carry user_id in the
    // query.
    if (req.method == "POST") {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(req.body), &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject())
            return json(adsFailure("request body must be a JSON object"));
        body = doc.object();
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // For start and stop, user_id comes from the query, not the body.
    return json(adsAnswer(qs(req.path), body, queryValue(req, "user_id")));
}

QJsonObject FingerprintBrowsers::adsAnswer(
    const QString &path, const QJsonObject &body, const QString &userId)
{
    // The list ignores paging and always reports page 1 with page_size 100.
    if (path == "/api/v1/user/list") {
        QJsonArray list;
        for (const Window &w : qAsConst(m_ads))
            list.append(adsElement(w));
        return { { "code", 0 }, { "msg", "Success" },
            { "data", QJsonObject { { "list", list }, { "page", 1 }, { "page_size", 100 } } } };
    }
    if (path == "/api/v1/user/update") {
        // update takes user_id from the body and is handled before the query user_id check below.
        Window *w = find(m_ads, body.value("user_id").toString());
        if (!w)
            return adsFailure("user_id is not exist");
        const QJsonObject proxy = body.value("user_proxy_config").toObject();
        // Only socks5 with a numeric proxy_port is accepted; proxy_host is stored as given.
        if (proxy.value("proxy_type").toString() != "socks5" || !proxy.value("proxy_port").isDouble())
            return adsFailure("user_proxy_config needs proxy_type socks5 and a numeric proxy_port");
        w->host = proxy.value("proxy_host").toString();
        w->port = proxy.value("proxy_port").toInt();
        return { { "code", 0 }, { "msg", "Success" }, { "data", QJsonObject() } };
    }
    // Start, stop and unknown paths all need a known query user_id before the path is looked at,
    // so an unknown path without one answers "user_id is required".
    if (userId.isEmpty())
        return adsFailure("user_id is required");
    Window *w = find(m_ads, userId);
    if (!w)
        return adsFailure("User does not exist");
    if (path == "/api/v1/browser/start") {
        w->status = 1;
        const int debugPort = m_nextDebugPort++;
        return { { "code", 0 }, { "msg", "success" },
            { "data",
                QJsonObject { { "debug_port", QString::number(debugPort) },
                    { "ws",
                        QJsonObject { { "puppeteer",
                            QStringLiteral("ws://127.0.0.1:%1/devtools/browser/%2")
                                .arg(debugPort)
                                .arg(w->id) } } } } } };
    }
    if (path == "/api/v1/browser/stop") {
        // Stopping a window that is not running fails; start does not check whether the window is
        // already running.
        if (w->status != 1)
            return adsFailure("browser is not running");
        w->status = 0;
        return { { "code", 0 }, { "msg", "success" } };
    }
    return adsFailure("unknown path");
}

} // namespace devservice
