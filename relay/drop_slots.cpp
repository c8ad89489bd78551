// Reading and writing the list of chosen loss positions.
#include "relay/drop_slots.h"

#include <cstddef>

#include "relay/whole_number.h"
#include "sys/text_cut.h"

namespace lagwell {

namespace {

constexpr std::size_t kLongestQuote = 20;

std::string_view Trimmed(std::string_view text) { return TrimmedOf(text, " \t"); }

// The text as an error quotes it: at most kLongestQuote bytes, cut on a
// character boundary, and control characters shown as '?', so that the
// error stays one short line.
std::string Quote(std::string_view text) {
    std::string quoted = "\"";
    const std::size_t end = Utf8CutAt(text, kLongestQuote);
    for (std::size_t i = 0; i < end; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        quoted += c < 0x20 || c == 0x7F ? '?' : text[i];
    }
    if (end < text.size()) quoted += "...";
    return quoted + "\"";
}

// A slot number, not empty: decimal digits only, held past the last slot so
// that no length of digits overflows. On an error, why is subject (how the
// number is named, "" for the whole item) and the fault.
int ParseSlot(std::string_view digits, const std::string& subject, std::string& why) {
    const std::optional<std::uint64_t> value = ParseDigits(digits, kDropMapSlots);
    if (!value) {
        why = subject + " is not a number";
        return -1;
    }
    if (*value >= kDropMapSlots) {
        why = subject + " is out of 0..999";
        return -1;
    }
    return static_cast<int>(*value);
}

// One item, trimmed and not empty: a slot or a range. On an error, why says
// what is wrong in words that follow the quoted item; else the item's slots
// are set.
void ParseItem(std::string_view item, std::bitset<kDropMapSlots>& slots, std::string& why) {
    const std::size_t dash = item.find('-');
    if (dash == std::string_view::npos) {
        const int slot = ParseSlot(item, "", why);
        if (slot >= 0) slots.set(static_cast<std::size_t>(slot));
        return;
    }
    if (item.find('-', dash + 1) != std::string_view::npos) {
        why = " has more than one \"-\"";
        return;
    }
    const std::string_view firstText = Trimmed(item.substr(0, dash));
    const std::string_view lastText = Trimmed(item.substr(dash + 1));
    if (firstText.empty()) {
        why = " has no first slot";
        return;
    }
    if (lastText.empty()) {
        why = " has no last slot";
        return;
    }
    const int first = ParseSlot(firstText, ": " + Quote(firstText), why);
    if (first < 0) return;
    const int last = ParseSlot(lastText, ": " + Quote(lastText), why);
    if (last < 0) return;
    if (first > last) {
        why = " runs backwards: " + std::to_string(first) + " is after " + std::to_string(last);
        return;
    }
    // Set as one mask, a few words' work, so that a long list of wide
    // ranges costs no more than a list of single slots.
    std::bitset<kDropMapSlots> run;
    run.set();
    run >>= static_cast<std::size_t>(kDropMapSlots - (last - first + 1));
    run <<= static_cast<std::size_t>(first);
    slots |= run;
}

}  // namespace

std::optional<DropSlots> DropSlots::Parse(std::string_view text, std::string& error) {
    DropSlots parsed;
    if (Trimmed(text).empty()) return parsed;
    std::size_t number = 1;
    for (std::size_t begin = 0;; ++number) {
        const std::size_t comma = text.find(',', begin);
        const bool last = comma == std::string_view::npos;
        const std::string_view item = Trimmed(text.substr(begin, last ? std::string_view::npos : comma - begin));
        if (item.empty()) {
            error = last ? "the list ends with a comma" : "item " + std::to_string(number) + " is empty";
            return std::nullopt;
        }
        std::string why;
        ParseItem(item, parsed.m_slots, why);
        if (!why.empty()) {
            error = "item " + std::to_string(number) + " (" + Quote(item) + ")" + why;
            return std::nullopt;
        }
        if (last) return parsed;
        begin = comma + 1;
    }
}

std::string DropSlots::Text() const {
    std::string text;
    for (int slot = 0; slot < kDropMapSlots;) {
        if (!m_slots.test(static_cast<std::size_t>(slot))) {
            ++slot;
            continue;
        }
        int end = slot;
        while (end + 1 < kDropMapSlots && m_slots.test(static_cast<std::size_t>(end + 1))) ++end;
        if (!text.empty()) text += ',';
        text += std::to_string(slot);
        if (end > slot) {
            text += '-';
            text += std::to_string(end);
        }
        slot = end + 1;
    }
    return text;
}

void DropSlots::Fill(DropMap& map) const {
    for (std::size_t slot = 0; slot < map.size(); ++slot) map[slot] = m_slots.test(slot) ? 1 : 0;
}

std::vector<int> DropSlots::Slots() const {
    std::vector<int> slots;
    for (int slot = 0; slot < kDropMapSlots; ++slot) {
        if (m_slots.test(static_cast<std::size_t>(slot))) slots.push_back(slot);
    }
    return slots;
}

}  // namespace lagwell
