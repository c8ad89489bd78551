#include "bench/measure.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "bench/bench_clock.h"

namespace lagwell {

namespace {

constexpr int kSrtPayload = 1316;

// Key("lat", 100, 50, "p50") gives "lat.100.50.p50".
std::string Key(const char* prefix, long a, long b, const char* suffix) {
    return std::string(prefix) + "." + std::to_string(a) + "." + std::to_string(b) + "." + suffix;
}

// Two significant digits, so the ladder's refined steps stay readable.
long Rounded(long value) {
    // Cuts down, never up: 12500 ends with scale 1000 and gives 12000, while a value below 100
    // stays as it is.
    long scale = 1;
    while (value / scale >= 100) scale *= 10;
    return value / scale * scale;
}

}  // namespace

int PoolFor(long rate, int delayMs) {
    // At 10000/s and 100 ms this is 2 * 10000 * 150 / 1000 + 200 = 3200 packets; at 50/s it would
    // be 215, so the floor of 1000 applies.
    const long held = 2 * rate * (delayMs + 50) / 1000 + 200;
    return static_cast<int>(std::max(1000L, held));
}

std::unique_ptr<Session> Measure::Open(Kind kind, const Setting& setting) {
    return std::make_unique<Session>(kind, m_tools, m_traffic, setting);
}

void Measure::Close(std::unique_ptr<Session>& session) {
    if (!session) return;
    // Read before the reset, which destroys the session and its subject with it.
    m_peakKb = std::max(m_peakKb, session->subject().PeakKb());
    session.reset();
}

void Measure::Delays(Kind kind, int delayMs) {
    // 100,000/s at delay 0 only, for its CPU: the pool of delay 100 does not
    // hold it.
    const long rates[] = {50, 1000, 10000, 100000};
    const char* const stats[] = {"p50", "p99", "max", "least", "lost"};
    const Setting setting{delayMs, 0, delayMs > 0 ? PoolFor(10000, delayMs) : 0};
    if (!Subject::Honours(kind, setting)) {
        for (long rate : rates) m_results.Note(Key("lat", delayMs, rate, "p50"), kind, "cannot delay");
        return;
    }
    std::unique_ptr<Session> session;
    for (long rate : rates) {
        if (rate == 100000 && delayMs > 0) continue;
        if (!session || !session->Up()) {
            Close(session);
            session = Open(kind, setting);
        }
        if (!session->Up()) {
            for (const char* stat : stats) m_results.Add(Key("lat", delayMs, rate, stat), kind, NAN);
            m_results.Note(Key("lat", delayMs, rate, "p50"), kind, session->Failure());
            continue;
        }
        const double seconds = rate == 50 ? m_durations.idleSeconds : m_durations.steadySeconds;
        const double cpuBefore = session->subject().CpuSeconds();
        const long wakeUpsBefore = session->subject().WakeUps();
        const std::int64_t wallBefore = bench::MonotonicNs();
        const TrafficStepResult step = m_traffic.Run({rate, seconds, kSrtPayload, delayMs});
        const double cpu = session->subject().CpuSeconds() - cpuBefore;
        const long wakeUps = session->subject().WakeUps() - wakeUpsBefore;
        const double wall = static_cast<double>(bench::MonotonicNs() - wallBefore) / 1e9;

        std::vector<double> addedMs;
        for (std::int64_t transit : step.transitNs) {
            if (transit != kNotArrived) addedMs.push_back(static_cast<double>(transit) / 1e6 - delayMs);
        }
        m_results.Add(Key("lat", delayMs, rate, "p50"), kind, Percentile(addedMs, 50));
        m_results.Add(Key("lat", delayMs, rate, "p99"), kind, Percentile(addedMs, 99));
        m_results.Add(Key("lat", delayMs, rate, "max"), kind, Percentile(addedMs, 100));
        m_results.Add(Key("lat", delayMs, rate, "least"), kind, Percentile(addedMs, 0));
        m_results.Add(Key("lat", delayMs, rate, "lost"), kind,
                      100.0 * static_cast<double>(step.sent - step.atSink) / static_cast<double>(step.sent));
        if (!step.PaceHeld(seconds)) m_results.Note(Key("lat", delayMs, rate, "p50"), kind, "sender fell behind");
        if (!session->Up()) {
            m_results.Note(Key("lat", delayMs, rate, "p50"), kind, "stopped: " + session->subject().Stop());
        }
        const double relayed = static_cast<double>(std::max(1L, step.atSink + step.echoed));
        if (delayMs == 0 && kind != Kind::kDirect && rate == 50) {
            m_results.Add("cpu.idle", kind, 100.0 * cpu / wall);
            m_results.Add("cpu.wakes", kind, static_cast<double>(wakeUps) / relayed);
        }
        if (delayMs == 0 && kind != Kind::kDirect && rate == 10000) {
            m_results.Add("cpu.per", kind, cpu * 1e6 / relayed);
        }
        if (delayMs == 0 && kind != Kind::kDirect && rate == 100000) {
            m_results.Add("cpu.per100k", kind, cpu * 1e6 / relayed);
        }
    }
    Close(session);
}

void Measure::LossFreeRate(Kind kind, int payload, int delayMs) {
    const long rates[] = {1000,  2000,  3000,  5000,   7500,   10000,  15000,  20000,
                          30000, 50000, 75000, 100000, 150000, 200000, 300000, 400000};
    const std::string key = "rate." + std::to_string(payload) + (delayMs > 0 ? ".d" + std::to_string(delayMs) : "");
    // lagwell-cli's largest pool: 100,000 packets hold 500,000/s each way for 100 ms.
    const Setting setting{delayMs, 0, delayMs > 0 ? 100000 : 0};
    if (!Subject::Honours(kind, setting)) {
        m_results.Note(key, kind, "cannot delay");
        return;
    }
    std::unique_ptr<Session> session;
    std::string stopped;
    // 1 every datagram came through both ways, 0 some were lost, -1 the
    // sender could not keep the pace (the benchmark's own limit).
    auto tryRate = [&](long rate) {
        if (!session || !session->Up()) {
            Close(session);
            session = Open(kind, setting);
            if (!session->Up()) return 0;
        }
        const TrafficStepResult step = m_traffic.Run({rate, m_durations.ladderSeconds, payload, delayMs});
        if (!session->Up()) stopped = session->subject().Stop();
        if (!step.PaceHeld(m_durations.ladderSeconds)) return -1;
        return step.Whole() ? 1 : 0;
    };

    long best = 0;
    long lossy = 0;
    bool limit = false;
    for (long rate : rates) {
        const int outcome = tryRate(rate);
        if (outcome == 1) {
            best = rate;
            continue;
        }
        limit = outcome < 0;
        if (outcome == 0) lossy = rate;
        break;
    }
    for (int refine = 0; refine < 3 && lossy > 0; ++refine) {
        const long middle = Rounded((best + lossy) / 2);
        if (middle <= best || middle >= lossy) break;
        const int outcome = tryRate(middle);
        if (outcome < 0) break;
        (outcome == 1 ? best : lossy) = middle;
    }
    m_results.Add(key, kind, static_cast<double>(best));
    if (limit) m_results.Note(key, kind, "the sender's limit");
    if (!stopped.empty()) m_results.Note(key, kind, "above it: " + stopped);
    Close(session);
}

void Measure::ShapedCpu(Kind kind) {
    constexpr long kRate = 10000;
    Setting setting{20, 10, PoolFor(kRate, 25)};
    setting.jitterMs = 5;
    setting.rateKbit = 1000000;
    if (!Subject::Honours(kind, setting)) {
        m_results.Note("cpu.shaped", kind, "cannot shape");
        return;
    }
    std::unique_ptr<Session> session = Open(kind, setting);
    if (!session->Up()) {
        m_results.Add("cpu.shaped", kind, NAN);
        m_results.Note("cpu.shaped", kind, session->Failure());
        Close(session);
        return;
    }
    const double cpuBefore = session->subject().CpuSeconds();
    const TrafficStepResult step = m_traffic.Run({kRate, m_durations.steadySeconds, kSrtPayload, 20});
    const double cpu = session->subject().CpuSeconds() - cpuBefore;
    const double relayed = static_cast<double>(std::max(1L, step.atSink + step.echoed));
    m_results.Add("cpu.shaped", kind, cpu * 1e6 / relayed);
    if (!session->Up()) m_results.Note("cpu.shaped", kind, "stopped: " + session->subject().Stop());
    Close(session);
}

void Measure::DropPattern(Kind kind) {
    constexpr int kDrop = 10;
    constexpr long kRate = 20000;
    const Setting asked{0, kDrop, 0};
    const bool honours = Subject::Honours(kind, asked);
    // A subject that cannot drop is still run, with a plain setting, so its own losses are counted
    // over the same blocks.
    std::unique_ptr<Session> session = Open(kind, honours ? asked : Setting{});
    if (!session->Up()) {
        m_results.Add("drop.most", kind, NAN);
        m_results.Note("drop.most", kind, session->Failure());
        Close(session);
        return;
    }
    const TrafficStepResult step = m_traffic.Run({kRate, m_durations.dropSeconds, kSrtPayload, 0});
    const LossPattern pattern = AnalyseLoss(step.transitNs, kDrop);
    m_results.Add("drop.fewest", kind, pattern.fewest);
    m_results.Add("drop.most", kind, pattern.most);
    if (honours) {
        m_results.Add("drop.same", kind, pattern.samePositions ? 1 : 0);
        m_results.Add("drop.map", kind, pattern.dropMapShape ? 1 : 0);
    } else {
        m_results.Note("drop.most", kind, "drop 0: cannot drop");
    }
    if (!step.PaceHeld(m_durations.dropSeconds)) m_results.Note("drop.most", kind, "sender fell behind");
    if (!session->Up()) m_results.Note("drop.most", kind, "stopped: " + session->subject().Stop());
    Close(session);
}

void Measure::EndRun(Kind kind) {
    if (kind != Kind::kDirect) m_results.Add("mem.peak", kind, static_cast<double>(m_peakKb) / 1024.0);
    // Cleared for the direct path too, so that the next subject does not inherit this one's peak.
    m_peakKb = 0;
}

}  // namespace lagwell
