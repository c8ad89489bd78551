// Figures for the tests of lagwell-cli's reports and pictures: every figure
// a different number, so a figure in the wrong field shows.
#pragma once

#include "relay/figures.h"

namespace lagwell {

namespace testsupport {

inline Figures MakeFigures(int seed) {
    Figures f;
    f.impairments.l2r.drop = f.impairments.r2l.drop = 10 + seed;
    f.impairments.l2r.delayMs = f.impairments.r2l.delayMs = 50 + seed;
    f.fifo = {12 + seed, 3, 983 - seed};
    f.last.l2r = {1316LL * (250 + seed), 1316LL * (247 + seed), 250 + seed, 247 + seed, seed / 2, 0};
    f.last.r2l = {44LL * 60, 44LL * 60, 60, 60};
    // Beyond 32 bits, as a long run's totals are.
    f.total.l2r = {5000000000LL + seed, 4999990000LL, 3800000, 3799000};
    f.total.r2l = {7000000LL, 6999956LL, 160000, 159999};
    return f;
}

// A report of an SRT run: the figures of seed with SRT totals that grow
// with it, every figure its own value.
inline Figures MakeSrtFigures(int seed) {
    Figures f = MakeFigures(seed);
    SrtFigures& srt = f.srt.emplace();
    srt.l2r = {.data = 3000 + seed,
               .retransmitted = 40 + seed,
               .handshake = 2,
               .keepalive = 3,
               .ack = 301,
               .nak = 7 + seed / 2,
               .ackack = 302,
               .shutdown = 0,
               .dropreq = 1,
               .other = 4,
               .nakLost = 311,
               .dropped = 31,
               .droppedAgain = 5,
               .droppedControl = 6,
               .recovered = 27 + seed,
               .recoveredLate = 4,
               .givenUp = 2,
               .pending = 2,
               .unfollowed = 0,
               .recoveryP50Ms = 101.5,
               .recoveryP99Ms = 180.25,
               .recoveryMaxMs = 203.125,
               .recoveryExact = true,
               .recoveryLateP50Ms = 301.5,
               .recoveryLateP99Ms = 350.5,
               .recoveryLateMaxMs = 351.25,
               .recoveryLateExact = true,
               .latencyMs = 120,
               .rttMs = 100.0625};
    srt.r2l = {.data = 0,
               .retransmitted = 0,
               .handshake = 2,
               .keepalive = 3,
               .ack = 360,
               .nak = 12 + seed,
               .ackack = 299,
               .shutdown = 1,
               .dropreq = 0,
               .other = 0,
               .nakLost = 44,
               .dropped = 0,
               .droppedAgain = 0,
               .droppedControl = 9,
               .recovered = 0,
               .givenUp = 0,
               .pending = 0,
               .unfollowed = 0,
               .recoveryP50Ms = std::nullopt,
               .recoveryP99Ms = std::nullopt,
               .recoveryMaxMs = std::nullopt,
               .recoveryExact = true,
               .recoveryLateP50Ms = std::nullopt,
               .recoveryLateP99Ms = std::nullopt,
               .recoveryLateMaxMs = std::nullopt,
               .recoveryLateExact = true,
               .latencyMs = std::nullopt,
               .rttMs = std::nullopt};
    return f;
}

}  // namespace testsupport

}  // namespace lagwell
