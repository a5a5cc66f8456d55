#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace transit {

// Everything the service is started with. The first block comes from the command line or StartProxy;
// the tuning block has defaults that tests and benchmarks override with KAVOLI_TRANSIT_* variables.
struct TransitSettings
{
    int apiPort = 8890;
    std::string user;
    std::string password; // never logged
    int startPort = 10000;
    int portCount = 30;
    std::string intranetIp = "127.0.0.1";
    std::string session;
    std::string reportAddress; // "127.0.0.1:port" for ApiForward datagrams; empty or without port = none
    std::string apiBaseUrl;
    std::string clientBaseUrl;

    std::chrono::milliseconds connectTimeout { 10000 };
    std::chrono::milliseconds handshakeTimeout { 10000 };
    std::chrono::milliseconds idleTimeout { 300000 };
    std::chrono::milliseconds serviceTimeout { 15000 }; // line requests of the extraction interface
    int maxConnections = 20000;
    int threads = 0; // 0 = one per core
    bool splice = true;
    int sparesPerLine = 1; // logged-in upstream connections kept ready per line in use
    std::chrono::milliseconds spareLifetime { 20000 };
    // Connections of one port still in their handshake (connecting and logging in upstream, waiting for the
    // client's request). More are refused: a line that leads back here, even through other relays, would
    // otherwise chain connections without end.
    int portHandshakes = 256;
    bool debugLog = false; // debug lines in the log (see log.h)
};

struct ParseResult
{
    std::optional<TransitSettings> settings;
    std::string error;
};

// "-api_port=", "-user=", "-pwd=", "-proxy_port_start=", "-proxy_port_num=", "-intranet_ip=", "-session=",
// "-tcpport=". Unknown arguments are an error so a typo is not silently ignored.
ParseResult parseArguments(int argc, char **argv);
// Checks ranges and address syntax of a filled-in settings value.
std::string validateSettings(const TransitSettings &settings);
// "127.0.0.1:": the client starts the service before its report socket has a port. The service starts and
// sends no reports until it is given an address with a port.
bool reportPortMissing(const std::string &address);
// Overrides the tuning block from the environment.
void applyEnvironment(TransitSettings &settings);

} // namespace transit
