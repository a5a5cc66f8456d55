#pragma once

namespace httplib {
struct Request;
struct Response;
} // namespace httplib

namespace devservice {

// GET /probe/ip: the address the request came from, as plain text ("203.0.113.7\n"), or as JSON
// {"ip","port"} with "?format=json" or "Accept: application/json". Reached through a bound port of the
// transit service it names the exit address of that port's line.
void answerProbe(const httplib::Request &req, httplib::Response &res);

} // namespace devservice
