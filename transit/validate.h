#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Checks for every value that reaches the service from outside (control fields, arguments, queries).
namespace transit {

constexpr size_t kMaxFieldLength = 1024;
constexpr size_t kMaxHostLength = 253;

// Decimal 1..65535 without sign, blanks or leading "+".
std::optional<uint16_t> parsePort(const std::string &text);
// Decimal in [low, high].
std::optional<long> parseBoundedInt(const std::string &text, long low, long high);
bool isIpv4(const std::string &text);
bool isIpv6(const std::string &text);
// A DNS name (letters, digits, hyphens, underscores, dots; labels of 1..63) or an IP literal.
bool isHostName(const std::string &text);

struct HostPort
{
    std::string host;
    uint16_t port = 0;
};
// "host:port" or "[v6]:port".
std::optional<HostPort> parseHostPort(const std::string &text);
// Printable ASCII or UTF-8 text without control characters, at most kMaxFieldLength bytes.
bool isPlainField(const std::string &text, size_t maxLength = kMaxFieldLength);
bool isLoopbackAddress(const std::string &address);
// Names and addresses that lead to this computer: loopback and unspecified addresses, "localhost" and its
// subdomains, this computer's host name and the addresses of its network interfaces.
bool isLocalHost(const std::string &host);

} // namespace transit
