// The transit service's API port as the client and as hostile peers meet it: requests without fields in the
// client's own framing, what a web page can make a browser send, and floods of headers and slow clients.
#include "loopback.h"
#include "transit_test_support.h"

#include "transit/scramble.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

using namespace transittest;

namespace {

// A blocking socket connected to 127.0.0.1:port, or -1.
int openApi(int port)
{
    // SOCK_CLOEXEC keeps the descriptor out of processes started later by exec, such as curl or
    // another service.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The connect blocks. A refused or unused port falls through to the close below, so a caller
    // gets -1 and never a socket that failed to connect.
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

// Everything the peer answers to `request` until it closes or 5 s pass.
std::string sendAndRead(int port, const std::string &request)
{
    const int fd = openApi(port);
    // A short send counts as failure too. The whole request must go out in one call, or the
    // function returns an empty answer, and the callers' status-line checks then fail.
    if (fd < 0 || ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size())) {
        if (fd >= 0)
            ::close(fd);
        return {};
    }
    std::string answer;
    char buffer[4096];
    // poll waits at most 5000 ms for each new piece, so the 5 s count from the last byte received,
    // not from the start.
    pollfd entry { fd, POLLIN, 0 };
    while (::poll(&entry, 1, 5000) > 0) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        answer.append(buffer, size_t(n));
        // The loop stops early once a whole response is held, so a kept-alive connection does not
        // cost the full wait. The header end must be found, a Content-Length header must start
        // before it, and the size must reach head + 4 + length. For example, a head at 60 with
        // Content-Length: 25 needs 89 bytes. Without that header the loop reads until close or
        // time-out.
        const size_t head = answer.find("\r\n\r\n");
        const size_t length = answer.find("Content-Length: ");
        if (head != std::string::npos && length < head
            && answer.size() >= head + 4 + std::stoul(answer.substr(length + 16)))
            break;
    }
    ::close(fd);
    return answer;
}

std::string bodyOf(const std::string &response)
{
    // The body starts after the blank line. Without one the response counts as having no body, and
    // envelopeCode gets an empty string.
    const size_t head = response.find("\r\n\r\n");
    return head == std::string::npos ? std::string() : response.substr(head + 4);
}

// Chrome 120 on Windows posting a form of another site to the interface (navigation, multipart body).
std::string chromeFormPost(const std::string &target, const std::string &host, const Fields &fields,
    const std::string &origin, const std::string &referer)
{
    const std::string boundary = "----WebKitFormBoundary7MA4YWxkTrZu0gW";
    // Each field becomes one part, with its name in Content-Disposition and its value after a
    // blank line. The boundary with two trailing dashes closes the body.
    std::string body;
    for (const auto &field : fields)
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + field.first + "\"\r\n\r\n"
            + field.second + "\r\n";
    body += "--" + boundary + "--\r\n";
    // Content-Length is the body's byte count, so the service can read the whole form. The header
    // set and order follow a browser navigation, so nothing marks the request as made by a test.
    std::string request = "POST " + target + " HTTP/1.1\r\nHost: " + host
        + "\r\nConnection: keep-alive\r\nContent-Length: " + std::to_string(body.size())
        + "\r\nCache-Control: max-age=0\r\n"
          "sec-ch-ua: \"Not_A Brand\";v=\"8\", \"Chromium\";v=\"120\", \"Google Chrome\";v=\"120\"\r\n"
          "sec-ch-ua-mobile: ?0\r\nsec-ch-ua-platform: \"Windows\"\r\nUpgrade-Insecure-Requests: 1\r\n";
    // Origin is added only when given. The rows try a foreign Origin, the literal null and none at
    // all, each on its own.
    if (!origin.empty())
        request += "Origin: " + origin + "\r\n";
    request += "Content-Type: multipart/form-data; boundary=" + boundary
        + "\r\nUser-Agent: Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
          "Chrome/120.0.0.0 Safari/537.36\r\n"
          "Accept: "
          "text/html,application/xhtml+xml,application/xml;q=0.9,image/avif,image/webp,image/apng,*/*;"
          "q=0.8,application/signed-exchange;v=b3;q=0.7\r\n"
          "Sec-Fetch-Site: cross-site\r\nSec-Fetch-Mode: navigate\r\nSec-Fetch-User: ?1\r\nSec-Fetch-Dest: "
          "document\r\n";
    if (!referer.empty())
        request += "Referer: " + referer + "\r\n";
    return request + "Accept-Encoding: gzip, deflate, br\r\nAccept-Language: en-US,en;q=0.9\r\n\r\n" + body;
}

