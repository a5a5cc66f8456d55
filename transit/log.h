#pragma once

#include <string>

// The service's log: one line per event on standard error. Never given secrets.
namespace transit {

void logLine(const std::string &text);
// At most one line per second for a given text, for events that can repeat in a storm.
void logRateLimited(const char *text);

} // namespace transit
