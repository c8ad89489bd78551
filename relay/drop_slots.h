// Chosen loss positions: the slots of the drop map's cycle of 1000 that
// drop, written as a list such as "0,5-9,500": slots 0..999 and ranges a-b
// (a <= b, both ends included), separated by commas, with spaces or tabs
// around an item or either end of a range allowed. Duplicates and overlaps
// merge. A text that is empty or only spaces chooses no slot.
//
// Parsing is one pass over the text and every error text is short, whatever
// the text's length. A plain value: copy it to any thread.
#pragma once

#include <bitset>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "relay/drop_map.h"

namespace lagwell {

class DropSlots {
public:
    // The slots text names, or std::nullopt with error set to one line that
    // says which item was wrong and why (not a number, out of 0..999, a range
    // running backwards, an empty item, a comma at the end...). error is
    // left alone when the text is good.
    static std::optional<DropSlots> Parse(std::string_view text, std::string& error);

    // The canonical text: ascending, a run of two or more slots as a-b, no
    // spaces ("0,5-9,500"); empty for no slot. Parse gives the same slots
    // back from it.
    std::string Text() const;
    int Count() const { return static_cast<int>(m_slots.count()); }
    // The slots, ascending.
    std::vector<int> Slots() const;
    // Makes map drop exactly these slots.
    void Fill(DropMap& map) const;

    bool operator==(const DropSlots&) const = default;

private:
    std::bitset<kDropMapSlots> m_slots;
};

}  // namespace lagwell
