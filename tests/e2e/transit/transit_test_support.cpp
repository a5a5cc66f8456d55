/*
 * Support code for end-to-end tests of the transit service: raw SOCKS5 clients built on POSIX
 * sockets, local HTTP targets, a fake line-list service, a counting SOCKS5 line, and child
 * processes that are started and waited on until their ports accept. Each server object binds in
 * its constructor or start() and runs a background thread, which its destructor stops and joins.
 * Control requests go through the client's own form and header helpers, and a local event loop
 * waits for each reply. Processes started through Peers stay recorded and are killed when the
 * Peers object is destroyed.
 */
#include "transit_test_support.h"

#include "net/form_request.h"
#include "net/request_headers.h"
#include "store/deployment.h"
#include "transit/scramble.h"

#include <httplib.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QThread>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace transittest {

namespace {

sockaddr_in loopbackAddress(int port)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

bool portFree(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    const sockaddr_in address = loopbackAddress(port);
    const bool free = ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return free;
}

} // namespace

int connectLoopback(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    const sockaddr_in address = loopbackAddress(port);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    // Without this receive time-out, a peer that never answers would make recv, and so the test,
    // block forever.
    timeval timeout { 5, 0 };
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    return fd;
}

std::string connectRequest(const std::string &host, int port)
{
    std::string request { 5, 1, 0 };
    in_addr v4;
    in6_addr v6;
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) {
        request += char(1);
        request.append(reinterpret_cast<const char *>(&v4), 4);
    } else if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) {
        request += char(4);
        request.append(reinterpret_cast<const char *>(&v6), 16);
    } else {
        // A name is sent as type 3, followed by a one-byte length and the name itself.
        request += char(3);
        request += char(host.size());
        request += host;
    }
    // The port goes out big-endian, high byte first.
    request += char(port >> 8);
    request += char(port & 0xFF);
    return request;
}

