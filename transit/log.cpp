/*
 * Writes log lines to standard error with a local-time stamp, shows debug lines only while a
 * relaxed atomic flag is on, and throttles repeated events by text pointer.
 */
#include "transit/log.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <unordered_map>

namespace transit {

std::atomic<bool> detail::debugLogging { false };

void setDebugLogging(bool on)
{
    detail::debugLogging.store(on, std::memory_order_relaxed);
}

void logDebug(const std::string &text)
{
    if (debugLogging())
        logLine("debug: " + text);
}

void logLine(const std::string &text)
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    // localtime_r fills the caller's own tm, so concurrent callers do not share localtime's static
    // result.
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    std::fprintf(stderr, "%s transit: %s\n", stamp, text.c_str());
}

void logRateLimited(const char *text)
{
    static std::mutex mutex;
    static std::unordered_map<const char *, std::chrono::steady_clock::time_point> last;
    const auto now = std::chrono::steady_clock::now();
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Keyed by pointer, not by content: two equal texts at different addresses are throttled
        // separately.
        auto &when = last[text];
        // A default time point marks a text never logged, so its first occurrence is always
        // written.
        if (when != std::chrono::steady_clock::time_point() && now - when < std::chrono::seconds(1))
            return;
        when = now;
    }
    logLine(text);
}

} // namespace transit
