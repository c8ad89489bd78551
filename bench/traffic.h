// The benchmark's own ends of the traffic, all on 127.0.0.1 in this process:
// the client (a paced sender, and a receiver for what comes back) and the
// sink, the remote endpoint. The sink takes each arrival's time from the
// kernel (SO_TIMESTAMPNS) and echoes every datagram to its sender, so both
// directions of the subject carry the same load and neither falls silent.
//
// Threads: the sink's receiver runs as long as the Traffic object; the
// client's receiver as long as a client is connected; Probe and Run are for
// one calling thread. The step in progress is the one thing they share, under
// one mutex held for one batch.
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

namespace lagwell {

// A transit time for a datagram that never reached the sink.
inline constexpr std::int64_t kNotArrived = std::numeric_limits<std::int64_t>::min();

struct StepPlan {
    long rate = 0;       // datagrams per second
    double seconds = 0;  // time to send them in
    int payload = 1316;  // bytes per datagram, at least Traffic::kMinPayload
    int delayMs = 0;     // the delay the subject was set to: the drain waits for it
};

struct TrafficStepResult {
    long planned = 0;
    long sent = 0;
    long atSink = 0;         // distinct datagrams that reached the sink
    long echoed = 0;         // distinct datagrams that came back to the client
    double sendSeconds = 0;  // how long the sending took: the pace held when close to the plan
    // By sequence number: from the send to the sink's kernel receive time,
    // or kNotArrived.
    std::vector<std::int64_t> transitNs;
    // By sequence number: the sink's kernel receive time (CLOCK_REALTIME),
    // or kNotArrived.
    std::vector<std::int64_t> arrivedNs;
    // The sequence numbers in the order the sink read them.
    std::vector<std::uint32_t> arrivalOrder;

    bool Whole() const { return sent == planned && atSink == sent && echoed == sent; }
    // The sender kept to the planned rate (within 10 % and 50 ms).
    bool PaceHeld(double plannedSeconds) const { return sendSeconds <= plannedSeconds * 1.1 + 0.05; }
};

class Traffic {
public:
    static constexpr int kMinPayload = 32;

    Traffic();
    ~Traffic();
    Traffic(const Traffic&) = delete;
    Traffic& operator=(const Traffic&) = delete;

    std::uint16_t SinkPort() const { return m_sinkPort; }

    // A fresh client socket, connected to port on 127.0.0.1; any previous
    // one is closed first.
    void ConnectClient(std::uint16_t port);
    void CloseClient();

    // Sends a probe every resendMs until one comes back through the subject
    // (it is up and has learned the client); false after timeoutMs. A resend
    // longer than the subject's round trip makes the subject read exactly
    // one probe, unless it came up only after the first.
    bool Probe(int timeoutMs, int resendMs = 20);

    // Sends plan.rate * plan.seconds numbered datagrams at an even pace,
    // then waits until all have come back, or until nothing has arrived for
    // a while (300 ms past the delay), at most delay + 3 s.
    TrafficStepResult Run(const StepPlan& plan);

private:
    struct Board {
        std::uint32_t step = 0;  // 0: none in progress
        std::vector<std::int64_t> transitNs;
        std::vector<std::int64_t> arrivedNs;
        std::vector<std::uint32_t> arrivalOrder;
        std::vector<std::uint8_t> echoed;
        long atSink = 0;
        long echoedCount = 0;
        std::int64_t lastArrivalNs = 0;  // monotonic
        bool probeBack = false;
    };

    void SinkLoop();
    void ClientLoop(int fd);
    void SendProbe();

    int m_sink = -1;
    std::uint16_t m_sinkPort = 0;
    std::atomic<bool> m_stopSink{false};
    std::thread m_sinkThread;

    int m_client = -1;
    std::atomic<bool> m_stopClient{false};
    std::thread m_clientThread;

    std::mutex m_mutex;
    Board m_board;  // guarded by m_mutex
    std::uint32_t m_lastStep = 0;
};

}  // namespace lagwell
