#pragma once

#include "http/message.h"

namespace devservice {

// GET /probe/ip: the address the request came from, as plain text ("203.0.113.7\n"), or as JSON
// {"ip","port"} with "?format=json" or "Accept: application/json". Reached through a bound port of the
// transit service it names the exit address of that port's line.
http::Response answerProbe(const http::Request &req);

} // namespace devservice
