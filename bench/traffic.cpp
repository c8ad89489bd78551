// The client and the sink: a paced sender, receivers on batched reads, and
// the step board they fill in.
#include "bench/traffic.h"

#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "bench/bench_clock.h"

namespace lagwell {

namespace {

// The most datagrams one system call moves, and the size of the arrays that go with it.
constexpr int kBatch = 64;
// Receive room for one datagram. A longer one is cut to this length and echoed cut, so payloads
// need to stay within 2048 bytes.
constexpr int kBufferBytes = 2048;
constexpr std::uint32_t kMagic = 0x4C57424EU;
// Kept apart from the step numbers Run counts up. The sink finds no matching step and records
// nothing, yet still echoes the probe, which is what Probe waits for.
constexpr std::uint32_t kProbeStep = 0xFFFFFFFFU;

// At the front of every datagram; the rest is filler.
struct Header {
    // Copied as raw bytes in host order, which works because sender and receivers share one
    // process. Four 32-bit fields put sentNs at offset 16, 24 bytes in all.
    std::uint32_t magic;
    std::uint32_t step;
    std::uint32_t seq;
    std::uint32_t unused;
    std::int64_t sentNs;  // CLOCK_REALTIME
};
// SendProbe and Run copy a whole header into payloads that may be as small as kMinPayload; a
// larger header would write past them.
static_assert(sizeof(Header) <= Traffic::kMinPayload);

// The benchmark's own sockets must never be where datagrams are lost: they
// ask for 16 MB, past the system's cap when the user may (root).
int OpenBenchSocket() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int bytes = 16 * 1024 * 1024;
    for (int option : {SO_RCVBUF, SO_SNDBUF}) {
        // The FORCE options need CAP_NET_ADMIN. When the kernel refuses, the plain option asks
        // again and is held to the system's limit.
        const int forced = option == SO_RCVBUF ? SO_RCVBUFFORCE : SO_SNDBUFFORCE;
        if (::setsockopt(fd, SOL_SOCKET, forced, &bytes, sizeof(bytes)) < 0) {
            ::setsockopt(fd, SOL_SOCKET, option, &bytes, sizeof(bytes));
        }
    }
    // Receivers wake at least this often to see their stop flag.
    const timeval wake{0, 50000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wake, sizeof(wake));
    return fd;
}

bool ReadHeader(const std::uint8_t* data, unsigned length, Header& header) {
    // The buffers are reused, so without this test a short datagram would be read together with
    // bytes left by an earlier one.
    if (length < sizeof(Header)) return false;
    std::memcpy(&header, data, sizeof(Header));
    return header.magic == kMagic;
}

// Looks for the kernel's own arrival stamp, which leaves out the time the datagram waited for the
// sink thread to read it.
std::int64_t KernelTimeNs(msghdr& message) {
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
            timespec at{};
            std::memcpy(&at, CMSG_DATA(c), sizeof(at));
            return static_cast<std::int64_t>(at.tv_sec) * 1000000000LL + at.tv_nsec;
        }
    }
    // No stamp came along: the present time on the same clock stands in, later than the arrival by
    // that wait.
    return bench::RealtimeNs();
}

void SleepMs(int milliseconds) { bench::SleepUntilNs(bench::MonotonicNs() + milliseconds * 1000000LL); }

}  // namespace

Traffic::Traffic() {
    m_sink = OpenBenchSocket();
    const int on = 1;
    ::setsockopt(m_sink, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof(on));
    const sockaddr_in any = bench::Loopback(0);
    ::bind(m_sink, reinterpret_cast<const sockaddr*>(&any), sizeof(any));
    m_sinkPort = bench::PortOf(m_sink);
    // Started last, since the loop uses the socket set up above.
    m_sinkThread = std::thread([this] { SinkLoop(); });
}

// Both threads are joined before their sockets are closed, so neither reads from a closed
// descriptor. On a quiet socket a join may take up to the 50 ms receive timeout.
Traffic::~Traffic() {
    CloseClient();
    m_stopSink.store(true);
    m_sinkThread.join();
    ::close(m_sink);
}

