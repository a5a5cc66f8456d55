#include "transit/relay_pump.h"

#include "transit/port_traffic.h"

#include <asio/post.hpp>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace transit {

namespace {

using Clock = RelayPump::Clock;
using asio::ip::tcp;

// Bytes moved per splice; the pipe is sized to match so one call can carry a whole socket buffer burst.
constexpr int kPipeSize = 512 * 1024;
// Transfer rounds per wake-up before yielding to the other connections of the loop.
constexpr int kRoundsPerWakeup = 16;
constexpr size_t kCopyBufferSize = 64 * 1024;
// A read this large marks a bulk transfer: the direction moves on to splice.
constexpr size_t kSpliceFrom = 16 * 1024;
// A splice direction keeps reading into its pipe while the socket has data, up to this much, and writes it
// out in one call: a sender that trickles small pieces then costs fewer calls and fewer, larger packets on
// the way out. Whatever is gathered is written before the direction waits, so nothing is held back.
constexpr size_t kGatherUpTo = kPipeSize;
// At the start of a burst (a reply after a pause), small reads are acknowledged at once so a sender that
// uses Nagle's algorithm (as microsocks does) does not hold its next piece for our delayed ACK. Later in a
// burst delayed ACKs stay on: they let such a sender coalesce its small writes, which a bulk transfer needs.
constexpr size_t kQuickAckBelow = 16 * 1024;
constexpr size_t kQuickAckBurst = 64 * 1024;
constexpr std::chrono::milliseconds kBurstGap { 20 };
// Pacing of a sustained transfer (see waitForData): a burst this long counts as one,
constexpr size_t kBulkFrom = 256 * 1024;
// its direction then sleeps until about half a tail delay's worth of data has arrived (within these bounds),
constexpr size_t kLowWaterMin = 32 * 1024;
constexpr size_t kLowWaterMax = 256 * 1024;
// and the owner's timer ends that sleep once the sender has paused for kTailDelay (relay_pump.h).
// How often a paced direction may re-read the receive buffer size while that size is what limits its mark.
constexpr std::chrono::milliseconds kCapRecheck { 10 };
// A pipe smaller than this (the kernel hands out one page per pipe once a user holds too much pipe memory)
// would cost a system call per page; such a direction copies instead.
constexpr int kPipeSizeMin = 64 * 1024;

void acknowledgeNow(int fd)
{
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
}

void closeFd(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

RelayPump::RelayPump(RelayPumpOwner &owner, tcp::socket &client, tcp::socket &upstream)
    : m_owner(owner)
{
    m_directions[0].from = &client;
    m_directions[0].to = &upstream;
    m_directions[1].from = &upstream;
    m_directions[1].to = &client;
}

RelayPump::~RelayPump()
{
    stop();
}

void RelayPump::start(bool splice, uint64_t bytesUp, uint64_t bytesDown, PortTraffic &traffic)
{
    m_running = true;
    m_lastActivity = Clock::now();
    m_directions[0].received = bytesUp;
    m_directions[1].received = bytesDown;
    m_directions[0].portTotal = &traffic.up;
    m_directions[1].portTotal = &traffic.down;
    traffic.up.fetch_add(bytesUp, std::memory_order_relaxed);
    traffic.down.fetch_add(bytesDown, std::memory_order_relaxed);
    for (Direction &direction : m_directions) {
        // Small exchanges are copied; a direction switches to splice once it carries bulk data, so
        // request/response traffic needs no pipes (fewer descriptors, fewer calls on the first byte's path).
        direction.buffered = true;
        direction.spliceAllowed = splice;
    }
    waitFor(0, true);
    waitFor(1, true);
}

void RelayPump::stop()
{
    m_running = false;
    for (Direction &direction : m_directions) {
        closeFd(direction.pipeRead);
        closeFd(direction.pipeWrite);
        std::vector<char>().swap(direction.pending);
    }
}

Clock::time_point RelayPump::tailDeadline() const
{
    Clock::time_point deadline = Clock::time_point::max();
    for (const Direction &d : m_directions) {
        if (d.lowWater > 1)
            deadline = std::min(deadline, d.lastData + kTailDelay);
    }
    return deadline;
}

void RelayPump::endPausedBursts(Clock::time_point now)
{
    for (Direction &d : m_directions) {
        if (d.lowWater > 1)
            checkBurst(d, now);
    }
}

void RelayPump::pump(int index)
{
    Direction &direction = m_directions[size_t(index)];
    if (!m_running || direction.done)
        return;
    for (int round = 0; round < kRoundsPerWakeup; ++round) {
        bool progressed = false;
        const bool more
            = direction.buffered ? bufferedStep(index, progressed) : spliceStep(index, progressed);
        if (progressed)
            m_lastActivity = Clock::now();
        if (!more)
            return;
    }
    asio::post(
        direction.from->get_executor(), [keep = m_owner.pumpKeepAlive(), this, index] { pump(index); });
}

bool RelayPump::ensurePipe(Direction &direction)
{
    if (direction.pipeRead >= 0)
        return true;
    int fds[2];
    if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0)
        return false;
    // Best effort: a larger pipe moves a whole socket buffer per call; the default still works.
    if (::fcntl(fds[1], F_SETPIPE_SZ, kPipeSize) < 0 && ::fcntl(fds[1], F_GETPIPE_SZ) < kPipeSizeMin) {
        ::close(fds[0]);
        ::close(fds[1]);
        return false;
    }
    direction.pipeRead = fds[0];
    direction.pipeWrite = fds[1];
    return true;
}

bool RelayPump::spliceStep(int index, bool &progressed)
{
    Direction &d = m_directions[size_t(index)];
    constexpr unsigned kFlags = SPLICE_F_MOVE | SPLICE_F_NONBLOCK;
    if (d.inPipe > 0 && (d.flushing || d.inPipe >= kGatherUpTo)) {
        d.flushing = true;
        const ssize_t n = ::splice(d.pipeRead, nullptr, d.to->native_handle(), nullptr, d.inPipe, kFlags);
        if (n > 0) {
            d.inPipe -= size_t(n);
            d.flushing = d.inPipe > 0;
            progressed = true;
            return true;
        }
        if (n < 0 && errno == EAGAIN) {
            waitFor(index, false);
            return false;
        }
        if (n < 0 && errno == EINTR)
            return true;
        m_owner.pumpEnded();
        return false;
    }
    if (!ensurePipe(d)) {
        d.buffered = true; // no usable pipe (descriptors or pipe memory ran out): copy instead
        d.spliceAllowed = false;
        return true;
    }
    const ssize_t n
        = ::splice(d.from->native_handle(), nullptr, d.pipeWrite, nullptr, kPipeSize - d.inPipe, kFlags);
    if (n > 0) {
        noteReceived(d, size_t(n));
        d.inPipe += size_t(n);
        progressed = true;
        return true;
    }
    // Nothing more to read for now, the pipe is full or the read failed: what was gathered goes out first
    // (a failure or end of stream is met again by the next read).
    if (d.inPipe > 0 && !(n < 0 && errno == EINTR)) {
        d.flushing = true;
        return true;
    }
    if (n == 0) {
        finishDirection(index);
        return false;
    }
    if (errno == EAGAIN) {
        waitForData(index);
        return false;
    }
    if (errno == EINTR)
        return true;
    if (errno == EINVAL || errno == ENOSYS) {
        d.buffered = true;
        d.spliceAllowed = false;
        return true;
    }
    m_owner.pumpEnded();
    return false;
}

bool RelayPump::bufferedStep(int index, bool &progressed)
{
    Direction &d = m_directions[size_t(index)];
    if (!d.pending.empty()) {
        const ssize_t n
            = ::send(d.to->native_handle(), d.pending.data(), d.pending.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EAGAIN) {
            waitFor(index, false);
            return false;
        }
        if (n < 0 && errno == EINTR)
            return true;
        if (n <= 0) {
            m_owner.pumpEnded();
            return false;
        }
        d.pending.erase(d.pending.begin(), d.pending.begin() + n);
        if (d.pending.empty())
            std::vector<char>().swap(d.pending); // no buffer kept while idle
        progressed = true;
        return true;
    }
    if (d.switchToSplice) {
        d.switchToSplice = false;
        d.buffered = false;
        return true;
    }
    static thread_local std::vector<char> buffer(kCopyBufferSize);
    const ssize_t n = ::recv(d.from->native_handle(), buffer.data(), buffer.size(), MSG_DONTWAIT);
    if (n == 0) {
        finishDirection(index);
        return false;
    }
    if (n < 0) {
        if (errno == EAGAIN) {
            waitFor(index, true);
            return false;
        }
        if (errno == EINTR)
            return true;
        m_owner.pumpEnded();
        return false;
    }
    progressed = true;
    noteReceived(d, size_t(n));
    if (d.spliceAllowed && size_t(n) >= kSpliceFrom)
        d.switchToSplice = true;
    const ssize_t sent = ::send(d.to->native_handle(), buffer.data(), size_t(n), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent == n && size_t(n) < buffer.size() && !d.switchToSplice) {
        // A short read emptied the socket: wait right away (the wait's first receive finds anything that
        // arrived since) instead of spending a call on a read that would find nothing.
        waitFor(index, true);
        return false;
    }
    if (sent == n)
        return true;
    if (sent < 0 && errno != EAGAIN && errno != EINTR) {
        m_owner.pumpEnded();
        return false;
    }
    const size_t done = sent > 0 ? size_t(sent) : 0;
    d.pending.assign(buffer.data() + done, buffer.data() + n);
    return true;
}

void RelayPump::noteReceived(Direction &d, size_t count)
{
    const Clock::time_point now = Clock::now();
    if (now - d.lastData > kBurstGap || d.burstBytes == 0) {
        d.burstBytes = 0;
        d.burstStart = now;
    }
    d.lastData = now;
    d.burstBytes += count;
    d.received += count;
    d.portTotal->fetch_add(count, std::memory_order_relaxed);
    if (count < kQuickAckBelow && d.burstBytes <= kQuickAckBurst)
        acknowledgeNow(d.from->native_handle());
}

// A direction in a sustained transfer sleeps until a good amount has arrived (SO_RCVLOWAT) instead of waking
// for every segment: far fewer wake-ups, and larger writes downstream. The amount follows the burst's rate so
// it arrives within half a tail delay; when the sender pauses with less waiting, the owner's timer ends the
// sleep (checkBurst). Slow transfers never reach the minimum and wake per segment as before.
void RelayPump::waitForData(int index)
{
    Direction &d = m_directions[size_t(index)];
    const size_t lowWater = pacedLowWater(d);
    // The rate wobbles from one wake-up to the next: small changes keep the mark, which saves a call each
    // time.
    const size_t current = size_t(d.lowWater);
    const bool close = current > 1 && lowWater > 1
        && std::max(lowWater, current) - std::min(lowWater, current) < current / 4;
    if (!close)
        setLowWater(d, int(lowWater));
    if (lowWater > 1)
        m_owner.pumpPaced();
    waitFor(index, true);
}

// The mark for a direction: 1 (none) unless it is in a sustained transfer fast enough to pace.
size_t RelayPump::pacedLowWater(Direction &d)
{
    if (d.burstBytes < kBulkFrom)
        return 1;
    const auto elapsed = std::max<Clock::duration>(d.lastData - d.burstStart, std::chrono::microseconds(1));
    const double perHalfTail = double(d.burstBytes) * double((kTailDelay / 2).count())
        / double(std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count());
    const size_t wanted = std::min(size_t(perHalfTail), kLowWaterMax);
    // The kernel grows the receive buffer during a transfer: look again, now and then, while it is what
    // limits.
    if (wanted > d.lowWaterCap && d.lastData - d.lowWaterCapReadAt >= kCapRecheck) {
        d.lowWaterCap = receiveBufferShare(*d.from);
        d.lowWaterCapReadAt = d.lastData;
    }
    const size_t mark = std::min(wanted, d.lowWaterCap);
    return mark >= kLowWaterMin ? mark : 1;
}

// The owner's timer's look at a paced direction: a sender that paused ends the burst (its last bytes are
// released at once and the direction goes back to copying, without a pipe).
void RelayPump::checkBurst(Direction &d, Clock::time_point now)
{
    if (now - d.lastData < kTailDelay)
        return;
    setLowWater(d, 1);
    d.burstBytes = 0;
    if (d.inPipe == 0 && !d.buffered) {
        closeFd(d.pipeRead);
        closeFd(d.pipeWrite);
        d.buffered = true;
    }
}

// The receive window is clamped when the low-water mark nears the receive buffer; a quarter stays clear of
// it.
size_t RelayPump::receiveBufferShare(tcp::socket &socket)
{
    int size = 0;
    socklen_t length = sizeof size;
    if (::getsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVBUF, &size, &length) != 0 || size <= 0)
        return 0;
    return size_t(size) / 4;
}

