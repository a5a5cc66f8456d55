#pragma once

#include <atomic>
#include <cstdint>

namespace transit {

// What the client connections of one port moved, while the port stays bound (a re-bind keeps them). Sessions
// add to it lock-free: relaxed atomics, one add per read.
struct PortTraffic
{
    std::atomic<uint64_t> up { 0 }; // bytes the clients sent after their CONNECT requests
    std::atomic<uint64_t> down { 0 }; // bytes they received after the replies
    std::atomic<int64_t> connections { 0 }; // client connections open now, handshakes included
};

} // namespace transit
