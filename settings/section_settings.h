// The six settings of one section, and their values when nothing is stored.
#pragma once

#include <QString>
#include <cstdint>

// A private-range address, so a fresh set-up never points at a real host by
// accident; the user types the real addresses before pressing START.
inline const QString kDefaultAddress = QStringLiteral("192.168.0.100");
constexpr std::int32_t kDefaultLocalPort = 12345;
constexpr std::int32_t kDefaultRemotePort = 20000;
constexpr std::int32_t kDefaultDelayMs = 100;
constexpr std::int32_t kDefaultDrop = 0;

// Delay and drop are stored as 32-bit values and read back as such,
// unlimited: the relay's setters limit them where they enter the engine.
// Ports are read back as the number stored, never cut to 32 or 16 bits, so
// that START refuses a port outside 0..65535 instead of binding another.
struct SectionSettings {
    QString localAddress = kDefaultAddress;
    std::int64_t localPort = kDefaultLocalPort;
    QString remoteAddress = kDefaultAddress;
    std::int64_t remotePort = kDefaultRemotePort;
    std::int32_t delayMs = kDefaultDelayMs;
    std::int32_t drop = kDefaultDrop;
};
