// The jitter source: the extra hold of each datagram of one direction, on
// top of the delay.
//
// Model: each datagram draws its extra hold on its own, uniform over the
// whole microseconds 0..jitterMs*1000 (both ends included) and independent
// of the datagrams before it. The order of the datagrams is kept by the
// link shape, not here: a datagram that drew less than the one ahead of it
// leaves right behind that one, so when datagrams come closer together than
// the jitter their holds lean toward the top of the range.
//
// The draws are splitmix64, written out here, reduced to the range by
// rejection (no modulo bias), so the same seed and direction give the same
// holds on every run, compiler and standard library. The direction's number
// is mixed into the seed: the two directions of one relay draw different
// sequences from one seed.
//
// Not thread-safe: one per direction, used by the thread that reads that
// direction's datagrams.
#pragma once

#include <cstdint>

#include "relay/loss_model.h"

namespace lagwell {

class JitterSource {
public:
    // direction: any number that tells the relay's directions apart.
    JitterSource(std::uint64_t seed, std::uint64_t direction);

    // The next extra hold in microseconds, 0..jitterMs*1000. A jitter of 0
    // or less gives 0 and draws nothing, so the holds drawn later are those
    // the sequence would have given without that datagram.
    std::int64_t NextHoldUs(int jitterMs);
    // The next extra hold drawn from distribution, jitterMs its spread: the
    // uniform one as NextHoldUs; the others, after the kernel emulator's
    // tables, a draw z of mean 0 and spread 1 (normal: the sum of twelve
    // uniform draws less 6; pareto: a Pareto tail of shape 4, 1/u^(1/4),
    // moved and scaled to mean 0 and spread 1; paretonormal: a quarter of a
    // normal draw and three quarters of a Pareto one), held to -8..8, and a
    // hold of z*jitterMs*1000 us, none below 0. Only square roots and the
    // four operations are used, exact in IEEE arithmetic, so the holds are
    // the same on every machine.
    std::int64_t NextHoldUs(int jitterMs, JitterDistribution distribution);
    // The next draw of the whole 64 bits.
    std::uint64_t Next();

private:
    double NextUnit();  // uniform over [0, 1), in steps of 2^-53
    double NextNormal();
    double NextPareto();

    std::uint64_t m_state;
};

}  // namespace lagwell
