#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// SOCKS5 (RFC 1928) and its username/password method (RFC 1929) as pure functions over bytes, so the
// relay and the fuzzers share them. Every parser reports NeedMore until the whole message is present.
namespace socks5 {

constexpr uint8_t kVersion = 0x05;
constexpr uint8_t kMethodNoAuth = 0x00;
constexpr uint8_t kMethodUserPass = 0x02;
constexpr uint8_t kMethodNone = 0xFF;
constexpr uint8_t kCommandConnect = 0x01;
constexpr uint8_t kAtypIpv4 = 0x01;
constexpr uint8_t kAtypDomain = 0x03;
constexpr uint8_t kAtypIpv6 = 0x04;
// Longest request: 4 header bytes, length byte, 255 name bytes, 2 port bytes.
constexpr size_t kMaxRequestSize = 262;
constexpr size_t kMaxGreetingSize = 257;

enum class Reply : uint8_t {
    Succeeded = 0x00,
    GeneralFailure = 0x01,
    NotAllowed = 0x02,
    NetworkUnreachable = 0x03,
    HostUnreachable = 0x04,
    ConnectionRefused = 0x05,
    TtlExpired = 0x06,
    CommandNotSupported = 0x07,
    AddressTypeNotSupported = 0x08,
};

enum class Status { NeedMore, Ok, Bad };

struct Greeting
{
    size_t size = 0;
    bool offersNoAuth = false;
    bool offersUserPass = false;
};
Status parseGreeting(const uint8_t *data, size_t length, Greeting &out);

struct Request
{
    size_t size = 0;
    uint8_t command = 0;
    uint8_t addressType = 0;
    std::string host; // dotted IPv4, IPv6 text, or the name exactly as sent
    uint16_t port = 0;
    // Why a Bad request is refused; sent back to the client as the reply code.
    Reply error = Reply::GeneralFailure;
};
Status parseRequest(const uint8_t *data, size_t length, Request &out);

// Upstream answers.
Status parseMethodChoice(const uint8_t *data, size_t length, uint8_t &method);
Status parseAuthStatus(const uint8_t *data, size_t length, bool &accepted);
// size = bytes of the whole reply; code = its reply field.
Status parseReply(const uint8_t *data, size_t length, size_t &size, uint8_t &code);

// Messages we send. Empty result when a field does not fit its length byte.
std::string buildGreeting(bool withUserPass);
std::string buildAuth(const std::string &user, const std::string &password);
// A reply without a meaningful bound address (0.0.0.0:0).
std::string buildReply(Reply code);

} // namespace socks5
