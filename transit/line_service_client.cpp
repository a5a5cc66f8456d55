/*
 * Talks to the line service over HTTP and to the client over UDP. fetchLines splits the API base
 * URL into host and path prefix, then posts the query's form fields with account headers on a
 * fresh connection. The configured timeout applies to connect, read and write, and the response
 * body goes to parseLineList. ReportSender keeps one connected datagram socket under a mutex:
 * setAddress swaps that socket, and send writes one ApiForward datagram without blocking.
 */
#include "transit/line_service_client.h"

#include "transit/log.h"
#include "transit/scramble.h"
#include "transit/validate.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <ctime>

namespace transit {

namespace {

struct BaseUrl
{
    std::string schemeHostPort;
    std::string pathPrefix;
};

BaseUrl splitBaseUrl(const std::string &url)
{
    const size_t scheme = url.find("://");
    const size_t slash = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    if (slash == std::string::npos)
        return { url, "" };
    std::string prefix = url.substr(slash);
    while (!prefix.empty() && prefix.back() == '/')
        prefix.pop_back();
    return { url.substr(0, slash), prefix };
}

// A UDP socket connected to host:port (an IP address), or -1.
int connectedDatagramSocket(const HostPort &target)
{
    sockaddr_storage address {};
    socklen_t length = 0;
    auto *v4 = reinterpret_cast<sockaddr_in *>(&address);
    auto *v6 = reinterpret_cast<sockaddr_in6 *>(&address);
    // Only numeric addresses are accepted, with IPv4 tried first; no name is resolved.
    if (::inet_pton(AF_INET, target.host.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(target.port);
        length = sizeof *v4;
    } else if (::inet_pton(AF_INET6, target.host.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(target.port);
        length = sizeof *v6;
    } else {
        return -1;
    }
    const int fd = ::socket(address.ss_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // Connecting fixes the peer, so send needs no address. When connect fails, the socket is
    // closed and -1 is returned.
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&address), length) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

LineServiceClient::LineServiceClient(std::string apiBaseUrl, std::chrono::milliseconds timeout)
    : m_apiBaseUrl(std::move(apiBaseUrl))
    , m_timeout(timeout)
{ }

std::string LineServiceClient::fetchLines(const ExtractionQuery &query, const ServiceAccount &account,
    const std::string &domain, std::vector<Line> &lines) const
{
    const BaseUrl base = splitBaseUrl(m_apiBaseUrl);
    httplib::Client client(base.schemeHostPort);
    if (!client.is_valid())
        return "the line service address is not usable";
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(m_timeout);
    // The timeout is split into whole seconds and the remaining microseconds: 2500 ms gives 2 s
    // and 500000 µs.
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(m_timeout - seconds);
    client.set_connection_timeout(seconds.count(), micros.count());
    client.set_read_timeout(seconds.count(), micros.count());
    client.set_write_timeout(seconds.count(), micros.count());
    const ServiceDefaults defaults = serviceDefaults();
    // When the defaults name a CA file, it is used to verify the server; verification is turned on
    // either way.
    if (!defaults.caCertificateFile.empty())
        client.set_ca_cert_path(defaults.caCertificateFile.c_str());
    client.enable_server_certificate_verification(true);
    const httplib::Headers headers { { "session-id", account.session }, { "auth-name", "socks5" },
        { "platform", "pc" }, { "oem", "Tamsel" }, { "channel", "normal" }, { "sign", defaults.signToken },
        { "username", account.user }, { "timestamp", std::to_string(std::time(nullptr)) } };
    httplib::MultipartFormDataItems items;
    // Each field is sent as a multipart item with no file name and no content type.
    for (auto &field : lineRequestFields(query, account.user, account.password))
        items.push_back({ field.first, field.second, "", "" });
    // The path prefix from the base URL goes before the fixed endpoint.
    const auto result = client.Post((base.pathPrefix + "/api/v2/get_line_list").c_str(), headers, items);
    // No result means the request failed before any HTTP answer came back; only bodies of HTTP 200
    // answers are parsed.
    if (!result)
        return "the line service is not reachable";
    if (result->status != 200)
        return "the line service answered HTTP " + std::to_string(result->status);
    return parseLineList(result->body, domain, lines);
}

ReportSender::~ReportSender()
{
    // An empty address closes the socket, if one is held.
    setAddress({});
}

void ReportSender::setAddress(const std::string &address)
{
    // The new socket is made before the lock is taken, so send waits only for the swap.
    const auto target = parseHostPort(address);
    const int socket = target ? connectedDatagramSocket(*target) : -1;
    if (target && socket < 0)
        logLine("report address not usable");
    else if (!target && !address.empty())
        logLine("no reports until the report address has a port");
    std::lock_guard<std::mutex> lock(m_mutex);
    // The old socket is closed under the lock, so send never writes to a descriptor that has been
    // closed.
    if (m_socket >= 0)
        ::close(m_socket);
    m_socket = socket;
}

void ReportSender::send(const BoundLine &bound)
{
    // The datagram is built outside the lock.
    const std::string datagram = apiForwardDatagram(bound);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_socket < 0)
        return;
    // With MSG_DONTWAIT, a full buffer drops the report instead of blocking while the mutex is
    // held; failures are logged at most once a second.
    if (::send(m_socket, datagram.data(), datagram.size(), MSG_DONTWAIT) < 0)
        logRateLimited("report datagram not sent");
}

} // namespace transit
