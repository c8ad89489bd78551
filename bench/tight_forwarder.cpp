// The benchmark's reference forwarder: a plain UDP forwarder as tight as this
// machine allows. One thread per direction moves batches of up to 64
// datagrams with recvmmsg and sendmmsg; sockets ask for 4 MB buffers. Like
// the relay it learns the client from the first datagram on its local port,
// and it can drop datagrams by the relay's own drop map and hold them to the
// due times of the relay's own link shape (delay, jitter, bottleneck; waits
// to the nanosecond, ppoll), so the benchmark compares like with like.
//
//   tight_forwarder LOCAL_PORT REMOTE_PORT [DELAY_MS [DROP_PER_1000
//                   [JITTER_MS [SEED [RATE_KBIT [QUEUE_MS]]]]]]
//
// The link shape's values default as lagwell-cli's do (jitter 0, seed 1, no
// bottleneck, queue 100 ms); each direction draws its jitter as the relay's
// does, local to remote as direction 0.
//
// Both ports on 127.0.0.1. Runs until SIGINT or SIGTERM.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "relay/drop_map.h"
#include "relay/impairments.h"
#include "relay/link_shape.h"

using namespace lagwell;

namespace {

constexpr int kBatch = 64;
constexpr int kSlotBytes = 1536;
// Per direction, for the delayed mode: 65,536 datagrams carry 500,000/s at
// 100 ms, as lagwell-cli's largest pool does. Only the slots used are
// touched, so only they are resident.
constexpr std::size_t kRingSlots = 65536;

std::int64_t MonotonicNs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

sockaddr_in Loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

int OpenSocket() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int bytes = 4 * 1024 * 1024;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof(bytes));
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof(bytes));
    return fd;
}

// One direction: reads from `in`, writes to `out`. Only its own thread
// touches it.
class Forwarding {
public:
    Forwarding(int in, int out, const LinkValues& values, std::uint64_t direction)
        : m_in(in), m_out(out), m_values(values), m_shape(static_cast<std::uint64_t>(values.seed), direction) {
        FillDropMap(m_map, values.drop);
    }

    void Run() {
        if (m_values.delayMs == 0 && m_values.jitterMs == 0 && m_values.rateKbit == 0) {
            RunImmediate();
        } else {
            RunDelayed();
        }
    }

private:
    bool Dropped() {
        const bool dropped = m_map[static_cast<std::size_t>(m_cycle)] != 0;
        m_cycle = (m_cycle + 1) % kDropMapSlots;
        return dropped;
    }

    // Sends every message of the batch, resuming after a partial send.
    void SendAll(mmsghdr* messages, int count) {
        int done = 0;
        while (done < count) {
            const int n = ::sendmmsg(m_out, messages + done, static_cast<unsigned>(count - done), 0);
            if (n < 0) {
                if (errno == EINTR || errno == ECONNREFUSED) continue;
                return;
            }
            done += n;
        }
    }