// Chrome 120 loading an image or a page by address (a GET; no Origin on these).
std::string chromeGet(
    const std::string &target, const std::string &host, const std::string &referer, bool image)
{
    // Unlike the form post, this request has no body and no Content-Length; it ends at the blank
    // line.
    std::string request = "GET " + target + " HTTP/1.1\r\nHost: " + host
        + "\r\nConnection: keep-alive\r\n"
          "sec-ch-ua: \"Not_A Brand\";v=\"8\", \"Chromium\";v=\"120\", \"Google Chrome\";v=\"120\"\r\n"
          "sec-ch-ua-mobile: ?0\r\n"
          "User-Agent: Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
          "Chrome/120.0.0.0 Safari/537.36\r\nsec-ch-ua-platform: \"Windows\"\r\n";
    // image picks the headers of a cross-site image fetch (no-cors mode, image destination).
    // Otherwise the function uses those of a page opened from the address bar (navigate mode,
    // Sec-Fetch-Site none).
    request += image
        ? "Accept: image/avif,image/webp,image/apng,image/svg+xml,image/*,*/*;q=0.8\r\n"
          "Sec-Fetch-Site: cross-site\r\nSec-Fetch-Mode: no-cors\r\nSec-Fetch-Dest: image\r\n"
        : "Upgrade-Insecure-Requests: 1\r\nAccept: text/html,application/xhtml+xml,application/xml;"
          "q=0.9,*/*;q=0.8\r\nSec-Fetch-Site: none\r\nSec-Fetch-Mode: navigate\r\n"
          "Sec-Fetch-Dest: document\r\n";
    if (!referer.empty())
        request += "Referer: " + referer + "\r\n";
    return request + "Accept-Encoding: gzip, deflate, br\r\nAccept-Language: en-US,en;q=0.9\r\n\r\n";
}

// Asks for the status with the client's framing; false when the answer is not "running" within a second.
bool statusAnswersWithinASecond(int api)
{
    // The timer covers the whole round trip, connecting included, so a service that accepts late
    // fails too.
    QElapsedTimer timer;
    timer.start();
    const int code = envelopeCode(postForm(api, "/api/get_server_status", {}));
    // Both the code and the time must pass. The warning logs the code and the elapsed time, so a
    // failure shows which of the two missed.
    if (code == 0 && timer.elapsed() < 1000)
        return true;
    qWarning() << "status code" << code << "after" << timer.elapsed() << "ms";
    return false;
}

int boundPorts(int api)
{
    const QJsonObject status
        = QJsonDocument::fromJson(QByteArray::fromStdString(postForm(api, "/api/get_server_status", {})))
              .object();
    // Counts the entries of data.ports in the status. A missing field or an unreadable answer
    // counts 0, the same as no bound port.
    return status.value("data").toObject().value("ports").toArray().size();
}

} // namespace

// init gives each test function and each data row a fresh service, so one row's /stop or binding
// never reaches the next.
class TestTransitApi : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void requestsWithoutFields_data();
    void requestsWithoutFields();
    void webPageRequestsRefused_data();
    void webPageRequestsRefused();
    void headerFlood_data();
    void headerFlood();
    void slowClients();

private:
    // The Host value the client itself sends. Rows that a foreign page could send use it too,
    // while rebound rows keep the port under another name.
    std::string host() const { return "127.0.0.1:" + std::to_string(m_api); }

    // Holds the started processes. Resetting it in cleanup ends the service before the next init.
    std::unique_ptr<Peers> m_peers;
    // Checked for Running after refusals, and for exit after /stop.
    QProcess *m_transit = nullptr;
    int m_api = 0;
    // First of the two proxy ports the service is started with.
    int m_start = 0;
    // Listening socket that accepts connections but never answers. It is closed in cleanup.
    int m_silentLineService = -1;
};

void TestTransitApi::init()
{
    m_peers = std::make_unique<Peers>();
    m_api = freePort();
    // Two consecutive free ports form the service's proxy range.
    m_start = freePortRange(2);
    int silent = 0;
    // The line service never answers: extractions wait for its time-out.
    m_silentLineService = listenLoopback(silent);
    // The line service base points at the silent listener, so extractions hang waiting instead of
    // failing at once. slowClients relies on this.
    m_transit = m_peers->transit(
        m_api, m_start, 2, {}, { "KAVOLI_API_BASE=http://127.0.0.1:" + QString::number(silent) });
    QVERIFY(m_transit);
}

