// Load client for bench/transit.sh: downloads, sequential small requests with time to first byte, and many
// idle connections, each directly or through a SOCKS5 proxy (optionally with username and password).
// Talks to 127.0.0.1 only.
#include "transit/scramble.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// proxyPort 0 means a direct connection to targetPort on loopback. path may hold a printf
// conversion, which timeRequest fills with the request number. pid names the process whose CPU or
// RSS is sampled; 0 means none.
struct Options
{
    int proxyPort = 0; // 0 = direct
    std::string user;
    std::string password;
    int targetPort = 0;
    std::string path = "/";
    int count = 1;
    int pid = 0;
};

// Prints the message and exits the process with status 1.
[[noreturn]] void fail(const std::string &what)
{
    std::fprintf(stderr, "transit_load: %s\n", what.c_str());
    std::exit(1);
}

// Returns the connected descriptor, or -1 if the socket or connect fails. TCP_NODELAY stops small
// greetings and requests from being held back. The 20 s receive timeout makes a stalled peer's
// recv fail instead of blocking forever.
int connectLoopback(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    timeval timeout { 20, 0 };
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    return fd;
}

bool readExact(int fd, uint8_t *data, size_t size)
{
    // recv may return fewer bytes than asked, so it loops. A closed peer (0), an error or the
    // receive timeout all give false.
    for (size_t done = 0; done < size;) {
        const ssize_t n = ::recv(fd, data + done, size - done, 0);
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

bool sendAll(int fd, const void *data, size_t size)
{
    // A single send call; this is true only when every byte was taken at once.
    return ::send(fd, data, size, MSG_NOSIGNAL) == ssize_t(size);
}

// A connection to the target, through the proxy when one is given.
int open(const Options &o)
{
    if (!o.proxyPort)
        return connectLoopback(o.targetPort);
    const int fd = connectLoopback(o.proxyPort);
    if (fd < 0)
        return -1;
    uint8_t answer[10];
    const bool auth = !o.user.empty();
    // SOCKS5 greeting: version 5, one method offered, 2 (username and password) or 0 (none). The
    // server's choice in answer[1] must be that same method.
    const uint8_t greeting[] = { 5, 1, uint8_t(auth ? 2 : 0) };
    if (!sendAll(fd, greeting, 3) || !readExact(fd, answer, 2) || answer[1] != greeting[2]) {
        ::close(fd);
        return -1;
    }
    if (auth) {
        // The username/password subnegotiation is version 1, then user length and user, then
        // password length and password. A status of 0 in the reply means accepted.
        std::string message { 1, char(o.user.size()) };
        message += o.user;
        message += char(o.password.size());
        message += o.password;
        if (!sendAll(fd, message.data(), message.size()) || !readExact(fd, answer, 2) || answer[1] != 0) {
            ::close(fd);
            return -1;
        }
    }
    const uint8_t request[] = { 5, 1, 0, 1, 127, 0, 0, 1, uint8_t(o.targetPort >> 8), uint8_t(o.targetPort) };
    if (!sendAll(fd, request, sizeof request) || !readExact(fd, answer, 10) || answer[1] != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// One GET; returns body bytes read (-1 on failure) and the time the first response byte arrived.
long long get(int fd, const std::string &path, Clock::time_point *firstByte, std::vector<char> &buffer)
{
    // Reads until the header ends, requires the status line "HTTP/1.1 200" and a Content-Length
    // inside the header, and otherwise returns -1. It returns as soon as the body reaches that
    // length.
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    if (!sendAll(fd, request.data(), request.size()))
        return -1;
    std::string head;
    long long length = -1;
    long long body = 0;
    bool first = true;
    for (;;) {
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (n <= 0)
            return -1;
        // The first-byte time is stamped at the first recv that returns data.
        if (first && firstByte)
            *firstByte = Clock::now();
        first = false;
        if (length < 0) {
            head.append(buffer.data(), size_t(n));
            const size_t end = head.find("\r\n\r\n");
            if (end == std::string::npos)
                continue;
            if (head.compare(0, 12, "HTTP/1.1 200") != 0)
                return -1;
            const size_t at = head.find("Content-Length: ");
            if (at == std::string::npos || at > end)
                return -1;
            length = std::atoll(head.c_str() + at + 16);
            // Bytes after the header in the same reads already count as body. For example, 300
            // bytes read with the blank line ending at offset 150 gives 300 - 154 = 146 body
            // bytes.
            body = (long long)head.size() - (long long)(end + 4);
        } else {
            body += n;
        }
        if (body >= length)
            return body;
    }
}

// Reads the whole stat line and splits everything after the last ')' on single spaces. The result
// is 0 when no ')' is found, for example when the process cannot be read.
double cpuSeconds(int pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::vector<std::string> fields;
    size_t at = close + 2;
    while (at < text.size()) {
        const size_t space = text.find(' ', at);
        fields.push_back(text.substr(at, space - at));
        if (space == std::string::npos)
            break;
        at = space + 1;
    }
    // Fields 14 and 15 (utime, stime) counted from the state field, which is field 3.
    return (std::atof(fields[11].c_str()) + std::atof(fields[12].c_str())) / double(sysconf(_SC_CLK_TCK));
}

// Returns VmRSS in KiB; atol skips the spaces after the label. The result is 0 when the file or
// the line is missing.
long rssKiB(int pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    }
    return 0;
}

void download(const Options &o)
{
    std::vector<char> buffer(256 * 1024);
    // The elapsed time includes connecting and the SOCKS handshake. cpu_s_per_gib divides the
    // pid's CPU seconds by the binary GiB downloaded, and mbps is bytes per second divided by 1e6.
    const double cpuBefore = o.pid ? cpuSeconds(o.pid) : 0;
    const auto start = Clock::now();
    const int fd = open(o);
    if (fd < 0)
        fail("connect failed");
    const long long bytes = get(fd, o.path, nullptr, buffer);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    ::close(fd);
    if (bytes <= 0)
        fail("download failed");
    const double cpu = o.pid ? cpuSeconds(o.pid) - cpuBefore : 0;
    const double gib = double(bytes) / (1024.0 * 1024 * 1024);
    std::printf("bytes=%lld seconds=%.3f mbps=%.1f cpu_s_per_gib=%.3f\n", bytes, seconds,
        double(bytes) / seconds / 1e6, o.pid ? cpu / gib : 0.0);
}

// firstByteOnly: close as soon as the first byte of the answer is in, so a slow tail cannot leave the
// machine idle (and its caches and CPUs cold) between requests.
// Time from connect to the first byte of the answer, in microseconds.
double timeRequest(const Options &o, int i, bool firstByteOnly, std::vector<char> &buffer)
{
    // Timing starts before open, so the result includes the TCP connect and the SOCKS handshake.
    const auto begin = Clock::now();
    const int fd = open(o);
    if (fd < 0)
        fail("connect failed at request " + std::to_string(i));
    Clock::time_point first;
    char path[64];
    // o.path is used as the format for i % 2000: "/f%d" at i = 2345 gives "/f345".
    std::snprintf(path, sizeof path, o.path.c_str(), i % 2000);
    if (firstByteOnly) {
        const std::string request = std::string("GET ") + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        if (!sendAll(fd, request.data(), request.size()) || ::recv(fd, buffer.data(), 1, 0) != 1)
            fail("no answer at request " + std::to_string(i));
        first = Clock::now();
    } else if (get(fd, path, &first, buffer) != 1024) {
        fail("bad answer at request " + std::to_string(i));
    }
    ::close(fd);
    return std::chrono::duration<double, std::micro>(first - begin).count();
}

std::string percentiles(const char *prefix, std::vector<double> samples)
{
    // Sorts its own copy. The median is at index size/2 and p99 at size*99/100: for 1000 samples,
    // indexes 500 and 990. At least one sample is needed.
    std::sort(samples.begin(), samples.end());
    char text[128];
    std::snprintf(text, sizeof text, "%sttfb_median_us=%.1f %sttfb_p99_us=%.1f", prefix,
        samples[samples.size() / 2], prefix, samples[samples.size() * 99 / 100]);
    return text;
}

// Sequential requests, a new connection each. With a second path (`versus`), requests alternate between the
// two so both see the same machine state, and both are reported.
void sequential(const Options &o, const Options *versus, bool firstByteOnly)
{
    std::vector<char> buffer(64 * 1024);
    std::vector<double> ttfb;
    std::vector<double> versusTtfb;
    const auto start = Clock::now();
    for (int i = 0; i < o.count; ++i) {
        // Both requests of a pair share the buffer and the request number, so both ask for the
        // same path.
        ttfb.push_back(timeRequest(o, i, firstByteOnly, buffer));
        if (versus)
            versusTtfb.push_back(timeRequest(*versus, i, firstByteOnly, buffer));
    }
    // With versus, the elapsed time covers both paths, yet per_second divides only o.count by it.
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("requests=%d seconds=%.3f per_second=%.0f %s", o.count, seconds, o.count / seconds,
        percentiles("", ttfb).c_str());
    if (versus)
        std::printf(" %s", percentiles("versus_", versusTtfb).c_str());
    std::printf("\n");
}

void hold(const Options &o)
{
    // Opens up to count connections and stops at the first that fails. RSS is sampled three times:
    // before, once all are open and idle, and after each has served one GET.
    std::vector<char> buffer(64 * 1024);
    const long before = o.pid ? rssKiB(o.pid) : 0;
    std::vector<int> fds;
    const auto start = Clock::now();
    for (int i = 0; i < o.count; ++i) {
        const int fd = open(o);
        if (fd < 0)
            break;
        fds.push_back(fd);
    }
    const double openSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    const long held = o.pid ? rssKiB(o.pid) : 0;
    int answered = 0;
    for (int fd : fds) {
        if (get(fd, o.path, nullptr, buffer) > 0)
            ++answered;
    }
    const long after = o.pid ? rssKiB(o.pid) : 0;
    for (int fd : fds)
        ::close(fd);
    // The RSS growth in KiB is turned into bytes per connection: 10000 connections and 40000 KiB
    // more give 4096 bytes each. Both figures are 0 when nothing was opened.
    const double perIdle = fds.empty() ? 0 : double(held - before) * 1024.0 / double(fds.size());
    const double perUsed = fds.empty() ? 0 : double(after - before) * 1024.0 / double(fds.size());
    std::printf("wanted=%d held=%zu answered=%d open_seconds=%.2f rss_before_kib=%ld bytes_per_idle=%.0f "
                "bytes_per_used=%.0f\n",
        o.count, fds.size(), answered, openSeconds, before, perIdle, perUsed);
}

// Binds a transit port to an upstream through the control interface.
void bindPort(int api, int port, const std::string &server)
{
    // The form carries user_session and open_port scrambled. The reply is unscrambled and must
    // contain "code":0, or the run fails.
    httplib::Client client("127.0.0.1", api);
    const httplib::MultipartFormDataItems items { { "user_session", transit::scramble("bench@kavoli.test"),
                                                      "", "" },
        { "port", std::to_string(port), "", "" }, { "open_port", transit::scramble("0"), "", "" },
        { "server", server, "", "" }, { "ip", "203.0.113.1", "", "" } };
    const auto result = client.Post("/api/set_port_session", items);
    if (!result || transit::unscramble(result->body).find("\"code\":0") == std::string::npos)
        fail("bind failed");
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        fail("usage: transit_load download|sequential|hold|bind [--proxy P] [--user U --pass W] --target P "
             "[--path X] [--count N] [--pid PID] [--versus P [--versus-user U --versus-pass W]]");
    const std::string mode = argv[1];
    Options o;
    std::map<std::string, std::string> args;
    // Arguments are read as flag and value pairs from argv[2]. A trailing flag with no value is
    // dropped, and a repeated flag keeps its last value. A missing number reads as atoi("") = 0,
    // so leaving out --proxy means a direct connection.
    for (int i = 2; i + 1 < argc; i += 2)
        args[argv[i]] = argv[i + 1];
    o.proxyPort = std::atoi(args["--proxy"].c_str());
    o.user = args["--user"];
    o.password = args["--pass"];
    o.targetPort = std::atoi(args["--target"].c_str());
    o.path = args.count("--path") ? args["--path"] : "/";
    o.count = args.count("--count") ? std::atoi(args["--count"].c_str()) : 1;
    o.pid = std::atoi(args["--pid"].c_str());
    const Options *other = nullptr;
    // versus copies every option and differs only in proxy port and credentials.
    Options versus = o;
    if (args.count("--versus")) {
        versus.proxyPort = std::atoi(args["--versus"].c_str());
        versus.user = args["--versus-user"];
        versus.password = args["--versus-pass"];
        other = &versus;
    }
    // first-byte runs the sequential test but closes each connection after the answer's first
    // byte.
    if (mode == "download")
        download(o);
    else if (mode == "sequential")
        sequential(o, other, false);
    else if (mode == "first-byte")
        sequential(o, other, true);
    else if (mode == "hold")
        hold(o);
    else if (mode == "bind")
        bindPort(std::atoi(args["--api"].c_str()), std::atoi(args["--port"].c_str()), args["--server"]);
    else
        fail("unknown mode " + mode);
    return 0;
}