void Traffic::ConnectClient(std::uint16_t port) {
    CloseClient();
    m_client = OpenBenchSocket();
    const sockaddr_in any = bench::Loopback(0);
    ::bind(m_client, reinterpret_cast<const sockaddr*>(&any), sizeof(any));
    const sockaddr_in to = bench::Loopback(port);
    ::connect(m_client, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
    // The thread gets its own copy of the descriptor and so never reads m_client, which this class
    // changes without a lock.
    m_clientThread = std::thread([this, fd = m_client] { ClientLoop(fd); });
}

void Traffic::CloseClient() {
    if (m_client < 0) return;
    m_stopClient.store(true);
    m_clientThread.join();
    // Cleared only after the join: earlier, the thread could miss the stop, and left set, the next
    // client's thread would end at once.
    m_stopClient.store(false);
    ::close(m_client);
    m_client = -1;
}

// Reads a batch, records what belongs to the step in progress, and echoes
// the whole batch to its senders.
void Traffic::SinkLoop() {
    std::vector<std::uint8_t> buffers(static_cast<std::size_t>(kBatch) * kBufferBytes);
    iovec parts[kBatch];
    mmsghdr in[kBatch];
    sockaddr_in sources[kBatch];
    // Room for the timestamp and 64 spare bytes. On 64-bit Linux a row is 32 + 64 = 96 bytes, a
    // multiple of 8, so each row starts aligned for cmsghdr.
    alignas(cmsghdr) char controls[kBatch][CMSG_SPACE(sizeof(timespec)) + 64];
    iovec echoParts[kBatch];
    mmsghdr echo[kBatch];
    while (!m_stopSink.load()) {
        // Rebuilt each round because recvmmsg overwrites the name and control lengths with what it
        // used; the next batch would otherwise get less room.
        std::memset(in, 0, sizeof(in));
        for (int i = 0; i < kBatch; ++i) {
            parts[i] = {buffers.data() + i * kBufferBytes, kBufferBytes};
            in[i].msg_hdr.msg_name = &sources[i];
            in[i].msg_hdr.msg_namelen = sizeof(sources[i]);
            in[i].msg_hdr.msg_iov = &parts[i];
            in[i].msg_hdr.msg_iovlen = 1;
            in[i].msg_hdr.msg_control = controls[i];
            in[i].msg_hdr.msg_controllen = sizeof(controls[i]);
        }
        const int n = ::recvmmsg(m_sink, in, kBatch, MSG_WAITFORONE, nullptr);
        if (n <= 0) continue;
        const std::int64_t arrivedNs = bench::MonotonicNs();
        {
            // Held for the recording only and released before the echo, so Run and the client
            // thread do not wait on the sends.
            const std::lock_guard<std::mutex> lock(m_mutex);
            for (int i = 0; i < n; ++i) {
                Header header{};
                if (!ReadHeader(static_cast<const std::uint8_t*>(parts[i].iov_base), in[i].msg_len, header)) continue;
                if (header.step != m_board.step || m_board.step == 0) continue;
                // The first arrival counts; a duplicate or a seq outside the plan is passed over,
                // which keeps atSink at or below the planned number.
                if (header.seq >= m_board.transitNs.size() || m_board.transitNs[header.seq] != kNotArrived) continue;
                const std::int64_t arrived = KernelTimeNs(in[i].msg_hdr);
                m_board.transitNs[header.seq] = arrived - header.sentNs;
                m_board.arrivedNs[header.seq] = arrived;
                m_board.arrivalOrder.push_back(header.seq);
                ++m_board.atSink;
                m_board.lastArrivalNs = arrivedNs;
            }
        }
        std::memset(echo, 0, sizeof(echo));
        for (int i = 0; i < n; ++i) {
            echoParts[i] = {parts[i].iov_base, in[i].msg_len};
            echo[i].msg_hdr.msg_name = &sources[i];
            echo[i].msg_hdr.msg_namelen = in[i].msg_hdr.msg_namelen;
            echo[i].msg_hdr.msg_iov = &echoParts[i];
            echo[i].msg_hdr.msg_iovlen = 1;
        }
        int done = 0;
        // Bounded at 256 tries, so a send buffer that stays full cannot hold the thread. sendmmsg
        // fails only when its first message does: after 4 of 10 have gone, an error concerns
        // message 4, and skipping it resumes at 5.
        for (int attempt = 0; attempt < 4 * kBatch && done < n; ++attempt) {
            const int sent = ::sendmmsg(m_sink, echo + done, static_cast<unsigned>(n - done), 0);
            if (sent > 0) {
                done += sent;
            } else if (sent < 0 && errno != EINTR && errno != EAGAIN && errno != ENOBUFS) {
                ++done;  // that one cannot go (its sender is gone): the rest still can
            }
        }
    }
}

void Traffic::ClientLoop(int fd) {
    std::vector<std::uint8_t> buffers(static_cast<std::size_t>(kBatch) * kBufferBytes);
    iovec parts[kBatch];
    mmsghdr in[kBatch];
    while (!m_stopClient.load()) {
        std::memset(in, 0, sizeof(in));
        for (int i = 0; i < kBatch; ++i) {
            parts[i] = {buffers.data() + i * kBufferBytes, kBufferBytes};
            in[i].msg_hdr.msg_iov = &parts[i];
            in[i].msg_hdr.msg_iovlen = 1;
        }
        // A closed subject port shows as ECONNREFUSED: nothing to read yet.
        const int n = ::recvmmsg(fd, in, kBatch, MSG_WAITFORONE, nullptr);
        if (n <= 0) continue;
        const std::int64_t arrivedNs = bench::MonotonicNs();
        const std::lock_guard<std::mutex> lock(m_mutex);
        for (int i = 0; i < n; ++i) {
            Header header{};
            if (!ReadHeader(static_cast<const std::uint8_t*>(parts[i].iov_base), in[i].msg_len, header)) continue;
            // Tested before the step, which a probe never matches; it therefore works between
            // steps too.
            if (header.step == kProbeStep) {
                m_board.probeBack = true;
                continue;
            }
            if (header.step != m_board.step || m_board.step == 0) continue;
            if (header.seq >= m_board.echoed.size() || m_board.echoed[header.seq] != 0) continue;
            m_board.echoed[header.seq] = 1;
            ++m_board.echoedCount;
            m_board.lastArrivalNs = arrivedNs;
        }
    }
}

void Traffic::SendProbe() {
    std::uint8_t bytes[kMinPayload] = {};
    const Header header{kMagic, kProbeStep, 0, 0, bench::RealtimeNs()};
    std::memcpy(bytes, &header, sizeof(header));
    ::send(m_client, bytes, sizeof(bytes), MSG_NOSIGNAL);
}

// Needs a connected client. Probes are repeated because one sent before the subject listens is
// lost; with 1000 ms and a resend of 100 ms about ten go out. An echo of any earlier probe that
// arrives after the flag is cleared counts as well.
bool Traffic::Probe(int timeoutMs, int resendMs) {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_board.probeBack = false;
    }
    const std::int64_t end = bench::MonotonicNs() + timeoutMs * 1000000LL;
    while (bench::MonotonicNs() < end) {
        SendProbe();
        // Capped at the end, so the last wait does not overrun the timeout.
        const std::int64_t resend = std::min<std::int64_t>(end, bench::MonotonicNs() + resendMs * 1000000LL);
        while (bench::MonotonicNs() < resend) {
            SleepMs(2);
            const std::lock_guard<std::mutex> lock(m_mutex);
            if (m_board.probeBack) return true;
        }
    }
    return false;
}