int listenLoopback(int &port)
{
    // Port 0 lets the kernel choose a port, and getsockname reads it back. SOCK_CLOEXEC keeps the
    // listener out of child processes started by exec.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopbackAddress(0);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), length) != 0 || ::listen(fd, 16) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

namespace {

// Tries to connect every 20 ms until the deadline, so it reports when a port accepts and not
// merely when a process exists.
bool waitForPort(int port, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        const int fd = connectLoopback(port);
        if (fd >= 0) {
            ::close(fd);
            return true;
        }
        QThread::msleep(20);
    }
    return false;
}

// Loops because recv may return fewer bytes than asked. Both end of stream (0) and errors,
// including the 5 s receive time-out, give false.
bool readExact(int fd, uint8_t *data, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::recv(fd, data + done, size - done, 0);
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// Greeting and request; returns the socket with the 4-byte reply head read into `head`, or -1.
int handshake(int proxyPort, const std::string &request, uint8_t head[4])
{
    const int fd = connectLoopback(proxyPort);
    if (fd < 0)
        return -1;
    // Offers only method 0 (no authentication). A reply choosing anything else fails the
    // handshake.
    const char greeting[] = { 5, 1, 0 };
    uint8_t choice[2];
    if (::send(fd, greeting, 3, MSG_NOSIGNAL) != 3 || !readExact(fd, choice, 2) || choice[1] != 0
        || ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size())
        || !readExact(fd, head, 4)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

int freePort()
{
    for (;;) {
        // Candidates range from 20000 to 59999. The loop has no bound and retries until a bind
        // succeeds.
        const int port = 20000 + int(QRandomGenerator::global()->bounded(40000));
        if (portFree(port))
            return port;
    }
}

int freePortRange(int count)
{
    for (;;) {
        // Keeping the base below 60000 - count keeps the last port of the range below 60000. One
        // port that is taken rejects the whole candidate range.
        const int base = 20000 + int(QRandomGenerator::global()->bounded(40000 - count));
        bool free = true;
        for (int i = 0; i < count && free; ++i)
            free = portFree(base + i);
        if (free)
            return base;
    }
}

QString buildPath(const QString &relative)
{
    return qEnvironmentVariable("KAVOLI_BUILD_DIR") + "/" + relative;
}

int socksReplyCode(int proxyPort, const std::string &host, int port, const std::string &request)
{
    uint8_t head[4] = {};
    // An empty request selects the standard CONNECT. A non-empty one is sent as given, so tests
    // can send malformed requests.
    const int fd = handshake(proxyPort, request.empty() ? connectRequest(host, port) : request, head);
    if (fd < 0)
        return -1;
    ::close(fd);
    // Byte 1 of the reply head is the SOCKS5 reply code, 0 meaning success. The rest of the reply
    // is left unread because the socket is closed.
    return head[1];
}

int socksConnect(int proxyPort, const std::string &host, int port)
{
    uint8_t head[4] = {};
    const int fd = handshake(proxyPort, connectRequest(host, port), head);
    if (fd < 0)
        return -1;
    uint8_t rest[18];
    // After VER, REP, RSV and ATYP come the bound address and port: 4+2 bytes for IPv4 (type 1)
    // and 16+2 for IPv6 (type 4). A name reply (type 3) is rejected.
    const size_t restSize = head[3] == 4 ? 18 : 6;
    if (head[1] != 0 || head[3] == 3 || !readExact(fd, rest, restSize)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::string httpGet(int fd, const std::string &path)
{
    // The Host value is a fixed placeholder. The target servers answer by path alone.
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: target\r\n\r\n";
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size()))
        return {};
    std::string response;
    char buffer[4096];
    for (;;) {
        // Returns only once the headers have ended and the whole body has arrived. For example,
        // with the header end at 40 and Content-Length 10, it needs at least 54 bytes and returns
        // bytes 44 to 53.
        const size_t headerEnd = response.find("\r\n\r\n");
        if (headerEnd != std::string::npos) {
            const size_t lengthAt = response.find("Content-Length: ");
            // A response without Content-Length never completes here, so reading goes on until the
            // peer closes or the read times out, and "" is returned.
            if (lengthAt != std::string::npos && lengthAt < headerEnd) {
                const size_t length = std::stoul(response.substr(lengthAt + 16));
                if (response.size() >= headerEnd + 4 + length)
                    return response.substr(headerEnd + 4, length);
            }
        }
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return {};
        response.append(buffer, size_t(n));
    }
}

bool closedWithin(int fd, int milliseconds)
{
    pollfd entry { fd, POLLIN, 0 };
    // If nothing becomes readable within the time, the peer counts as still open.
    if (::poll(&entry, 1, milliseconds) <= 0)
        return false;
    char byte;
    // A readable socket whose non-blocking read gives end of stream or an error counts as closed.
    // Data that arrives instead gives false and consumes one byte.
    return ::recv(fd, &byte, 1, MSG_DONTWAIT) <= 0;
}

TargetServer::TargetServer()
    : m_v4(std::make_unique<httplib::Server>())
    , m_v6(std::make_unique<httplib::Server>())
{
    // Three MiB plus 17 random bytes, an odd size that does not divide evenly into buffer or chunk
    // sizes, which tests compare against what they receive through the proxy.
    m_data.resize(3 * 1024 * 1024 + 17);
    for (char &c : m_data)
        c = char(QRandomGenerator::global()->bounded(256));
    for (httplib::Server *server : { m_v4.get(), m_v6.get() }) {
        server->Get("/data", [this](const httplib::Request &, httplib::Response &response) {
            response.set_content(m_data, "application/octet-stream");
        });
        server->Get("/whoami", [](const httplib::Request &request, httplib::Response &response) {
            // The peer's address shows tests which address family and source the proxied
            // connection used.
            response.set_content(request.remote_addr, "text/plain");
        });
    }
    // The IPv4 server gets a free port, and the IPv6 server binds the same number on ::1, so one
    // port() serves both families.
    m_port = m_v4->bind_to_any_port("127.0.0.1");
    m_v6->bind_to_port("::1", m_port);
    for (httplib::Server *server : { m_v4.get(), m_v6.get() })
        m_threads.emplace_back([server] { server->listen_after_bind(); });
}

TargetServer::~TargetServer()
{
    // Stopping both servers ends listen_after_bind, so the joins below return.
    m_v4->stop();
    m_v6->stop();
    for (auto &thread : m_threads)
        thread.join();
}

Peers::~Peers()
{
    for (auto &process : m_processes) {
        // Processes are killed, not asked to stop, and each gets up to 5 s to be reaped.
        process->kill();
        process->waitForFinished(5000);
    }
}

QProcess *Peers::start(const QString &program, const QStringList &arguments, int waitPort,
    const QStringList &environment, const QString &logFile)
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString &entry : environment)
        env.insert(entry.section('=', 0, 0), entry.section('=', 1));
    process->setProcessEnvironment(env);
    if (logFile.isEmpty())
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    else
        process->setStandardErrorFile(logFile);
    process->start(program, arguments);
    // On failure the process is not recorded, and the unique_ptr destroys it on return.
    if (!process->waitForStarted(10000) || !waitForPort(waitPort, 10000))
        return nullptr;
    // Ownership stays with the Peers object. The returned pointer is valid until the object is
    // destroyed.
    m_processes.push_back(std::move(process));
    return m_processes.back().get();
}

QProcess *Peers::microsocks(
    int port, const QString &user, const QString &password, const QString &bindAddress)
{
    QStringList arguments { "-i", "127.0.0.1", "-p", QString::number(port) };
    // The password is passed only together with a user name.
    if (!user.isEmpty())
        arguments << "-u" << user << "-P" << password;
    if (!bindAddress.isEmpty())
        arguments << "-b" << bindAddress;
    return start("microsocks", arguments, port);
}

QProcess *Peers::transit(int apiPort, int startPort, int count, const QStringList &extraArguments,
    const QStringList &environment, const QString &logFile)
{
    QStringList arguments { "-api_port=" + QString::number(apiPort), "-user=demo@kavoli.test",
        "-pwd=demo1234", "-proxy_port_start=" + QString::number(startPort),
        "-proxy_port_num=" + QString::number(count), "-intranet_ip=127.0.0.1" };
    arguments << extraArguments;
    // The short handshake and connect time-outs come first, so entries in `environment` with the
    // same name replace them.
    QStringList env { "KAVOLI_TRANSIT_HANDSHAKE_TIMEOUT_MS=800", "KAVOLI_TRANSIT_CONNECT_TIMEOUT_MS=800" };
    env << environment;
    // The wait is on the API port, since that is what accepts connections first.
    QProcess *process = start(buildPath("bin/proxyTamselS5"), arguments, apiPort, env, logFile);
    // The API port takes connections from the start, but answers only once every proxy port is open.
    if (process && envelopeCode(postForm(apiPort, "/api/get_server_status", {})) != 0)
        return nullptr;
    return process;
}

int Peers::run(const QString &program, const QStringList &arguments, int timeoutMs)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    // A crash gives -1, the same as a time-out.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

namespace {

// The client's address and headers for a control path.
QNetworkRequest clientRequest(int port, const std::string &path)
{
    QNetworkRequest request(
        QUrl(QString("http://127.0.0.1:%1%2").arg(port).arg(QString::fromStdString(path))));
    RequestIdentity identity;
    // Every request carries this fixed session and identity. Only the timestamp passed to
    // applyRequestHeaders changes between calls.
    identity.sessionId = "0123456789abcdef";
    identity.uid = 7;
    identity.username = "demo@kavoli.test";
    identity.languageName = systemLanguageName();
    identity.timeZone = "Standard Time";
    identity.languageCode = "en";
    identity.unionId = "0123456789abcdef0123456789abcdef";
    identity.version = "122";
    identity.signToken = Deployment::instance().signToken();
    identity.system = systemProductText();
    applyRequestHeaders(request, identity, QDateTime::currentSecsSinceEpoch());
    return request;
}

// Waits for the reply (10 s at most); returns its body and HTTP status and deletes it.
std::string finish(QNetworkReply *reply, int *status)
{
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The timer is parented to the reply, so it dies with the reply if the reply finishes first.
    // Otherwise abort ends the reply, which emits finished and quits the loop.
    QTimer::singleShot(10000, reply, &QNetworkReply::abort);
    // A reply that has already finished will not emit finished again, and waiting on it would
    // hang.
    if (!reply->isFinished())
        loop.exec();
    if (status)
        *status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const std::string body = reply->readAll().toStdString();
    delete reply;
    return body;
}

} // namespace

FakeLineService::FakeLineService(int upstreamPort)
    : m_server(std::make_unique<httplib::Server>())
{
    m_server->Post("/api/v2/get_line_list",
        [this, upstreamPort](const httplib::Request &request, httplib::Response &response) {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Cleared on each request, so lastField reports only the most recent one. httplib puts
            // multipart form fields in `files`.
            m_lastFields.clear();
            for (const auto &file : request.files)
                m_lastFields[file.first] = file.second.content;
            // A refusal set through refuse() takes priority over the line list for as long as it
            // is not empty.
            if (!m_refusal.empty()) {
                const QJsonObject refusal { { "code", 1 }, { "msg", QString::fromStdString(m_refusal) } };
                response.set_content(QJsonDocument(refusal).toJson().toStdString(), "application/json");
                return;
            }
            QJsonArray data;
            for (int i = 0; i < 3; ++i) {
                std::map<std::string, std::string> values { { "ip", "198.51.100." + std::to_string(10 + i) },
                    { "server", "127.0.0.1:" + std::to_string(upstreamPort) }, { "city", "Dallas" },
                    { "country", "US" }, { "isp", "Example ISP" }, { "sn", "sn" + std::to_string(i) } };
                // Values from setLineValues replace the defaults in all three lines. "ip" is
                // scrambled after the replacement, so callers give it in plain text.
                for (const auto &value : m_lineValues)
                    values[value.first] = value.second;
                values["ip"] = transit::scramble(values["ip"]);
                QJsonObject line;
                for (const auto &value : values)
                    line.insert(QString::fromStdString(value.first), QString::fromStdString(value.second));
                data.append(line);
            }
            const QJsonObject reply { { "code", 0 }, { "msg", "ok" }, { "data", data } };
            response.set_content(QJsonDocument(reply).toJson().toStdString(), "application/json");
        });
    m_port = m_server->bind_to_any_port("127.0.0.1");
    // Serves on its own thread. The handler takes m_mutex to share state with the test thread.
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
}

FakeLineService::~FakeLineService()
{
    m_server->stop();
    m_thread.join();
}

void FakeLineService::refuse(const std::string &message)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_refusal = message;
}

