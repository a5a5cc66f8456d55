#pragma once

#include <asio/ip/tcp.hpp>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

namespace transit {

struct PortTraffic;

// The connection a pump belongs to (the transit's sessions, the diversion agent's connections). The pump
// lives inside it, on its loop, and calls back for three things only.
class RelayPumpOwner
{
public:
    // Held by every queued wait, so the owner (and with it the pump) outlives them.
    virtual std::shared_ptr<void> pumpKeepAlive() = 0;
    // A transfer failed or both directions are done: the owner closes the connection (and stops the pump).
    virtual void pumpEnded() = 0;
    // A direction is paced: the owner's timer must call endPausedBursts() by tailDeadline().
    virtual void pumpPaced() = 0;

protected:
    ~RelayPumpOwner() = default;
};

// The byte pump of one relayed connection: both directions between the client and the upstream once the
// handshakes are done. A direction copies through a per-thread buffer while its traffic is small and moves
// to splice() through a pipe of its own for bulk data; fast transfers are paced with SO_RCVLOWAT (see
// waitForData in relay_pump.cpp). Both sockets must run on the same single-threaded loop.
class RelayPump
{
public:
    using Clock = std::chrono::steady_clock;
    // A paced direction's last bytes wait at most this long: the owner's timer ends the pacing once the
    // sender has paused this long.
    static constexpr std::chrono::microseconds kTailDelay { 2000 };

    RelayPump(RelayPumpOwner &owner, asio::ip::tcp::socket &client, asio::ip::tcp::socket &upstream);
    ~RelayPump();
    RelayPump(const RelayPump &) = delete;
    RelayPump &operator=(const RelayPump &) = delete;

    // Starts both directions; `splice` allows them to move to splice(). The byte counts start at what the
    // handshake already passed on (the client's early data, what the upstream sent after its reply); every
    // read is also added to the port's `traffic`, which must outlive the pump's run.
    void start(bool splice, uint64_t bytesUp, uint64_t bytesDown, PortTraffic &traffic);
    // Closes the pipes and frees buffered bytes. Waits still queued then end without effect.
    void stop();

    // For the owner's timer: the last transfer (idle time-out), the earliest moment a paced direction's
    // sender counts as paused (Clock::time_point::max() when none is paced), and the end of such pauses.
    Clock::time_point lastActivity() const { return m_lastActivity; }
    Clock::time_point tailDeadline() const;
    void endPausedBursts(Clock::time_point now);
    // Whether the owner's timer, armed for `expiry`, must move to `deadline`: always when the deadline comes
    // earlier; when it comes later only if `followTail` and by more than a quarter of the tail delay, so a
    // steady paced transfer does not re-arm the timer at every wake-up.
    static bool timerMustMove(
        bool armed, Clock::time_point expiry, Clock::time_point deadline, bool followTail)
    {
        if (!armed || expiry > deadline)
            return true;
        return followTail && expiry < deadline - kTailDelay / 4;
    }

    // Bytes read from the client (up) and from the upstream (down), early handshake bytes included.
    uint64_t bytesUp() const { return m_directions[0].received; }
    uint64_t bytesDown() const { return m_directions[1].received; }

private:
    // Transfer state of one direction. The pipe is made when the direction first carries bulk data.
    struct Direction
    {
        asio::ip::tcp::socket *from = nullptr;
        asio::ip::tcp::socket *to = nullptr;
        int pipeRead = -1;
        int pipeWrite = -1;
        size_t inPipe = 0; // bytes spliced into the pipe and not yet out of it
        bool flushing = false; // writing out the pipe; no reads until it is empty
        std::vector<char> pending; // bytes read but not yet written (buffered copy)
        bool buffered = true; // copying through user memory rather than splicing
        bool spliceAllowed = true; // false when splice is off or failed once: this direction copies for good
        // A bulk-sized read asks for splice; the switch waits until that read's bytes are written, so the
        // pipe never carries bytes that overtake the pending ones.
        bool switchToSplice = false;
        bool done = false; // end of stream read and passed on
        uint64_t received = 0; // bytes read from `from`, for the owner's summary
        std::atomic<uint64_t> *portTotal = nullptr; // the port's count for this direction
        // The current burst (data without a gap of kBurstGap): its size and start give the rate that pacing
        // follows, and its first bytes are acknowledged at once.
        size_t burstBytes = 0;
        Clock::time_point burstStart;
        Clock::time_point lastData;
        int lowWater = 1; // SO_RCVLOWAT of `from`, 1 when not pacing
        // Ceiling of the mark: a quarter of `from`'s receive buffer, read again (at lowWaterCapReadAt) only
        // while it is what limits, since the kernel grows the buffer during a transfer.
        size_t lowWaterCap = 0;
        Clock::time_point lowWaterCapReadAt;
        // Target of the one-byte MSG_PEEK receive that waits for data (see waitFor); never read.
        uint8_t peekByte = 0;
    };

    void pump(int index);
    bool ensurePipe(Direction &direction);
    // Returns false when the direction must wait (a wait has been started) or the connection ended.
    bool spliceStep(int index, bool &progressed);
    bool bufferedStep(int index, bool &progressed);
    void noteReceived(Direction &direction, size_t count);
    void waitFor(int index, bool readable);
    void waitForData(int index);
    static size_t pacedLowWater(Direction &direction);
    void checkBurst(Direction &direction, Clock::time_point now);
    static size_t receiveBufferShare(asio::ip::tcp::socket &socket);
    void setLowWater(Direction &direction, int bytes);
    void finishDirection(int index);

    RelayPumpOwner &m_owner;
    std::array<Direction, 2> m_directions; // 0: client to upstream, 1: upstream to client
    Clock::time_point m_lastActivity;
    bool m_running = false;
};

} // namespace transit
