/*
 * Parses and builds SOCKS5 messages over raw byte buffers, keeping no state between calls. Each
 * parser takes the bytes received so far. It returns NeedMore until the length fields show the
 * whole message is there, Bad on a malformed header, and Ok otherwise, with the message size where
 * that varies, so the caller consumes exactly those bytes. The build functions produce the relay's
 * own greeting, authentication and reply messages.
 */
#include "transit/socks5.h"

#include <arpa/inet.h>

namespace socks5 {

Status parseGreeting(const uint8_t *data, size_t length, Greeting &out)
{
    if (length < 2)
        return Status::NeedMore;
    // Zero offered methods is malformed, not incomplete; e.g. bytes 05 02 00 02 give size 4 with
    // both no-auth and user/pass offered.
    if (data[0] != kVersion || data[1] == 0)
        return Status::Bad;
    const size_t size = 2 + size_t(data[1]);
    if (length < size)
        return Status::NeedMore;
    out = Greeting();
    out.size = size;
    for (size_t i = 2; i < size; ++i) {
        out.offersNoAuth |= data[i] == kMethodNoAuth;
        out.offersUserPass |= data[i] == kMethodUserPass;
    }
    return Status::Ok;
}

static bool addressText(uint8_t type, const uint8_t *raw, std::string &out)
{
    char text[INET6_ADDRSTRLEN] = {};
    const int family = type == kAtypIpv4 ? AF_INET : AF_INET6;
    if (!inet_ntop(family, raw, text, sizeof text))
        return false;
    out = text;
    return true;
}

Status parseRequest(const uint8_t *data, size_t length, Request &out)
{
    // Reset first so no field from an earlier call survives; error stays GeneralFailure unless a
    // case below sets it.
    out = Request();
    if (length < 5)
        return Status::NeedMore;
    if (data[0] != kVersion || data[2] != 0) {
        out.error = Reply::GeneralFailure;
        return Status::Bad;
    }
    out.command = data[1];
    out.addressType = data[3];
    size_t addressSize = 0;
    size_t addressOffset = 4;
    // The address type fixes where the address starts and how long it is: 4 or 16 bytes at offset
    // 4, or a length byte at offset 4 followed by the name at offset 5.
    switch (data[3]) {
    case kAtypIpv4:
        addressSize = 4;
        break;
    case kAtypIpv6:
        addressSize = 16;
        break;
    case kAtypDomain:
        addressSize = data[4];
        addressOffset = 5;
        if (addressSize == 0) {
            out.error = Reply::HostUnreachable;
            return Status::Bad;
        }
        break;
    default:
        out.error = Reply::AddressTypeNotSupported;
        return Status::Bad;
    }
    // Header, address and two port bytes; e.g. an 11-byte name gives 5 + 11 + 2 = 18 bytes.
    const size_t size = addressOffset + addressSize + 2;
    if (length < size)
        return Status::NeedMore;
    out.size = size;
    const uint8_t *address = data + addressOffset;
    if (data[3] == kAtypDomain) {
        out.host.assign(reinterpret_cast<const char *>(address), addressSize);
        // A name containing a NUL byte is refused with HostUnreachable.
        if (out.host.find('\0') != std::string::npos) {
            out.error = Reply::HostUnreachable;
            return Status::Bad;
        }
    } else if (!addressText(data[3], address, out.host)) {
        out.error = Reply::AddressTypeNotSupported;
        return Status::Bad;
    }
    out.port = uint16_t(address[addressSize] << 8 | address[addressSize + 1]);
    // The command is checked only once the whole request is present, so a non-CONNECT request
    // still reports its full size and a reply code.
    if (out.command != kCommandConnect) {
        out.error = Reply::CommandNotSupported;
        return Status::Bad;
    }
    return Status::Ok;
}

Status parseMethodChoice(const uint8_t *data, size_t length, uint8_t &method)
{
    if (length < 2)
        return Status::NeedMore;
    if (data[0] != kVersion)
        return Status::Bad;
    method = data[1];
    return Status::Ok;
}

Status parseAuthStatus(const uint8_t *data, size_t length, bool &accepted)
{
    if (length < 2)
        return Status::NeedMore;
    // The username/password status starts with version 1, not the SOCKS version; any nonzero
    // status byte means refused.
    if (data[0] != 0x01)
        return Status::Bad;
    accepted = data[1] == 0;
    return Status::Ok;
}

Status parseReply(const uint8_t *data, size_t length, size_t &size, uint8_t &code)
{
    if (length < 5)
        return Status::NeedMore;
    // Only the size is computed; the bound address in the upstream reply is skipped.
    if (data[0] != kVersion || data[2] != 0)
        return Status::Bad;
    switch (data[3]) {
    case kAtypIpv4:
        size = 4 + 4 + 2;
        break;
    case kAtypIpv6:
        size = 4 + 16 + 2;
        break;
    case kAtypDomain:
        size = 5 + size_t(data[4]) + 2;
        break;
    default:
        return Status::Bad;
    }
    if (length < size)
        return Status::NeedMore;
    code = data[1];
    return Status::Ok;
}

std::string buildGreeting(bool withUserPass)
{
    if (withUserPass)
        return std::string({ char(kVersion), 2, char(kMethodNoAuth), char(kMethodUserPass) });
    return std::string({ char(kVersion), 1, char(kMethodNoAuth) });
}

std::string buildAuth(const std::string &user, const std::string &password)
{
    // Empty result when the user is empty or either field exceeds the 255 bytes its length byte
    // can hold.
    if (user.empty() || user.size() > 255 || password.size() > 255)
        return {};
    std::string out;
    out.reserve(3 + user.size() + password.size());
    out += char(0x01);
    out += char(user.size());
    out += user;
    out += char(password.size());
    out += password;
    return out;
}

std::string buildReply(Reply code)
{
    return std::string({ char(kVersion), char(code), 0, char(kAtypIpv4), 0, 0, 0, 0, 0, 0 });
}

} // namespace socks5
