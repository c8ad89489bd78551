// The benchmark's measurements, each on one subject in sessions of its own:
// a session is one subject process with one delay and drop, and one client
// it has learned from the first probe.
#pragma once

#include <memory>
#include <string>

#include "bench/results.h"
#include "bench/session.h"
#include "bench/subject.h"
#include "bench/traffic.h"

namespace lagwell {

struct Durations {
    double idleSeconds;    // the 50/s step, also the nearly-idle CPU figure
    double steadySeconds;  // the 1,000/s and 10,000/s steps
    double ladderSeconds;  // each step of the loss-free rate ladder
    double dropSeconds;    // the drop pattern step, 20,000/s
};

class Measure {
public:
    Measure(const Tools& tools, Traffic& traffic, Results& results, const Durations& durations)
        : m_tools(tools), m_traffic(traffic), m_results(results), m_durations(durations) {}

    // Added delay at 50, 1,000 and 10,000 datagrams/s with the delay set;
    // at delay 0 also the CPU when nearly idle and per datagram.
    void Delays(Kind kind, int delayMs);
    // The highest rate at which every datagram comes through both ways; at
    // a delay, with the largest pool lagwell-cli takes.
    void LossFreeRate(Kind kind, int payload, int delayMs = 0);
    // CPU per datagram relayed at 10,000/s with every stage of the link on:
    // delay 20 with jitter 5, drop 10, a bottleneck of 1 Gbit/s.
    void ShapedCpu(Kind kind);
    // Drop 10 at 20,000/s: the losses in each block of 1000.
    void DropPattern(Kind kind);

    // Called at the end of each run: the peak memory of the run's sessions.
    void EndRun(Kind kind);

private:
    std::unique_ptr<Session> Open(Kind kind, const Setting& setting);
    void Close(std::unique_ptr<Session>& session);

    const Tools& m_tools;
    Traffic& m_traffic;
    Results& m_results;
    const Durations m_durations;
    long m_peakKb = 0;
};

// The pool lagwell-cli is given when it takes --pool: both directions of
// `rate` held for the delay, with room for scheduling.
int PoolFor(long rate, int delayMs);

}  // namespace lagwell