TrafficStepResult Traffic::Run(const StepPlan& plan) {
    TrafficStepResult result;
    // 50/s for 0.5 s plans 25 datagrams; a very short step still sends one.
    result.planned = std::max(1L, std::lround(static_cast<double>(plan.rate) * plan.seconds));
    // A fresh number per run makes datagrams left over from an earlier step fail the receivers'
    // step test.
    const std::uint32_t step = ++m_lastStep;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        // The board must be complete before the first send, as the receivers check seq against
        // these array sizes and write straight into them.
        m_board = Board{};
        m_board.step = step;
        m_board.transitNs.assign(static_cast<std::size_t>(result.planned), kNotArrived);
        m_board.arrivedNs.assign(static_cast<std::size_t>(result.planned), kNotArrived);
        m_board.arrivalOrder.reserve(static_cast<std::size_t>(result.planned));
        m_board.echoed.assign(static_cast<std::size_t>(result.planned), 0);
        // Starts the quiet time from now, so a step in which nothing arrives is not measured from
        // zero.
        m_board.lastArrivalNs = bench::MonotonicNs();
    }

    // Wake-ups as close to the asked time as the kernel gives.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    const int payload = std::max(plan.payload, kMinPayload);
    std::vector<std::uint8_t> buffers(static_cast<std::size_t>(kBatch) * payload, 0x5A);
    iovec parts[kBatch];
    mmsghdr out[kBatch];
    std::memset(out, 0, sizeof(out));
    for (int i = 0; i < kBatch; ++i) {
        parts[i] = {buffers.data() + static_cast<std::size_t>(i) * payload, static_cast<std::size_t>(payload)};
        out[i].msg_hdr.msg_iov = &parts[i];
        out[i].msg_hdr.msg_iovlen = 1;
    }

    const double rate = static_cast<double>(plan.rate);
    const std::int64_t start = bench::MonotonicNs() + 1000000;
    // Three times the planned length plus 2 s: a 5 s step stops trying 17 s after its start.
    const std::int64_t giveUp = start + static_cast<std::int64_t>(plan.seconds * 3e9) + 2000000000LL;
    long sent = 0;
    while (sent < result.planned) {
        const std::int64_t now = bench::MonotonicNs();
        if (now > giveUp) break;
        // How many should have left by now, counting the first at the start itself: at 1000/s and
        // 2.5 ms in, 2 + 1 = 3, due at 0, 1 and 2 ms.
        const long due = now < start ? 0
                                     : std::min(result.planned,
                                                static_cast<long>(static_cast<double>(now - start) * rate / 1e9) + 1);
        if (due <= sent) {
            // Sleeps to the due time of the next seq, reckoned from the start so that rounding and
            // late wake-ups do not add up.
            bench::SleepUntilNs(start + static_cast<std::int64_t>(static_cast<double>(sent) * 1e9 / rate));
            continue;
        }
        // A sender that fell behind catches up in batches of at most 64.
        const int n = static_cast<int>(std::min<long>(kBatch, due - sent));
        const std::int64_t stamp = bench::RealtimeNs();
        for (int i = 0; i < n; ++i) {
            // Numbered from sent, which grows only by what was accepted: if 40 of 64 go, the other
            // 24 are written again next round with the same seq and a new stamp.
            const Header header{kMagic, step, static_cast<std::uint32_t>(sent + i), 0, stamp};
            std::memcpy(parts[i].iov_base, &header, sizeof(header));
        }
        const int r = ::sendmmsg(m_client, out, static_cast<unsigned>(n), MSG_NOSIGNAL);
        if (r > 0) {
            // The errors named below are passing ones and the batch is tried again, up to giveUp;
            // others end the sending, and result.sent shows how far it came.
            sent += r;
        } else if (r < 0 && errno != EINTR && errno != ECONNREFUSED && errno != EAGAIN && errno != ENOBUFS) {
            break;
        }
    }
    const std::int64_t sendEnd = bench::MonotonicNs();
    result.sent = sent;
    result.sendSeconds = static_cast<double>(sendEnd - start) / 1e9;

    const std::int64_t delayNs = plan.delayMs * 1000000LL;
    for (;;) {
        SleepMs(2);
        const std::int64_t now = bench::MonotonicNs();
        std::int64_t last = 0;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            // The quick way out, when nothing was lost either way. Under drops it is never reached
            // and the two limits below end the wait.
            if (m_board.atSink == sent && m_board.echoedCount == sent) break;
            last = m_board.lastArrivalNs;
        }
        // The hard limit: at a delay of 100 ms, 3.1 s after the last send.
        if (now - sendEnd > delayNs + 3000000000LL) break;
        // Ends sooner once arrivals dry up: at that delay, more than 300 ms after sending and more
        // than 300 ms since the last arrival.
        if (now - sendEnd > delayNs + 200000000LL && now - last > 300000000LL) break;
    }

    const std::lock_guard<std::mutex> lock(m_mutex);
    result.atSink = m_board.atSink;
    result.echoed = m_board.echoedCount;
    result.transitNs = std::move(m_board.transitNs);
    result.arrivedNs = std::move(m_board.arrivedNs);
    result.arrivalOrder = std::move(m_board.arrivalOrder);
    // Empties the arrays under the same lock, so a straggler finds no slot for its seq.
    m_board = Board{};
    return result;
}

}  // namespace lagwell
