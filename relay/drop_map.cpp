// Turning a drop count into its map of 1000 forward-or-drop slots.
// Divisions truncate toward zero, as the placement rules are stated; a
// position is reduced onto the ring of slots before each use.
#include "relay/drop_map.h"

#include <algorithm>

namespace lagwell {

namespace {

int SlotOf(int position) { return ((position % kDropMapSlots) + kDropMapSlots) % kDropMapSlots; }

}  // namespace

void FillDropMap(DropMap& map, int drop) {
    map.fill(0);
    // Every placement below sets a free slot, and the loops end only because
    // there are at least as many free slots as drops still to place: a count
    // outside 0..1000 could never be placed, so it is held to the range here
    // too rather than spin forever.
    int remaining = std::clamp(drop, 0, kDropMapSlots);

    // Bursts of seven spread over the cycle; what is left becomes one
    // shorter burst (a later k) or a single drop.
    for (int k = 7; k >= 2; --k) {
        const int count = remaining / k;
        if (count <= 0) continue;
        const int spacing = kDropMapSlots / count;
        int position = (spacing - 2 * k) / 2;
        for (int burst = 0; burst < count; ++burst) {
            for (int set = 0; set < k;) {
                const int slot = SlotOf(position);
                if (map[static_cast<size_t>(slot)] == 0) {
                    map[static_cast<size_t>(slot)] = 1;
                    --remaining;
                    ++set;
                }
                position = slot + 1;
            }
            position += spacing - k;
        }
    }

    if (remaining > 0) {
        const int spacing = kDropMapSlots / remaining;
        int position = spacing / 2;
        while (remaining > 0) {
            const int slot = SlotOf(position);
            if (map[static_cast<size_t>(slot)] == 0) {
                map[static_cast<size_t>(slot)] = 1;
                --remaining;
                position = slot + spacing;
            } else {
                position = slot + 1;
            }
        }
    }
}

}  // namespace lagwell
