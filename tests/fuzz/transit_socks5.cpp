// Feeds arbitrary bytes to the SOCKS5 parsers the relay runs on client and upstream input, in the order a
// session would: greeting, then request from what follows; and each upstream answer on its own.
#include "transit/socks5.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    socks5::Greeting greeting;
    if (socks5::parseGreeting(data, size, greeting) == socks5::Status::Ok) {
        if (greeting.size < 2 || greeting.size > size)
            std::abort();
        socks5::Request request;
        if (socks5::parseRequest(data + greeting.size, size - greeting.size, request) == socks5::Status::Ok
            && (request.size > size - greeting.size || request.size > socks5::kMaxRequestSize))
            std::abort();
    }
    socks5::Request request;
    socks5::parseRequest(data, size, request);
    size_t replySize = 0;
    uint8_t code = 0;
    if (socks5::parseReply(data, size, replySize, code) == socks5::Status::Ok && replySize > size)
        std::abort();
    uint8_t method = 0;
    socks5::parseMethodChoice(data, size, method);
    bool accepted = false;
    socks5::parseAuthStatus(data, size, accepted);
    return 0;
}
