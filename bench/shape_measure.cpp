/*
 * Measures how a subject limits its rate and spreads its delays, and files the figures in Results.
 * Each step opens its own Session, runs one stretch of traffic, stops the subject and only then
 * reads its report and computes. A session that does not come up leaves a NaN and a note under the
 * step's main key and ends the measurement early. Queue drops come from the report and so exist
 * for lagwell alone; the other figures come from the arrivals the Traffic recorded.
 */
#include "bench/shape_measure.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "bench/measure.h"
#include "bench/session.h"

namespace lagwell {

namespace {

constexpr int kPayload = 1316;
constexpr int kQueueMs = 100;  // lagwell-cli's default queue
constexpr int kJitterDelayMs = 50;
constexpr int kJitterMs = 20;
constexpr int kJitterSeed = 7;
constexpr long kJitterRate = 50;
// Longer than a probe's round trip at delay 50 and jitter 20 (at most
// 140 ms), so a session's relay reads one probe and the two sessions'
// relays draw their holds for the same datagrams.
constexpr int kJitterProbeResendMs = 400;

std::string ShapeKey(int rateKbit, const char* figure) { return "shape." + std::to_string(rateKbit) + "." + figure; }

// A datagram's own time at the rate, rounded up to the microsecond as the
// relay rounds it.
std::int64_t OwnTimeUs(int rateKbit) {
    // Bits times 1000 divided by kbit/s gives microseconds. 1316 bytes are 10528 bits: 10528 us at
    // 1000 kbit/s, and 105.28, rounded up to 106 us, at 100000 kbit/s.
    const std::int64_t scaledBits = static_cast<std::int64_t>(kPayload) * 8 * 1000;
    return (scaledBits + rateKbit - 1) / rateKbit;
}

// The rate at which datagrams came out, from the first arrival to the last,
// as a percentage of rateKbit.
double DeliveredPercent(const std::vector<std::int64_t>& arrivedNs, int rateKbit) {
    long count = 0;
    std::int64_t first = 0;
    std::int64_t last = 0;
    for (std::int64_t at : arrivedNs) {
        if (at == kNotArrived) continue;
        // Takes the minimum and maximum instead of the first and last entry, so the result does
        // not depend on the order of the entries.
        first = count == 0 ? at : std::min(first, at);
        last = count == 0 ? at : std::max(last, at);
        ++count;
    }
    // A rate needs two arrivals at different times; otherwise the division below would have no
    // time span.
    if (count < 2 || last == first) return NAN;
    // n arrivals span n - 1 intervals, hence count - 1. Three arrivals over 21.056 ms carry 2 *
    // 10528 bits in that time, which is 1 Mbit/s, or 100 percent at 1000 kbit/s.
    const double bitsPerSecond =
        static_cast<double>(count - 1) * kPayload * 8 / (static_cast<double>(last - first) / 1e9);
    return 100.0 * bitsPerSecond / (static_cast<double>(rateKbit) * 1000);
}

// Wants strictly rising numbers: is_sorted alone would accept 1, 2, 2, and adjacent_find rules out
// the repeat. Gaps from lost datagrams do not count as disorder.
bool OrderKept(const std::vector<std::uint32_t>& arrivalOrder) {
    return std::is_sorted(arrivalOrder.begin(), arrivalOrder.end()) &&
           std::adjacent_find(arrivalOrder.begin(), arrivalOrder.end()) == arrivalOrder.end();
}

}  // namespace

// Searches the text instead of parsing it, so it relies on the report's form: no space after a
// key's colon or before the direction's brace, and the direction object following "total". The
// quotes in the searched key keep a name from matching the tail of a longer one.
long ReportTotal(const std::string& report, const char* direction, const char* name) {
    auto member = [](const char* key) { return std::string(1, '"').append(key).append("\":"); };
    const std::size_t total = report.find(member("total"));
    if (total == std::string::npos) return -1;
    const std::size_t open = report.find(member(direction) + "{", total);
    if (open == std::string::npos) return -1;
    const std::size_t close = report.find('}', open);
    const std::string figureKey = member(name);
    const std::size_t figure = report.find(figureKey, open);
    // A match beyond the first closing brace belongs to a later object, not to this direction.
    // This needs the direction object to hold no nested objects.
    if (figure == std::string::npos || figure > close) return -1;
    return std::strtol(report.c_str() + figure + figureKey.size(), nullptr, 10);
}

void ShapeMeasure::Bottleneck(Kind kind) {
    for (int rateKbit : {1000, 10000, 100000}) {
        if (!Subject::Honours(kind, Setting{.rateKbit = rateKbit})) {
            m_results.Note(ShapeKey(rateKbit, "over.delivered"), kind, "cannot shape");
            continue;
        }
        // At 10000 kbit/s this is about 949.8 datagrams/s, so the two steps offer 1900 and 475.
        const double atRate = static_cast<double>(rateKbit) * 1000 / (kPayload * 8);  // datagrams/s
        OverRate(kind, rateKbit, std::lround(2 * atRate));
        UnderRate(kind, rateKbit, std::lround(atRate / 2));
    }
}

void ShapeMeasure::OverRate(Kind kind, int rateKbit, long offered) {
    const std::string key = ShapeKey(rateKbit, "over.delivered");
    Session session(kind, m_tools, m_traffic,
                    Setting{.poolPackets = PoolFor(offered, kQueueMs), .rateKbit = rateKbit, .reports = true});
    if (!session.Up()) {
        m_results.Add(key, kind, NAN);
        m_results.Note(key, kind, session.Failure());
        return;
    }
    const TrafficStepResult step = m_traffic.Run({offered, m_seconds, kPayload, kQueueMs});
    if (!step.PaceHeld(m_seconds)) m_results.Note(key, kind, "sender fell behind");
    // Up must be asked before the deliberate Stop below, after which it would be false for a
    // spawned subject. If the subject died by itself, the Stop in the note yields its last error
    // line and the second Stop does nothing.
    if (!session.Up()) m_results.Note(key, kind, "stopped: " + session.subject().Stop());
    session.subject().Stop();
    m_results.Add(key, kind, DeliveredPercent(step.arrivedNs, rateKbit));
    if (kind == Kind::kLagwell) {
        // Read after Stop, when the process has ended and the last line of its report file is
        // final. The path outlives the process, so LastReport still works.
        const long drops = ReportTotal(session.subject().LastReport(), "l2r", "queue_drops");
        // A share of what was sent, in percent; the -1 of a missing figure becomes NaN so that it
        // cannot enter the median.
        m_results.Add(ShapeKey(rateKbit, "over.qdrops"), kind,
                      drops < 0 ? NAN : 100.0 * static_cast<double>(drops) / static_cast<double>(step.sent));
    }
}

void ShapeMeasure::UnderRate(Kind kind, int rateKbit, long offered) {
    const std::string key = ShapeKey(rateKbit, "under.lost");
    Session session(kind, m_tools, m_traffic,
                    Setting{.poolPackets = PoolFor(offered, kQueueMs), .rateKbit = rateKbit, .reports = true});
    if (!session.Up()) {
        m_results.Add(key, kind, NAN);
        m_results.Note(key, kind, session.Failure());
        return;
    }
    const TrafficStepResult step = m_traffic.Run({offered, m_seconds, kPayload, 0});
    if (!step.PaceHeld(m_seconds)) m_results.Note(key, kind, "sender fell behind");
    if (!session.Up()) m_results.Note(key, kind, "stopped: " + session.subject().Stop());
    session.subject().Stop();
    // A count of datagrams, not a percentage as in OverRate.
    m_results.Add(key, kind, static_cast<double>(step.sent - step.atSink));
    if (kind == Kind::kLagwell) {
        const long drops = ReportTotal(session.subject().LastReport(), "l2r", "queue_drops");
        m_results.Add(ShapeKey(rateKbit, "under.qdrops"), kind, drops < 0 ? NAN : static_cast<double>(drops));
    }
    std::vector<double> beyondMs;
    const std::int64_t ownNs = OwnTimeUs(rateKbit) * 1000;
    for (std::int64_t transit : step.transitNs) {
        // Takes off the time the datagram itself needs at the rate: at 1000 kbit/s a transit of
        // 10.9 ms leaves 0.372 ms. Lost datagrams are left out, so the percentiles describe
        // arrivals only.
        if (transit != kNotArrived) beyondMs.push_back(static_cast<double>(transit - ownNs) / 1e6);
    }
    m_results.Add(ShapeKey(rateKbit, "under.p50"), kind, Percentile(beyondMs, 50));
    m_results.Add(ShapeKey(rateKbit, "under.p99"), kind, Percentile(beyondMs, 99));
    m_results.Add(ShapeKey(rateKbit, "under.max"), kind, Percentile(beyondMs, 100));
}

void ShapeMeasure::Jitter(Kind kind) {
    const Setting setting{.delayMs = kJitterDelayMs, .jitterMs = kJitterMs, .seed = kJitterSeed, .reports = true};
    if (!Subject::Honours(kind, setting)) {
        m_results.Note("jitter.least", kind, "cannot shape");
        return;
    }
    // Each session's holds by sequence number, in ms, and what its relay read.
    std::vector<std::vector<double>> holds;
    std::vector<long> read;
    bool ordered = true;
    long lost = 0;
    // Both rounds use the same seed, so their holds can be compared datagram by datagram
    // afterwards.
    for (int session = 0; session < 2; ++session) {
        Session one(kind, m_tools, m_traffic, setting, kJitterProbeResendMs);
        // A failure in the second round also discards the first round's holds; the other jitter
        // rows then get no value for this run.
        if (!one.Up()) {
            m_results.Add("jitter.least", kind, NAN);
            m_results.Note("jitter.least", kind, one.Failure());
            return;
        }
        const TrafficStepResult step = m_traffic.Run({kJitterRate, m_seconds, kPayload, kJitterDelayMs + kJitterMs});
        if (!step.PaceHeld(m_seconds)) m_results.Note("jitter.least", kind, "sender fell behind");
        if (!one.Up()) m_results.Note("jitter.least", kind, "stopped: " + one.subject().Stop());
        one.subject().Stop();
        read.push_back(ReportTotal(one.subject().LastReport(), "l2r", "rd_packs"));
        ordered = ordered && OrderKept(step.arrivalOrder);
        lost += step.sent - step.atSink;
        std::vector<double>& ms = holds.emplace_back();
        // A lost datagram keeps its place as NaN, because the index must remain the sequence
        // number for the comparison below.
        for (std::int64_t transit : step.transitNs) ms.push_back(transit == kNotArrived ? NAN : transit / 1e6);
    }

    std::vector<double> all;
    std::vector<double> apart;
    for (std::size_t seq = 0; seq < holds[0].size() && seq < holds[1].size(); ++seq) {
        for (const auto& one : holds) {
            if (std::isfinite(one[seq])) all.push_back(one[seq]);
        }
        // NaN in either session makes the difference NaN, so only datagrams that arrived in both
        // are compared.
        const double difference = std::fabs(holds[0][seq] - holds[1][seq]);
        if (std::isfinite(difference)) apart.push_back(difference);
    }
    const auto alike = std::count_if(apart.begin(), apart.end(), [](double ms) { return ms <= 0.5; });
    // Percent 0 and 100 are the smallest and largest hold over both sessions.
    m_results.Add("jitter.least", kind, Percentile(all, 0));
    m_results.Add("jitter.p5", kind, Percentile(all, 5));
    m_results.Add("jitter.p95", kind, Percentile(all, 95));
    m_results.Add("jitter.most", kind, Percentile(all, 100));
    m_results.Add("jitter.order", kind, ordered ? 1 : 0);
    m_results.Add("jitter.apart", kind, Percentile(apart, 100));
    m_results.Add("jitter.alike", kind,
                  apart.empty() ? NAN : 100.0 * static_cast<double>(alike) / static_cast<double>(apart.size()));
    m_results.Add("jitter.lost", kind, static_cast<double>(lost));
    // Differing counts mean the two relays did not see the same traffic, and the comparison of
    // holds then says little. For the tight forwarder, which has no report, both counts are -1 and
    // no note is made.
    if (read[0] != read[1]) {
        m_results.Note("jitter.apart", kind,
                       "the relays read " + std::to_string(read[0]) + " and " + std::to_string(read[1]) +
                           " datagrams: not the same traffic");
    }
}

}  // namespace lagwell
