#pragma once

#include <atomic>
#include <string>

// The service's log: one line per event on standard error. Never given secrets.
namespace transit {

void logLine(const std::string &text);
// At most one line per second for a given text, for events that can repeat in a storm.
void logRateLimited(const char *text);

// Debug lines, for support (one per finished relay session): written only while debug logging is on
// (KAVOLI_TRANSIT_DEBUG=1). Callers test debugLogging() first, so a line that is not written costs one
// branch and nothing is formatted.
void setDebugLogging(bool on);
namespace detail {
extern std::atomic<bool> debugLogging;
}
inline bool debugLogging()
{
    return detail::debugLogging.load(std::memory_order_relaxed);
}
void logDebug(const std::string &text);

} // namespace transit