void FakeLineService::setLineValues(const std::map<std::string, std::string> &values)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lineValues = values;
}

std::string FakeLineService::lastField(const std::string &name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A name the last request lacked gives "" and adds an empty entry.
    return m_lastFields[name];
}

std::string postForm(int port, const std::string &path, const Fields &fields, int *status)
{
    // One manager for every request, kept alive with the application, as the client has.
    static QNetworkAccessManager *manager = new QNetworkAccessManager(QCoreApplication::instance());
    QHttpMultiPart *body = newFormBody();
    for (const auto &field : fields)
        appendFormField(body, QString::fromStdString(field.first), QByteArray::fromStdString(field.second));
    QNetworkReply *reply = postFormBody(*manager, clientRequest(port, path), body);
    // A body that could not be posted counts as a transport failure: "" with status 0.
    if (!reply) {
        if (status)
            *status = 0;
        return {};
    }
    return finish(reply, status);
}

std::string httpGetUrl(int port, const std::string &pathAndQuery)
{
    httplib::Client client("127.0.0.1", port);
    // A 20 s read timeout. Any failure gives an empty body.
    client.set_read_timeout(20, 0);
    const auto result = client.Get(pathAndQuery.c_str());
    return result ? result->body : std::string();
}

Fields bindFields(int port, const std::string &server, const std::string &ip)
{
    // Only user_session and open_port are scrambled. Every other field goes out in plain text.
    return { { "user_session", transit::scramble("demo@kavoli.test") }, { "area", "US-Dallas-Texas" },
        { "session_id", "0123456789abcdef0123456789abcdef" }, { "port", std::to_string(port) },
        { "open_port", transit::scramble("0") }, { "sn", "sn-1" }, { "server", server }, { "ip", ip },
        { "forward", "fw" }, { "sync", "1" }, { "operator", "op" }, { "pool_tag", "pool" } };
}