void TestTransitApi::cleanup()
{
    // The service is stopped before the socket of its silent line service is closed.
    m_peers.reset();
    ::close(m_silentLineService);
}

void TestTransitApi::requestsWithoutFields_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("framedByClient"); // else a bare POST without a body, as curl -X POST sends it
    QTest::newRow("status") << "/api/get_server_status" << true;
    QTest::newRow("release all") << "/api/freed_proxy_port" << true;
    QTest::newRow("stop") << "/stop" << true;
    QTest::newRow("status, bare POST") << "/api/get_server_status" << false;
    QTest::newRow("stop, bare POST") << "/stop" << false;
    QTest::newRow("port traffic") << "/api/port_traffic" << true;
    QTest::newRow("port traffic, bare POST") << "/api/port_traffic" << false;
}

void TestTransitApi::requestsWithoutFields()
{
    QFETCH(QString, path);
    QFETCH(bool, framedByClient);
    std::string answer;
    // Framed rows go through the client's form helper with no fields. The other rows start curl
    // with -X POST and no data, so the request carries no body.
    if (framedByClient) {
        answer = postForm(m_api, path.toStdString(), {});
    } else {
        QProcess curl;
        curl.start("curl", { "-s", "-X", "POST", QString("http://127.0.0.1:%1%2").arg(m_api).arg(path) });
        // curl is given 10 s. With -s and without -i, its output is only the body, which
        // envelopeCode reads directly.
        QVERIFY(curl.waitForFinished(10000));
        answer = curl.readAllStandardOutput().toStdString();
    }
    QCOMPARE(envelopeCode(answer), 0);
    // For /stop, the reply must arrive first, and the process must then exit within 5 s.
    if (path == "/stop")
        QVERIFY2(m_transit->waitForFinished(5000), "the service did not stop");
}

void TestTransitApi::webPageRequestsRefused_data()
{
    QTest::addColumn<QByteArray>("request");
    // here is the address the service listens on. rebound is the same port under a foreign name,
    // as a browser sends it once that name points at 127.0.0.1.
    const std::string here = host();
    const std::string rebound = "rebind.attacker.example:" + std::to_string(m_api);
    // Fields of a real bind of the first proxy port. A refused request can then be checked by the
    // port count staying at 0.
    Fields bind = bindFields(m_start, "127.0.0.1:1080");
    const Fields pageField { { "x", "1" } }; // any field a page adds to its form
    std::string query;
    // Joins the bind fields as name=value pairs with & and percent-encoded values, for the row
    // that moves them into the query string.
    for (const auto &field : bind)
        query += (query.empty() ? "" : "&") + field.first + "="
            + QUrl::toPercentEncoding(QString::fromStdString(field.second)).toStdString();
    const auto row = [](const char *name, const std::string &request) {
        QTest::newRow(name) << QByteArray::fromStdString(request);
    };
    row("cross-site form binds a port",
        chromeFormPost(
            "/api/set_port_session", here, bind, "https://attacker.example", "https://attacker.example/"));
    row("cross-site form stops the service",
        chromeFormPost("/stop", here, pageField, "https://attacker.example", "https://attacker.example/"));
    // A sandboxed frame sends the literal Origin null and no Referer.
    row("sandboxed page (Origin: null)", chromeFormPost("/stop", here, pageField, "null", ""));
    // No Origin, only a foreign Referer: the Referer alone must be enough to refuse.
    row("referer only", chromeFormPost("/stop", here, pageField, "", "https://attacker.example/"));
    // DNS rebinding: the page's own name now resolves to 127.0.0.1. A browser that sends no Origin on a
    // same-origin POST (Firefox before 70) leaves only the Host to tell.
    row("rebound name", chromeFormPost("/stop", rebound, pageField, "", ""));
    row("rebound name reads the traffic", chromeFormPost("/api/port_traffic", rebound, pageField, "", ""));
    // A privacy add-on that strips Origin and Referer leaves the fields in the address.
    row("fields in the query string",
        chromeFormPost("/api/set_port_session?" + query, here, pageField, "", ""));
    // An image tag can only make a GET, and /stop must not act on it.
    row("image tag", chromeGet("/stop", here, "https://attacker.example/", true));
    // The extraction GET for the first proxy port under a rebound name. It would bind that port if
    // accepted.
    row("extraction by a rebound name",
        chromeGet("/v1/ips?num=1&t=txt&port=" + std::to_string(m_start), rebound, "", false));
}

