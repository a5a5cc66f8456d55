#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

// Real peers for the transit service's end-to-end tests: the service itself, microsocks, a target HTTP
// server, raw SOCKS5 clients and the control interface. Every process started here ends with the object.
namespace transittest {

int freePort();
// A socket listening on 127.0.0.1 on a port the system picks (stored in `port`), or -1.
int listenLoopback(int &port);
// First of `count` consecutive ports that are free on 127.0.0.1 right now.
int freePortRange(int count);
QString buildPath(const QString &relative);

// A TCP connection to 127.0.0.1:port whose reads give up after 5 s, or -1.
int connectLoopback(int port);
// The SOCKS5 CONNECT request for host (IPv4, IPv6 or name) and port.
std::string connectRequest(const std::string &host, int port);
// Sends a SOCKS5 CONNECT to 127.0.0.1:proxyPort; returns the reply code, or -1 when the connection ends
// without a reply. `request` replaces the standard request when given.
int socksReplyCode(int proxyPort, const std::string &host, int port, const std::string &request = {});
// A connected socket after a successful SOCKS5 CONNECT, or -1.
int socksConnect(int proxyPort, const std::string &host, int port);
// One HTTP/1.1 keep-alive GET over an open socket; returns the body or "" on failure.
std::string httpGet(int fd, const std::string &path);
// True when the peer closes the socket within the time.
bool closedWithin(int fd, int milliseconds);

// A line that plays the target too: SOCKS5 with any account, then it counts the bytes until the end of the
// client's stream and answers "received N" on the still open way back. microsocks cannot play this part: it
// ends both ways at once. Each connection has a thread, as the transit keeps a logged-in spare waiting.
class CountingLine
{
public:
    bool start();
    ~CountingLine();
    int port() const { return m_port; }
    std::string address() const { return "127.0.0.1:" + std::to_string(m_port); }

private:
    void serve();
    static void answer(int fd);
    int m_fd = -1;
    int m_port = 0;
    std::thread m_thread;
    std::vector<int> m_clients;
    std::vector<std::thread> m_sessions;
};

// HTTP server on 127.0.0.1 and ::1: "/data" (fixed random bytes), "/whoami" (the peer's address).
class TargetServer
{
public:
    TargetServer();
    ~TargetServer();
    int port() const { return m_port; }
    const std::string &data() const { return m_data; }

private:
    std::string m_data;
    int m_port = 0;
    std::unique_ptr<httplib::Server> m_v4;
    std::unique_ptr<httplib::Server> m_v6;
    std::vector<std::thread> m_threads;
};

class Peers
{
public:
    ~Peers();
    // Started and accepting on its port, or nullptr.
    // Its standard error goes to `logFile` when one is given, else to the test's.
    QProcess *start(const QString &program, const QStringList &arguments, int waitPort,
        const QStringList &environment = {}, const QString &logFile = {});
    QProcess *microsocks(
        int port, const QString &user, const QString &password, const QString &bindAddress = {});
    QProcess *transit(int apiPort, int startPort, int count, const QStringList &extraArguments = {},
        const QStringList &environment = {}, const QString &logFile = {});
    // Runs a program to its end; returns its exit code (-1 on time-out).
    static int run(const QString &program, const QStringList &arguments, int timeoutMs = 30000);

private:
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

// A stand-in for the service's line list ("/api/v2/get_line_list"): three lines on the given upstream,
// 198.51.100.10 to .12 in Dallas, US. `setLineValues` replaces fields of every line ("ip" is scrambled
// as the service does); `refuse` makes it answer code 1 with the message.
class FakeLineService
{
public:
    explicit FakeLineService(int upstreamPort);
    ~FakeLineService();
    int port() const { return m_port; }
    QString baseUrl() const { return QString("http://127.0.0.1:%1").arg(m_port); }
    void refuse(const std::string &message);
    void setLineValues(const std::map<std::string, std::string> &values);
    // A field of the last request.
    std::string lastField(const std::string &name);

private:
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
    std::mutex m_mutex;
    std::map<std::string, std::string> m_lastFields;
    std::map<std::string, std::string> m_lineValues;
    std::string m_refusal;
};

using Fields = std::vector<std::pair<std::string, std::string>>;
// The control request the client sends: its own form body, headers and network manager, to 127.0.0.1:port.
// Returns the body ("" on transport failure) and the HTTP status.
std::string postForm(int port, const std::string &path, const Fields &fields, int *status = nullptr);
std::string httpGetUrl(int port, const std::string &pathAndQuery);
// Fields of a residential binding of `port` to the line whose upstream is `server`.
Fields bindFields(int port, const std::string &server, const std::string &ip = "203.0.113.7");
// "code" of a JSON envelope, -1000 when the text is not one.
int envelopeCode(const std::string &json);

} // namespace transittest
