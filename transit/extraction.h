#pragma once

#include "transit/line.h"

#include <map>
#include <string>
#include <vector>

// The local extraction interface "/v1/ips": query checks, the service's line list, answers and reports.
namespace transit {

constexpr int kMaxExtraction = 200;

struct ExtractionQuery
{
    int num = 1;
    std::string country;
    std::string state;
    std::string city;
    std::string zip;
    std::string isp;
    std::string startIp;
    std::string endIp;
    bool json = false;
    int firstPort = 0;
};

// "all" and empty mean no restriction; t is "txt"/"1" or "json"/"2". Returns the reason on failure.
std::string parseExtractionQuery(
    const std::multimap<std::string, std::string> &params, int defaultPort, ExtractionQuery &query);

// Form fields of the service's line request, in the order it expects.
std::vector<std::pair<std::string, std::string>> lineRequestFields(
    const ExtractionQuery &query, const std::string &user, const std::string &password);

// Lines of the service's answer (addresses unscrambled, upstream taken from "server"); lines whose fields
// fail the checks are skipped. Returns the reason when the answer as a whole is unusable.
std::string parseLineList(const std::string &body, const std::string &domain, std::vector<Line> &lines);

struct BoundLine
{
    int port = 0;
    Line line;
};
std::string extractionAnswer(const std::vector<BoundLine> &bound, const std::string &address, bool json);

// The client reads each report into a 512-byte buffer and takes the text up to the first zero byte.
constexpr size_t kMaxReportDatagram = 511;

// The datagram that tells the client about a binding made here, at most kMaxReportDatagram bytes: the
// longest of city, country and ISP are shortened (by whole characters) until it fits; address and port
// are always whole.
std::string apiForwardDatagram(const BoundLine &bound);

} // namespace transit