void TestTransitApi::webPageRequestsRefused()
{
    QFETCH(QByteArray, request);
    // Each row's raw request goes out on a new connection, and the answer is read to its end.
    const std::string answer = sendAndRead(m_api, request.toStdString());
    // Both the status line and the JSON body must say 403. The raw answer is the failure message.
    QVERIFY2(answer.rfind("HTTP/1.1 403 ", 0) == 0, answer.c_str());
    QCOMPARE(envelopeCode(bodyOf(answer)), 403);
    // The process still runs, so no /stop row got through.
    QVERIFY(m_transit->state() == QProcess::Running);
    // None of the refused rows bound a port.
    QCOMPARE(boundPorts(m_api), 0);
    // The client's own requests still pass.
    QCOMPARE(envelopeCode(transit::unscramble(
                 postForm(m_api, "/api/set_port_session", bindFields(m_start, "127.0.0.1:1080")))),
        0);
    // The count moves from 0 to 1, which shows that boundPorts does see bindings and that the 0
    // above means something.
    QCOMPARE(boundPorts(m_api), 1);
}

void TestTransitApi::headerFlood_data()
{
    // Length of the filler after "X-Flood: ". Each line is 9 + lineLength + 2 bytes: 8011 bytes
    // for long lines, 15 for short ones.
    QTest::addColumn<int>("lineLength");
    QTest::newRow("long header lines") << 8000;
    QTest::newRow("many short header lines") << 4;
}

// Clients that send header lines without end, reconnecting when closed, while the client asks for the
// status: each flood ends with 431 and the service's memory stays where it was.
void TestTransitApi::headerFlood()
{
    QFETCH(int, lineLength);
    // Resident size before the flood. It is compared with the size after every flood connection
    // has closed.
    const int before = residentMegabytes(m_transit->processId());
    std::atomic<bool> running { true };
    std::atomic<int> refused { 0 };
    std::atomic<long long> sent { 0 };
    const std::string line = "X-Flood: " + std::string(size_t(lineLength), 'a') + "\r\n";
    std::string lines;
    // Lines repeat until the block holds at least 64 KiB: 9 long lines make 72099 bytes, 4370
    // short ones make 65550 bytes.
    while (lines.size() < 64 * 1024)
        lines += line;
    // A request line and Host with no blank line after them, so every byte that follows is still
    // header.
    const std::string head = "POST /api/get_server_status HTTP/1.1\r\nHost: " + host() + "\r\n";
    std::vector<std::thread> flooders;
    // Four threads flood at once. Each opens a new connection as soon as its last one closes,
    // until running turns false.
    for (int i = 0; i < 4; ++i) {
        flooders.emplace_back([&] {
            while (running) {
                const int fd = openApi(m_api);
                // A failed connect is retried at once.
                if (fd < 0)
                    continue;
                ssize_t n = ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
                // Up to 64 MiB per connection: far past any limit.
                for (int chunk = 0; n > 0 && running && chunk < 1024; ++chunk) {
                    n = ::send(fd, lines.data(), lines.size(), MSG_NOSIGNAL);
                    if (n > 0)
                        sent += n;
                    // A zero-timeout poll after each block. Anything readable means the service
                    // has answered or closed, so sending stops and the answer is read.
                    pollfd entry { fd, POLLIN, 0 };
                    if (::poll(&entry, 1, 0) > 0)
                        break;
                }
                // 64 bytes, with the last one kept as the zero terminator, are enough to match the
                // status line.
                char answer[64] = {};
                pollfd entry { fd, POLLIN, 0 };
                // Waits up to 1 s. Only a reply that starts with the 431 status line counts; a
                // plain close does not.
                if (::poll(&entry, 1, 1000) > 0 && ::recv(fd, answer, sizeof answer - 1, 0) > 0
                    && std::string(answer).rfind("HTTP/1.1 431 ", 0) == 0)
                    ++refused;
                ::close(fd);
            }
        });
    }
    QElapsedTimer flood;
    flood.start();
    bool answered = true;
    // Asks for the status about every 100 ms for 2 s and stops at the first miss.
    while (flood.elapsed() < 2000 && answered) {
        answered = statusAnswersWithinASecond(m_api);
        QTest::qWait(100);
    }
    // The threads are stopped and joined before any check. A failing QVERIFY returns from this
    // function, and the threads hold references into its frame.
    running = false;
    for (auto &thread : flooders)
        thread.join();
    QVERIFY2(answered, "the status went unanswered during the flood");
    // The failure message gives how many MB of headers went out.
    QVERIFY2(refused > 0, qPrintable(QString("no 431 after %1 MB of headers").arg(sent / 1048576)));
    const int after = residentMegabytes(m_transit->processId());
    // Growth below 32 MB counts as memory staying where it was.
    QVERIFY2(after - before < 32, qPrintable(QString("memory grew from %1 to %2 MB").arg(before).arg(after)));
}

