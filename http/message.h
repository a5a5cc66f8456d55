#pragma once

#include <string>
#include <string_view>
#include <vector>

// One HTTP request as our servers' handlers see it, complete with its body, and the answer they give.
namespace http {

struct Header
{
    std::string name;
    std::string value;
};

struct Request
{
    std::string method;
    std::string path; // percent-decoded, without the query
    std::string query; // after '?', as sent
    int minorVersion = 1; // HTTP/1.x
    std::vector<Header> headers; // in arrival order
    std::string body;
    bool keepAlive = true;
    std::string remoteAddress;
    int remotePort = 0;
    std::string localAddress;
    int localPort = 0;

    // The first value of a header (names compare case-insensitively); empty when absent.
    std::string header(std::string_view name) const;
    bool hasHeader(std::string_view name) const;
};

struct Response
{
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    std::vector<Header> headers; // besides Content-Type, Content-Length and Connection
    bool drop = false; // close the connection without an answer
};

bool equalsIgnoringCase(std::string_view a, std::string_view b);

} // namespace http
