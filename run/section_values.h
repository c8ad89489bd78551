// The values of one settings section, as stored: what the window's boxes
// show when it opens and what a run starts from.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "relay/impairments.h"

namespace lagwell {

// A private-range address, so a fresh set-up never points at a real host by
// accident; the user types the real addresses before pressing START.
inline constexpr const char* kDefaultAddress = "192.168.0.100";
constexpr std::int64_t kDefaultLocalPort = 12345;
constexpr std::int64_t kDefaultRemotePort = 20000;

// Addresses are UTF-8 text as typed. Ports are the number stored, never cut
// to 32 or 16 bits, so that START refuses a port outside 0..65535 instead of
// binding another. The impairments are as stored, unlimited: the relay
// limits them where they enter the engine.
struct SectionValues {
    std::string localAddress = kDefaultAddress;
    std::int64_t localPort = kDefaultLocalPort;
    std::string remoteAddress = kDefaultAddress;
    std::int64_t remotePort = kDefaultRemotePort;
    Impairments impairments;
};

// Where a run's sections live. The front end hands one in (the settings
// store); a run uses it on the control thread only.
class SectionSource {
public:
    virtual ~SectionSource() = default;

    // A value that is missing or unreadable is its default.
    virtual SectionValues Load(const std::string& section) const = 0;
    // Nothing is written while writes are off (SetWritable).
    virtual bool Save(const std::string& section, const SectionValues& values) = 0;
    // The section's own pool size (PoolPackets), when a number is stored;
    // one beyond 32 bits is the nearest 32-bit value, never its low bits.
    virtual std::optional<std::int32_t> PoolPackets(const std::string& section) const = 0;
    // Why the last Load or Save could not read or write, one line for the
    // user; empty when it could.
    virtual std::string LastError() const = 0;
    // Off: Save writes nothing (lagwell-cli without --save).
    virtual void SetWritable(bool writable) = 0;
};

}  // namespace lagwell