// Slowloris clients, idle kept-alive connections and extractions stuck on a silent line service, all at
// once: the status still comes back within a second.
void TestTransitApi::slowClients()
{
    // 120 connections kept open by dribbling header bytes.
    constexpr int kSlow = 120;
    // 12 kept-alive connections left idle after one request each.
    constexpr int kIdle = 12;
    // 6 extractions left waiting on the silent line service.
    constexpr int kExtractions = 6;
    std::atomic<bool> running { true };
    std::vector<int> idle;
    // A complete status request with Content-Length 0, so the service can answer it and then keep
    // the connection open.
    const std::string status
        = "POST /api/get_server_status HTTP/1.1\r\nHost: " + host() + "\r\nContent-Length: 0\r\n\r\n";
    for (int i = 0; i < kIdle; ++i) {
        const int fd = openApi(m_api);
        QVERIFY(fd >= 0);
        QCOMPARE(::send(fd, status.data(), status.size(), MSG_NOSIGNAL), ssize_t(status.size()));
        idle.push_back(fd); // answered, then kept open without a word
    }
    std::vector<std::thread> extractions;
    for (int i = 0; i < kExtractions; ++i) {
        // Each thread sends its GET and then only holds the connection until the checks end.
        extractions.emplace_back([this, &running] {
            const int fd = openApi(m_api);
            const std::string get = "GET /v1/ips?num=1&t=txt HTTP/1.1\r\nHost: " + host() + "\r\n\r\n";
            ::send(fd, get.data(), get.size(), MSG_NOSIGNAL);
            while (running)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ::close(fd);
        });
    }
    std::thread slowloris([this, &running] {
        // Request line, Host and the start of one header that is never finished.
        const std::string start = "POST /api/get_server_status HTTP/1.1\r\nHost: " + host() + "\r\nX-Slow: ";
        std::vector<int> slow;
        while (running) {
            // Tops the set up to 120 connections each round. A failed connect stops topping up
            // until the next round.
            while (int(slow.size()) < kSlow) {
                const int fd = openApi(m_api);
                if (fd < 0)
                    break;
                ::send(fd, start.data(), start.size(), MSG_NOSIGNAL);
                slow.push_back(fd);
            }
            // One more byte on each, then a pause; a connection the service closed is replaced.
            for (int &fd : slow) {
                // A failed one-byte send means the service closed the connection. The entry is
                // marked -1, removed below, and replaced in the next round.
                if (::send(fd, "a", 1, MSG_NOSIGNAL) != 1) {
                    ::close(fd);
                    fd = -1;
                }
            }
            slow.erase(std::remove(slow.begin(), slow.end(), -1), slow.end());
            // One byte per connection every 200 ms, so each header grows very slowly.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        for (int fd : slow)
            ::close(fd);
    });
    // 300 ms give the threads time to open their connections before the timing starts.
    QTest::qWait(300);
    QElapsedTimer attack;
    attack.start();
    bool answered = true;
    // Status checks every 200 ms for 3 s, ending at the first miss.
    while (attack.elapsed() < 3000 && answered) {
        answered = statusAnswersWithinASecond(m_api);
        QTest::qWait(200);
    }
    // The threads are joined and the idle sockets closed before the check, so a failure leaves
    // nothing running.
    running = false;
    slowloris.join();
    for (auto &thread : extractions)
        thread.join();
    for (int fd : idle)
        ::close(fd);
    QVERIFY2(answered, "the status went unanswered while slow clients held connections");
}

QTEST_GUILESS_MAIN(TestTransitApi)
#include "tst_transit_api.moc"