int envelopeCode(const std::string &json)
{
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(json));
    if (!document.isObject())
        return -1000;
    // An object without a "code" member yields 0, the same as success.
    return document.object().value("code").toInt(0);
}

// ---- a line that counts ------------------------------------------------------------------------------

namespace {

// Exactly `count` bytes, or "" when the stream ends or the read times out first.
std::string receiveExactly(int fd, size_t count)
{
    std::string bytes(count, '\0');
    for (size_t done = 0; done < count;) {
        const ssize_t n = ::recv(fd, &bytes[done], count - done, 0);
        if (n <= 0)
            return std::string();
        done += size_t(n);
    }
    return bytes;
}

} // namespace

bool CountingLine::start()
{
    // The kernel chooses the port, so port() and address() are meaningful only after start returns
    // true.
    m_fd = listenLoopback(m_port);
    if (m_fd < 0)
        return false;
    m_thread = std::thread([this]() { serve(); });
    return true;
}

CountingLine::~CountingLine()
{
    // After a failed or missing start there is no thread to join.
    if (m_fd < 0)
        return;
    ::shutdown(m_fd, SHUT_RDWR);
    m_thread.join();
    for (const int client : m_clients)
        ::shutdown(client, SHUT_RDWR);
    for (std::thread &session : m_sessions)
        session.join();
    for (const int client : m_clients)
        ::close(client);
    ::close(m_fd);
}

