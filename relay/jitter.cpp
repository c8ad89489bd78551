// splitmix64 (Steele, Lea and Flood; the reference constants of Vigna's
// public-domain version): a counter stepped by an odd constant, each step
// scrambled by a bijective mix. Every seed is a good one, zero included.
#include "relay/jitter.h"

#include <algorithm>
#include <cmath>

namespace lagwell {

namespace {

constexpr std::uint64_t kStep = 0x9E3779B97F4A7C15ULL;

std::uint64_t Mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

}  // namespace

// The mix of the direction moves each direction's counter to a point of the
// 2^64 cycle far from the other's, so their runs of draws do not overlap in
// any run of the relay.
JitterSource::JitterSource(std::uint64_t seed, std::uint64_t direction) : m_state(seed ^ Mix(direction + kStep)) {}

std::uint64_t JitterSource::Next() {
    m_state += kStep;
    return Mix(m_state);
}

// Draws below 2^64 mod n are thrown away, so that the draws kept are a whole
// number of copies of 0..n-1. For any jitter an int holds, fewer than one
// draw in a million is thrown away.
std::int64_t JitterSource::NextHoldUs(int jitterMs) {
    if (jitterMs <= 0) return 0;
    const auto n = static_cast<std::uint64_t>(jitterMs) * 1000 + 1;
    const std::uint64_t rejectBelow = (0 - n) % n;
    std::uint64_t draw;
    do {
        draw = Next();
    } while (draw < rejectBelow);
    return static_cast<std::int64_t>(draw % n);
}

namespace {

// Pareto of shape 4 from 1: mean 4/3, spread sqrt(2)/3.
constexpr double kParetoMean = 4.0 / 3.0;
constexpr double kParetoSpread = 0.47140452079103168;
constexpr double kWidestDraw = 8.0;

}  // namespace

double JitterSource::NextUnit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }

double JitterSource::NextNormal() {
    double sum = 0;
    for (int i = 0; i < 12; ++i) sum += NextUnit();
    return sum - 6.0;
}

// 1 - u is in (0, 1], so its root is never 0.
double JitterSource::NextPareto() {
    const double u = 1.0 - NextUnit();
    return (1.0 / std::sqrt(std::sqrt(u)) - kParetoMean) / kParetoSpread;
}

std::int64_t JitterSource::NextHoldUs(int jitterMs, JitterDistribution distribution) {
    if (distribution == JitterDistribution::kUniform) return NextHoldUs(jitterMs);
    if (jitterMs <= 0) return 0;
    double z = 0;
    if (distribution == JitterDistribution::kNormal) {
        z = NextNormal();
    } else if (distribution == JitterDistribution::kPareto) {
        z = NextPareto();
    } else {
        z = 0.25 * NextNormal();
        z += 0.75 * NextPareto();
    }
    z = std::clamp(z, -kWidestDraw, kWidestDraw);
    return std::max<std::int64_t>(0, std::llround(z * jitterMs * 1000.0));
}

}  // namespace lagwell
