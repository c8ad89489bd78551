// The values of the knobs that are no single number: the bursty loss
// model's four shares, the delay's distribution, and the last outage
// commanded. Plain values: copy them to any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lagwell {

// The Gilbert-Elliott model of bursty loss, with the parameters and order
// of the kernel's network emulator ("gemodel P R 1-H 1-K"): each datagram
// is lost with the loss share of the state it finds the link in, then the
// link moves to the other state with that state's share. Shares in
// thousandths of a percent, 0..100000.
struct GilbertElliott {
    int goodToBad = 0;       // P
    int badToGood = 100000;  // R
    int lossInBad = 100000;  // 1-H
    int lossInGood = 0;      // 1-K

    // "P,R[,1-H[,1-K]]", percentages with up to three decimals, spaces or
    // tabs around each allowed; none when malformed or out of 0..100.
    static std::optional<GilbertElliott> Parse(std::string_view text);
    // The canonical text, the last shares left off while at their default
    // ("5,20", "5,20,80", "5,20,100,1").
    std::string Text() const;

    bool operator==(const GilbertElliott&) const = default;
};

// The distribution of the extra hold on top of the delay, the jitter its
// spread, after the kernel's network emulator's tables.
enum class JitterDistribution { kUniform, kNormal, kPareto, kParetoNormal };

std::optional<JitterDistribution> ParseJitterDistribution(std::string_view text);
const char* JitterDistributionName(JitterDistribution distribution);

// An outage as commanded: every datagram of the direction dropped for ms
// from startUs on. Each command gives a new serial, so an outage of the
// same length commanded again starts again; the relay sets startUs as it
// takes a new serial in (relay/relay.h).
struct Outage {
    int ms = 0;
    std::uint32_t serial = 0;
    // On the clock of the arrivals (System::NowUs); kOutageAtCapture: from
    // the next capture.
    std::int64_t startUs = 0;

    bool operator==(const Outage&) const = default;
};

inline constexpr std::int64_t kOutageAtCapture = -1;

// The longest outage a command takes, ten minutes.
inline constexpr int kLongestOutageMs = 600000;

}  // namespace lagwell