void CountingLine::serve()
{
    for (;;) {
        const int client = ::accept(m_fd, nullptr, nullptr);
        if (client < 0)
            return;
        // m_clients and m_sessions are touched only by this thread until the destructor has joined
        // it.
        m_clients.push_back(client);
        m_sessions.emplace_back([client]() { answer(client); });
    }
}

void CountingLine::answer(int fd)
{
    // A client that stalls partway through the handshake makes a session give up after 10 s.
    timeval timeout { 10, 0 };
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    const std::string greeting = receiveExactly(fd, 2);
    if (greeting.size() != 2 || receiveExactly(fd, uint8_t(greeting[1])).size() != uint8_t(greeting[1]))
        return;
    ::send(fd, "\x05\x02", 2, MSG_NOSIGNAL);
    const std::string user = receiveExactly(fd, 2);
    if (user.size() != 2)
        return;
    // The account is read but never checked. Version 1 status 0 then accepts any user and
    // password.
    receiveExactly(fd, uint8_t(user[1]));
    const std::string passwordLength = receiveExactly(fd, 1);
    if (passwordLength.size() != 1)
        return;
    receiveExactly(fd, uint8_t(passwordLength[0]));
    ::send(fd, "\x01\x00", 2, MSG_NOSIGNAL);
    const std::string request = receiveExactly(fd, 4);
    if (request.size() != 4)
        return;
    const uint8_t type = uint8_t(request[3]);
    // The address length follows from ATYP: 4 for IPv4, 16 for IPv6, or a length byte for a name,
    // plus 2 port bytes each.
    const size_t rest = type == 1 ? 4 + 2
        : type == 4               ? 16 + 2
                                  : uint8_t(receiveExactly(fd, 1).c_str()[0]) + 2;
    receiveExactly(fd, rest);
    ::send(fd, "\x05\x00\x00\x01\x00\x00\x00\x00\x00\x00", 10, MSG_NOSIGNAL);
    size_t total = 0;
    char buffer[65536];
    // Counts every byte until the client ends its sending side. The time-out set above can also
    // end this loop.
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
        total += size_t(n);
    // After the answer, the line closes only its sending side, so the client reads "received N"
    // and then end of stream.
    const std::string reply = "received " + std::to_string(total);
    ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
}

} // namespace transittest
