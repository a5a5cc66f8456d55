/*
 * Turns the command line into a TransitSettings value and checks it. parseArguments splits each
 * -name=value argument and hands it to applyArgument, stopping at the first error. Only a fully
 * parsed set goes through validateSettings, and settings are returned only when that finds
 * nothing. applyEnvironment is separate: it overrides tuning fields from environment variables and
 * keeps the current value for any variable that is absent or out of range.
 */
#include "transit/settings.h"

#include "transit/validate.h"

#include <cstring>
#include <thread>

namespace transit {

namespace {

// Writes target only when parseBoundedInt yields a value within [low, high]; otherwise target
// keeps its default and the caller reports a bad value.
bool takeInt(const std::string &value, long low, long high, int &target)
{
    const auto parsed = parseBoundedInt(value, low, high);
    if (!parsed)
        return false;
    target = int(*parsed);
    return true;
}

// Returns empty on success, else an error naming the argument. Text fields are taken as given and
// checked later by validateSettings; proxy_port_num may be 0, which gives an empty port range.
std::string applyArgument(TransitSettings &s, const std::string &name, const std::string &value)
{
    bool ok = true;
    if (name == "api_port")
        ok = takeInt(value, 1, 65535, s.apiPort);
    else if (name == "user")
        s.user = value;
    else if (name == "pwd")
        s.password = value;
    else if (name == "proxy_port_start")
        ok = takeInt(value, 1, 65535, s.startPort);
    else if (name == "proxy_port_num")
        ok = takeInt(value, 0, 65535, s.portCount);
    else if (name == "intranet_ip")
        s.intranetIp = value;
    else if (name == "session")
        s.session = value;
    else if (name == "tcpport")
        s.reportAddress = value;
    else
        return "unknown argument -" + name;
    return ok ? std::string() : "bad value for -" + name;
}

} // namespace

ParseResult parseArguments(int argc, char **argv)
{
    ParseResult result;
    TransitSettings settings;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const size_t eq = arg.find('=');
        // The name is everything between the leading '-' and the first '=', the value everything
        // after it. So '-user=a=b' sets user to 'a=b', and '-=x' gives an empty name that
        // applyArgument rejects as unknown.
        if (arg.size() < 2 || arg[0] != '-' || eq == std::string::npos) {
            result.error = "argument without -name=value form";
            return result;
        }
        const std::string error = applyArgument(settings, arg.substr(1, eq - 1), arg.substr(eq + 1));
        if (!error.empty()) {
            result.error = error;
            return result;
        }
    }
    result.error = validateSettings(settings);
    if (result.error.empty())
        result.settings = settings;
    return result;
}

std::string validateSettings(const TransitSettings &s)
{
    if (s.apiPort < 1 || s.apiPort > 65535)
        return "api port out of range";
    // With start 10000 and count 30 the range is 10000..10029; a count of 0 leaves an empty range,
    // which the API-port check below can never hit.
    if (s.startPort < 1 || s.portCount < 0 || s.startPort + s.portCount - 1 > 65535)
        return "proxy port range out of bounds";
    if (s.apiPort >= s.startPort && s.apiPort < s.startPort + s.portCount)
        return "api port inside the proxy port range";
    if (!isIpv4(s.intranetIp) && !isIpv6(s.intranetIp))
        return "intranet address is not an IP address";
    if (!isPlainField(s.user, 255) || !isPlainField(s.password, 255) || !isPlainField(s.session))
        return "account field too long or not printable";
    if (!s.reportAddress.empty() && !reportPortMissing(s.reportAddress)) {
        const auto report = parseHostPort(s.reportAddress);
        if (!report || !isLoopbackAddress(report->host))
            return "report address must be a loopback host:port";
    }
    return {};
}

bool reportPortMissing(const std::string &address)
{
    if (address.size() < 2 || address.back() != ':')
        return false;
    std::string host = address.substr(0, address.size() - 1);
    // Strips brackets so '[::1]:' is checked as '::1'; the size check above already rules out a
    // lone ':'.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    return isLoopbackAddress(host);
}

void applyEnvironment(TransitSettings &s)
{
    const auto readMs = [](const char *name, std::chrono::milliseconds &target) {
        const char *value = std::getenv(name);
        if (const auto parsed = value ? parseBoundedInt(value, 1, 86400000) : std::nullopt)
            target = std::chrono::milliseconds(*parsed);
    };
    const auto readInt = [](const char *name, long low, long high, int &target) {
        const char *value = std::getenv(name);
        if (const auto parsed = value ? parseBoundedInt(value, low, high) : std::nullopt)
            target = int(*parsed);
    };
    readMs("KAVOLI_TRANSIT_CONNECT_TIMEOUT_MS", s.connectTimeout);
    readMs("KAVOLI_TRANSIT_HANDSHAKE_TIMEOUT_MS", s.handshakeTimeout);
    readMs("KAVOLI_TRANSIT_IDLE_TIMEOUT_MS", s.idleTimeout);
    readMs("KAVOLI_TRANSIT_SERVICE_TIMEOUT_MS", s.serviceTimeout);
    readInt("KAVOLI_TRANSIT_MAX_CONNECTIONS", 1, 10000000, s.maxConnections);
    readInt("KAVOLI_TRANSIT_THREADS", 1, 256, s.threads);
    // Booleans are read through an int limited to 0 or 1, so any other value leaves the current
    // setting.
    int splice = s.splice ? 1 : 0;
    readInt("KAVOLI_TRANSIT_SPLICE", 0, 1, splice);
    s.splice = splice != 0;
    readInt("KAVOLI_TRANSIT_SPARES", 0, 8, s.sparesPerLine);
    readMs("KAVOLI_TRANSIT_SPARE_LIFETIME_MS", s.spareLifetime);
    readInt("KAVOLI_TRANSIT_PORT_HANDSHAKES", 1, 1000000, s.portHandshakes);
    int debug = s.debugLog ? 1 : 0;
    readInt("KAVOLI_TRANSIT_DEBUG", 0, 1, debug);
    s.debugLog = debug != 0;
}

} // namespace transit
