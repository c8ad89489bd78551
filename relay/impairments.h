// Impairments: every impairment the relay applies, as one value with a link
// of its own for each direction, and the table that gives each knob its
// name, limits, default, settings key and command-line flag. The relay takes
// the whole value in one call and limits it there (Limited); the settings
// store, lagwell-cli's flags and help, the control commands, the window's
// controls and the reports read the same rows, so a new knob is one member
// of LinkValues, one row here and one stage (relay/direction_link.h).
//
// The chosen drop positions are a list, not a number: they have no row and
// each user of the table handles them beside it (key DropSlots, flag
// --drop-slots, report name drop_slots). The knobs that are neither a
// number nor a list (the bursty loss model, the delay's distribution) have
// rows of their own, kTextRows (relay/text_rows.h). An outage is no knob:
// a command starts it and nothing stores it.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "relay/drop_slots.h"
#include "relay/loss_model.h"

namespace lagwell {

// The two directions of the conversation, in the order every per-direction
// text gives them ("80/20": client to remote first).
enum class Direction { kL2r, kR2l };
inline constexpr std::array<Direction, 2> kDirections{Direction::kL2r, Direction::kR2l};

// The knobs of one direction's link.
struct LinkValues {
    int delayMs = 100;  // every datagram is held this long
    int drop = 0;       // datagrams dropped per 1000, in the drop map's bursts
    int jitterMs = 0;   // an extra hold of 0..jitterMs, per datagram, order kept
    int seed = 1;       // of the direction's pseudo-random sources
    int rateKbit = 0;   // the bottleneck's rate; 0: none
    int queueMs = 100;  // the longest wait at the bottleneck before a drop
    // Shares below are in thousandths of a percent, 0..100000 (1500: 1.5 %).
    int lossPct = 0;       // each datagram lost on its own draw
    int reorderPct = 0;    // datagrams that leave reorderMs sooner than due
    int reorderMs = 0;     // how much sooner; 0: the whole delay
    int duplicatePct = 0;  // datagrams sent twice
    int corruptPct = 0;    // datagrams with one bit flipped
    // The slots of the cycle of 1000 that drop, in place of the burst map;
    // none: the burst map of `drop`.
    std::optional<DropSlots> dropSlots;
    // The bursty loss model, in place of lossPct; none: no bursty loss.
    std::optional<GilbertElliott> lossGemodel;
    JitterDistribution jitterDist = JitterDistribution::kUniform;
    // The last outage commanded; not stored.
    Outage outage;

    bool operator==(const LinkValues&) const = default;
};

struct Impairments {
    LinkValues l2r;  // client to remote
    LinkValues r2l;  // remote to client

    // Both directions alike.
    static Impairments Both(const LinkValues& values) { return {values, values}; }

    LinkValues& Of(Direction direction) { return direction == Direction::kL2r ? l2r : r2l; }
    const LinkValues& Of(Direction direction) const { return direction == Direction::kL2r ? l2r : r2l; }
    // The outage aside: an outage of one way alone is no lasting difference.
    bool Alike() const {
        LinkValues back = r2l;
        back.outage = l2r.outage;
        return l2r == back;
    }

