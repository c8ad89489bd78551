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

namespace lagwell {

class JitterSource {
public:
    // direction: any number that tells the relay's directions apart.
    JitterSource(std::uint64_t seed, std::uint64_t direction);

    // The next extra hold in microseconds, 0..jitterMs*1000. A jitter of 0
    // or less gives 0 and draws nothing, so the holds drawn later are those
    // the sequence would have given without that datagram.
    std::int64_t NextHoldUs(int jitterMs);

private:
    std::uint64_t Next();

    std::uint64_t m_state;
};

}  // namespace lagwell