    // Blocks in recvmmsg until at least one datagram is there, sends the
    // kept ones at once.
    void RunImmediate() {
        auto buffers = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(kBatch) * kSlotBytes);
        iovec parts[kBatch];
        mmsghdr in[kBatch];
        iovec outParts[kBatch];
        mmsghdr out[kBatch];
        for (int i = 0; i < kBatch; ++i) parts[i] = {buffers.get() + i * kSlotBytes, kSlotBytes};
        for (;;) {
            std::memset(in, 0, sizeof(in));
            for (int i = 0; i < kBatch; ++i) {
                in[i].msg_hdr.msg_iov = &parts[i];
                in[i].msg_hdr.msg_iovlen = 1;
            }
            const int n = ::recvmmsg(m_in, in, kBatch, MSG_WAITFORONE, nullptr);
            if (n < 0) {
                if (errno == EINTR || errno == ECONNREFUSED) continue;
                return;
            }
            int kept = 0;
            std::memset(out, 0, sizeof(out));
            for (int i = 0; i < n; ++i) {
                if (Dropped()) continue;
                outParts[kept] = {parts[i].iov_base, in[i].msg_len};
                out[kept].msg_hdr.msg_iov = &outParts[kept];
                out[kept].msg_hdr.msg_iovlen = 1;
                ++kept;
            }
            SendAll(out, kept);
        }
    }

    // A ring of held datagrams, each with its due time from the link shape
    // (which keeps them in order): the due ones leave first, then ppoll
    // waits for a datagram or the head's due time. A datagram that finds
    // the ring full is lost.
    void RunDelayed() {
        auto slots = std::unique_ptr<std::uint8_t[]>(new std::uint8_t[kRingSlots * kSlotBytes]);
        auto lengths = std::make_unique<std::uint32_t[]>(kRingSlots);
        auto due = std::make_unique<std::int64_t[]>(kRingSlots);
        auto scratch = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(kBatch) * kSlotBytes);
        std::size_t head = 0;
        std::size_t count = 0;
        iovec parts[kBatch];
        mmsghdr messages[kBatch];
        for (;;) {
            const std::int64_t now = MonotonicNs();
            while (count > 0 && due[head] <= now) {
                int n = 0;
                std::memset(messages, 0, sizeof(messages));
                while (n < kBatch && static_cast<std::size_t>(n) < count) {
                    const std::size_t at = (head + static_cast<std::size_t>(n)) % kRingSlots;
                    if (due[at] > now) break;
                    parts[n] = {slots.get() + at * kSlotBytes, lengths[at]};
                    messages[n].msg_hdr.msg_iov = &parts[n];
                    messages[n].msg_hdr.msg_iovlen = 1;
                    ++n;
                }
                SendAll(messages, n);
                head = (head + static_cast<std::size_t>(n)) % kRingSlots;
                count -= static_cast<std::size_t>(n);
            }

            pollfd watched{m_in, POLLIN, 0};
            timespec wait{};
            if (count > 0) {
                const std::int64_t left = due[head] - now;
                wait = {static_cast<time_t>(left / 1000000000LL), static_cast<long>(left % 1000000000LL)};
            }
            if (::ppoll(&watched, 1, count > 0 ? &wait : nullptr, nullptr) <= 0) continue;

            std::memset(messages, 0, sizeof(messages));
            for (int i = 0; i < kBatch; ++i) {
                parts[i] = {scratch.get() + i * kSlotBytes, kSlotBytes};
                messages[i].msg_hdr.msg_iov = &parts[i];
                messages[i].msg_hdr.msg_iovlen = 1;
            }
            const int n = ::recvmmsg(m_in, messages, kBatch, MSG_DONTWAIT, nullptr);
            if (n <= 0) continue;
            const std::int64_t nowUs = MonotonicNs() / 1000;
            for (int i = 0; i < n; ++i) {
                if (Dropped() || count == kRingSlots) continue;
                const int length = static_cast<int>(messages[i].msg_len);
                const ShapeVerdict verdict = m_shape.Decide(nowUs, length, m_values);
                if (verdict.queueDropped) continue;
                const std::size_t at = (head + count) % kRingSlots;
                std::memcpy(slots.get() + at * kSlotBytes, parts[i].iov_base, messages[i].msg_len);
                lengths[at] = messages[i].msg_len;
                due[at] = verdict.dueUs * 1000;
                ++count;
            }
        }
    }

    const int m_in;
    const int m_out;
    const LinkValues m_values;
    LinkShape m_shape;
    DropMap m_map{};
    int m_cycle = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 9) {
        std::fprintf(stderr,
                     "usage: tight_forwarder LOCAL_PORT REMOTE_PORT [DELAY_MS [DROP_PER_1000\n"
                     "                       [JITTER_MS [SEED [RATE_KBIT [QUEUE_MS]]]]]]\n");
        return 64;
    }
    const int localPort = std::atoi(argv[1]);
    const int remotePort = std::atoi(argv[2]);
    LinkValues given;
    int LinkValues::*const optional[] = {&LinkValues::delayMs, &LinkValues::drop,     &LinkValues::jitterMs,
                                         &LinkValues::seed,    &LinkValues::rateKbit, &LinkValues::queueMs};
    given.delayMs = 0;
    for (int i = 3; i < argc; ++i) given.*optional[i - 3] = std::atoi(argv[i]);
    const LinkValues values = Limited(Impairments::Both(given)).l2r;

    // Before any thread: the stop signals wait in the signalfd.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    const int stopFd = ::signalfd(-1, &stopSignals, SFD_CLOEXEC);

    const int local = OpenSocket();
    const int remote = OpenSocket();
    const int reuse = 1;
    ::setsockopt(local, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse));
    const sockaddr_in localAddress = Loopback(localPort);
    const sockaddr_in remoteAddress = Loopback(remotePort);
    if (::bind(local, reinterpret_cast<const sockaddr*>(&localAddress), sizeof(localAddress)) < 0 ||
        ::connect(remote, reinterpret_cast<const sockaddr*>(&remoteAddress), sizeof(remoteAddress)) < 0) {
        std::fprintf(stderr, "tight_forwarder: %s\n", std::strerror(errno));
        return 2;
    }

    // The client is the sender of the first datagram, which stays queued
    // (MSG_PEEK) for the local direction to forward.
    pollfd watched[2] = {{stopFd, POLLIN, 0}, {local, POLLIN, 0}};
    while (::poll(watched, 2, -1) < 0 && errno == EINTR) {
    }
    if (watched[0].revents != 0) return 0;
    sockaddr_in client{};
    socklen_t clientLength = sizeof(client);
    std::uint8_t first[kSlotBytes];
    if (::recvfrom(local, first, sizeof(first), MSG_PEEK, reinterpret_cast<sockaddr*>(&client), &clientLength) < 0 ||
        ::connect(local, reinterpret_cast<const sockaddr*>(&client), clientLength) < 0) {
        std::fprintf(stderr, "tight_forwarder: %s\n", std::strerror(errno));
        return 3;
    }

    Forwarding toRemote(local, remote, values, 0);
    Forwarding toClient(remote, local, values, 1);
    std::thread(&Forwarding::Run, &toRemote).detach();
    std::thread(&Forwarding::Run, &toClient).detach();

    signalfd_siginfo info{};
    while (::read(stopFd, &info, sizeof(info)) < 0 && errno == EINTR) {
    }
    // The direction threads block in their reads; the process ends them.
    std::_Exit(0);
}