    bool operator==(const Impairments&) const = default;
};

// One knob that is a whole number.
struct ImpairmentRow {
    int LinkValues::*field;
    const char* name;       // in reports, texts and control commands: "delay"
    const char* flag;       // lagwell-cli's flag, without the dashes: "delay"
    const char* valueName;  // the flag's value in the help: "MS"
    const char* key;        // the settings key of the way out: "DelayMS"
    int low;
    int high;
    // The least value that is on, where `low` (0) means off and the values
    // between are no setting (a rate of 1..7 kbit/s); else low.
    int leastOn;
    // Stored at every save, as the first release did; the others only when
    // they are not at their default (and removed when they are set back).
    bool alwaysStored;
    const char* unit;  // for the usage error: "a whole number of milliseconds"
    const char* help;  // the help's text after the flag, its lines ending in "\n"
    // The decimals the value is given with: the member holds the value times
    // 10^decimals (a share of 1.5 % is 1500), and every text of it has up to
    // this many decimals.
    int decimals = 0;
};

inline constexpr std::array<ImpairmentRow, 11> kImpairmentRows{{
    {&LinkValues::delayMs, "delay", "delay", "MS", "DelayMS", 0, 1000, 0, true, "a whole number of milliseconds",
     "delay in milliseconds, 0..1000\n"},
    {&LinkValues::drop, "drop", "drop", "N", "Drop1000", 0, 1000, 0, true, "a whole number of datagrams per 1000",
     "datagrams dropped per 1000, 0..1000\n"},
    {&LinkValues::jitterMs, "jitter", "jitter", "MS", "JitterMS", 0, 1000, 0, false, "a whole number of milliseconds",
     "each datagram held up to MS more, 0..1000 (default\n"
     "0); none overtakes the one ahead of it\n"},
    {&LinkValues::seed, "seed", "seed", "N", "Seed", 0, 2147483647, 0, false, "a whole number",
     "the jitter's seed, 0..2147483647 (default 1): the\n"
     "same seed and traffic give the same holds; a change\n"
     "restarts the draws from the new seed at once\n"},
    {&LinkValues::rateKbit, "rate", "rate", "KBIT", "RateKbit", 0, 10000000, 8, false, "0 or a whole number of kbit/s",
     "a bottleneck each way, kbit/s of UDP payload: 0\n"
     "(none, the default) or 8..10000000\n"},
    {&LinkValues::queueMs, "queue", "queue", "MS", "QueueMS", 1, 10000, 1, false, "a whole number of milliseconds",
     "the bottleneck's queue, 1..10000 ms (default 100):\n"
     "a datagram that would wait longer is dropped\n"},
    {&LinkValues::lossPct, "loss", "loss", "PCT", "LossPct", 0, 100000, 0, false,
     "a percentage with up to three decimals",
     "each datagram lost on its own draw, 0..100 %\n"
     "(default 0); not with --loss-gemodel\n",
     3},
    {&LinkValues::reorderPct, "reorder", "reorder", "PCT", "ReorderPct", 0, 100000, 0, false,
     "a percentage with up to three decimals",
     "datagrams that leave --reorder-ms sooner than due\n"
     "and may overtake, 0..100 % (default 0)\n",
     3},
    {&LinkValues::reorderMs, "reorder-ms", "reorder-ms", "MS", "ReorderMS", 0, 1000, 0, false,
     "a whole number of milliseconds",
     "how much sooner a reordered datagram leaves,\n"
     "0..1000 ms (default 0: the whole delay)\n"},
    {&LinkValues::duplicatePct, "duplicate", "duplicate", "PCT", "DuplicatePct", 0, 100000, 0, false,
     "a percentage with up to three decimals",
     "datagrams sent twice, the copy right after,\n"
     "0..100 % (default 0)\n",
     3},
    {&LinkValues::corruptPct, "corrupt", "corrupt", "PCT", "CorruptPct", 0, 100000, 0, false,
     "a percentage with up to three decimals",
     "datagrams with one bit flipped at a drawn place,\n"
     "never in an SRT header, 0..100 % (default 0)\n",
     3},
}};

// The settings keys of the way back (remote to client) end in this; they are
// stored only when the way back differs from the way out ("DelayMSBack").
inline constexpr const char* kBackKeySuffix = "Back";

// The row of a knob's member.
constexpr const ImpairmentRow& RowOf(int LinkValues::*field) {
    for (const ImpairmentRow& row : kImpairmentRows) {
        if (row.field == field) return row;
    }
    return kImpairmentRows[0];  // every member has its row; never reached
}

// The index of the row in kImpairmentRows.
constexpr std::size_t IndexOf(const ImpairmentRow& row) {
    return static_cast<std::size_t>(&row - kImpairmentRows.data());
}

// The row's default: the member's value in default LinkValues.
int DefaultOf(const ImpairmentRow& row);

// Whether value is one the row takes: low..high, and not between low and
// leastOn.
bool InRange(const ImpairmentRow& row, long long value);

// The row's value written in text: digits, with the row's decimals as
// needed ("1.5", "2", "0.125").
std::string RowValueText(const ImpairmentRow& row, int value);
// The row's value read from text as RowValueText writes it (a point and up
// to the row's decimals allowed), within the row's range; none otherwise.
std::optional<int> ParseRowValue(const ImpairmentRow& row, std::string_view text);
// The row's range as the errors tell it: "0..100", "8..10000000".
std::string RowRangeText(const ImpairmentRow& row);

// Each value of both directions held to its row's limits (a value between
// off and the least that is on becomes the least that is on): the one place
// where they are limited.
Impairments Limited(Impairments impairments);

// What the report's drop figure shows: the chosen slots' count when slots
// are chosen, else the drop count.
int DropsPerCycle(const LinkValues& values);

// True when the link's shape differs from a plain delay: jitter, a
// bottleneck, or a queue other than the default.
bool Shaped(const LinkValues& values);

// True when a stage of loss, reordering, duplication or corruption is set,
// or an outage was commanded.
bool Disturbed(const LinkValues& values);

}  // namespace lagwell
