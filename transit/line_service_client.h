#pragma once

#include "transit/extraction.h"
#include "transit/line.h"

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

// What an extraction talks to besides the relay: the line service it asks for lines, and the client it tells
// about each binding made.
namespace transit {

// The account the service runs under, as the line service knows it.
struct ServiceAccount
{
    std::string user;
    std::string password;
    std::string session;
};

// Asks the line service ("/api/v2/get_line_list" under the API base URL) for lines. One request per call,
// each on its own connection; any thread.
class LineServiceClient
{
public:
    LineServiceClient(std::string apiBaseUrl, std::chrono::milliseconds timeout);

    // Fills `lines` (bare-port upstreams on `domain`); returns the reason on failure.
    std::string fetchLines(const ExtractionQuery &query, const ServiceAccount &account,
        const std::string &domain, std::vector<Line> &lines) const;

private:
    const std::string m_apiBaseUrl;
    const std::chrono::milliseconds m_timeout;
};

// The ApiForward datagrams that tell the client about bindings made by an extraction. Thread-safe.
class ReportSender
{
public:
    ReportSender() = default;
    ~ReportSender();
    ReportSender(const ReportSender &) = delete;
    ReportSender &operator=(const ReportSender &) = delete;

    // Where the reports go from now on. An address without a port (or an empty one) turns them off.
    void setAddress(const std::string &address);
    void send(const BoundLine &bound);

private:
    std::mutex m_mutex; // guards m_socket
    int m_socket = -1;
};

} // namespace transit