void RelayPump::setLowWater(Direction &d, int bytes)
{
    if (d.lowWater == bytes)
        return;
    d.lowWater = bytes;
    ::setsockopt(d.from->native_handle(), SOL_SOCKET, SO_RCVLOWAT, &bytes, sizeof bytes);
}

void RelayPump::waitFor(int index, bool readable)
{
    Direction &d = m_directions[size_t(index)];
    if (readable) {
        // A one-byte peek instead of async_wait: asio re-registers the descriptor with epoll on every
        // async_wait, while a receive is queued on the standing registration. The byte stays in the socket;
        // end of stream and errors show up in the next transfer step.
        d.from->async_receive(asio::buffer(&d.peekByte, 1), tcp::socket::message_peek,
            [keep = m_owner.pumpKeepAlive(), this, index](const asio::error_code &error, size_t) {
                if (m_running && error != asio::error::operation_aborted)
                    pump(index);
            });
        return;
    }
    d.to->async_wait(tcp::socket::wait_write,
        [keep = m_owner.pumpKeepAlive(), this, index](const asio::error_code &error) {
            if (!m_running)
                return;
            if (error) {
                m_owner.pumpEnded();
                return;
            }
            pump(index);
        });
}

// End of stream in one direction: pass the half-close on and keep the other direction running.
void RelayPump::finishDirection(int index)
{
    Direction &d = m_directions[size_t(index)];
    d.done = true;
    closeFd(d.pipeRead);
    closeFd(d.pipeWrite);
    asio::error_code ignored;
    d.to->shutdown(tcp::socket::shutdown_send, ignored);
    if (m_directions[0].done && m_directions[1].done)
        m_owner.pumpEnded();
}

} // namespace transit
