/*
 * Checks text that comes from outside before it is used: bounded decimals and ports, IPv4 and IPv6
 * literals, DNS host names, host:port pairs and fields free of control characters. parseHostPort
 * builds on isHostName, isIpv6 and parsePort, and parsePort builds on parseBoundedInt, so each
 * limit is set in one place. isLocalHost decides whether a name or address leads to this computer.
 * It tests address literals against loopback, the unspecified address and the addresses getifaddrs
 * lists, and compares any other name with localhost and the host name.
 */
#include "transit/validate.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace transit {

std::optional<long> parseBoundedInt(const std::string &text, long low, long high)
{
    // The ten-byte cap keeps the value to ten decimal digits before the range test. Leading zeros
    // pass, so "00080" gives 80.
    if (text.empty() || text.size() > 10)
        return std::nullopt;
    long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < low || value > high)
        return std::nullopt;
    return value;
}

std::optional<uint16_t> parsePort(const std::string &text)
{
    const auto value = parseBoundedInt(text, 1, 65535);
    if (!value)
        return std::nullopt;
    return uint16_t(*value);
}

bool isIpv4(const std::string &text)
{
    in_addr address;
    return text.size() <= 15 && inet_pton(AF_INET, text.c_str(), &address) == 1;
}

bool isIpv6(const std::string &text)
{
    in6_addr address;
    // 45 bytes fit the longest textual IPv6 form, the one that ends in an embedded IPv4 address.
    return text.size() <= 45 && inet_pton(AF_INET6, text.c_str(), &address) == 1;
}

static bool isLabelChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

bool isHostName(const std::string &text)
{
    if (text.empty() || text.size() > kMaxHostLength)
        return false;
    // IP literals skip the label rules below, which would reject the colons of IPv6.
    if (isIpv4(text) || isIpv6(text))
        return true;
    size_t labelLength = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.') {
            // An empty label, from a leading dot or two dots in a row, is refused.
            if (labelLength == 0)
                return false;
            labelLength = 0;
            continue;
        }
        if (!isLabelChar(c) || ++labelLength > 63)
            return false;
        // A hyphen may not start or end a label: "-a.b" and "a-.b" fail, while "a-b" passes.
        if (c == '-' && (labelLength == 1 || i + 1 == text.size() || text[i + 1] == '.'))
            return false;
    }
    // A name that ends in a dot leaves labelLength at zero and fails.
    return labelLength > 0;
}

std::optional<HostPort> parseHostPort(const std::string &text)
{
    // The eight extra bytes cover the brackets, the colon and a five-digit port.
    if (text.size() > kMaxHostLength + 8)
        return std::nullopt;
    HostPort out;
    std::string portText;
    if (!text.empty() && text.front() == '[') {
        const size_t close = text.find(']');
        // A ':' must follow ']' directly: "[::1]:80" passes, while "[::1]" and "[::1]x80" fail.
        if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':')
            return std::nullopt;
        out.host = text.substr(1, close - 1);
        if (!isIpv6(out.host))
            return std::nullopt;
        portText = text.substr(close + 2);
    } else {
        const size_t colon = text.rfind(':');
        if (colon == std::string::npos)
            return std::nullopt;
        out.host = text.substr(0, colon);
        // The last colon splits off the port, so a bare IPv6 such as "::1:80" leaves colons in the
        // host and is refused; IPv6 must be bracketed.
        if (out.host.find(':') != std::string::npos || !isHostName(out.host))
            return std::nullopt;
        portText = text.substr(colon + 1);
    }
    const auto port = parsePort(portText);
    if (!port)
        return std::nullopt;
    out.port = *port;
    return out;
}

bool isPlainField(const std::string &text, size_t maxLength)
{
    if (text.size() > maxLength)
        return false;
    for (unsigned char c : text) {
        // Bytes 0x80 and above pass untouched, which lets UTF-8 through without checking that its
        // encoding is valid.
        if (c < 0x20 || c == 0x7F)
            return false;
    }
    return true;
}

bool isLoopbackAddress(const std::string &address)
{
    in_addr v4;
    if (inet_pton(AF_INET, address.c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6;
    if (inet_pton(AF_INET6, address.c_str(), &v6) != 1)
        return false;
    if (IN6_IS_ADDR_LOOPBACK(&v6))
        return true;
    return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
}

namespace {

std::string lowerCase(std::string text)
{
    std::transform(
        text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

bool isLocalName(const std::string &host)
{
    const std::string name = lowerCase(host);
    const std::string suffix = ".localhost";
    if (name == "localhost"
        || (name.size() > suffix.size()
            && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0))
        return true;
    char ownName[256] = {};
    // The buffer is zero-filled and one byte is held back, so the name stays terminated even when
    // it is cut short. Both sides are lower-cased before they are compared.
    return ::gethostname(ownName, sizeof ownName - 1) == 0 && name == lowerCase(ownName);
}

bool isInterfaceAddress(int family, const void *address)
{
    ifaddrs *list = nullptr;
    if (::getifaddrs(&list) != 0)
        return false;
    bool found = false;
    // The walk stops at the first match and skips entries that have no address or belong to
    // another family.
    for (const ifaddrs *entry = list; entry && !found; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != family)
            continue;
        if (family == AF_INET)
            found = std::memcmp(&reinterpret_cast<const sockaddr_in *>(entry->ifa_addr)->sin_addr, address,
                        sizeof(in_addr))
                == 0;
        else
            found = std::memcmp(&reinterpret_cast<const sockaddr_in6 *>(entry->ifa_addr)->sin6_addr, address,
                        sizeof(in6_addr))
                == 0;
    }
    ::freeifaddrs(list);
    return found;
}

} // namespace

bool isLocalHost(const std::string &host)
{
    in_addr v4;
    in6_addr v6;
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1)
        return isLoopbackAddress(host) || v4.s_addr == htonl(INADDR_ANY) || isInterfaceAddress(AF_INET, &v4);
    if (inet_pton(AF_INET6, host.c_str(), &v6) != 1)
        return isLocalName(host);
    if (isLoopbackAddress(host) || IN6_IS_ADDR_UNSPECIFIED(&v6))
        return true;
    if (IN6_IS_ADDR_V4MAPPED(&v6)) {
        // The last four bytes of ::ffff:a.b.c.d are checked as the IPv4 address they carry.
        std::memcpy(&v4, v6.s6_addr + 12, sizeof v4);
        return v4.s_addr == htonl(INADDR_ANY) || isInterfaceAddress(AF_INET, &v4);
    }
    return isInterfaceAddress(AF_INET6, &v6);
}

} // namespace transit
