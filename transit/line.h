#pragma once

#include <cstdint>
#include <string>

namespace transit {

// One line bound to a local port: where its upstream SOCKS5 proxy is and what the client told us about it.
struct Line
{
    std::string upstreamHost;
    uint16_t upstreamPort = 0;
    std::string upstreamUser; // empty = the service's account
    std::string upstreamPassword;

    std::string ip; // the exit address
    std::string server;
    std::string sn;
    std::string area;
    std::string forward;
    std::string sync;
    std::string lineOperator;
    std::string poolTag;
    std::string city;
    std::string country;
    std::string isp;
    std::string type; // "normal", "long" or "api"
    int openPort = 0;
};

} // namespace transit
