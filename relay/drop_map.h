// The drop map: 1000 forward-or-drop decisions, applied cyclically to the
// datagrams a worker reads. Drops are placed as bursts of seven spread evenly
// over the cycle, plus at most one shorter burst or single drop for the rest;
// the same count always gives the same map.
#pragma once

#include <array>
#include <cstdint>

namespace lagwell {

constexpr int kDropMapSlots = 1000;
using DropMap = std::array<std::uint8_t, kDropMapSlots>;  // 0 forward, 1 drop

// Fills map for drop datagrams per 1000; drop is 0..1000 (the relay's
// setter limits it before it gets here).
void FillDropMap(DropMap& map, int drop);

}  // namespace lagwell
