// The link's shape: the bottleneck (--rate) at 1, 10 and 100 Mbit/s, and
// the jitter's holds, in lagwell-cli and in the tight forwarder, which
// applies the relay's own link shape (socat and the direct path have none).
// Each step has a session of its own, so lagwell-cli's report totals are
// the step's (and the probes').
#pragma once

#include <string>

#include "bench/results.h"
#include "bench/subject.h"
#include "bench/traffic.h"

namespace lagwell {

class ShapeMeasure {
public:
    // seconds: the length of each step.
    ShapeMeasure(const Tools& tools, Traffic& traffic, Results& results, double seconds)
        : m_tools(tools), m_traffic(traffic), m_results(results), m_seconds(seconds) {}

    // At each rate, 1316-byte datagrams at delay 0 and the default queue:
    // offered twice the rate, what comes through as a share of the rate;
    // offered half, the queue's drops and the delay added beyond one
    // datagram's own time at the rate.
    void Bottleneck(Kind kind);
    // Delay 50, jitter 20, at 50 datagrams/s, twice with one seed: the
    // holds, their order, and how far the two sessions' holds of each
    // datagram differ.
    void Jitter(Kind kind);

private:
    // One session each, offered datagrams/s for the step.
    void OverRate(Kind kind, int rateKbit, long offered);
    void UnderRate(Kind kind, int rateKbit, long offered);

    const Tools& m_tools;
    Traffic& m_traffic;
    Results& m_results;
    const double m_seconds;
};

// The figure `name` of a --json report's total for `direction` ("l2r" or
// "r2l"); -1 when the report has none.
long ReportTotal(const std::string& report, const char* direction, const char* name);

}  // namespace lagwell
