// Control commands: one change to a run, written as a line of text, the
// same for lagwell-cli's --control and --schedule and for the window. A
// command names an impairment by its row's name (kImpairmentRows: delay,
// drop, jitter, seed, rate, queue, loss, ...; kTextRows: loss-gemodel,
// jitter-dist) and takes the value its flag takes, with the same digits and
// range, for both directions or as two separated by a slash, client to
// remote first ("delay 80/20"), or is one of
//   drop-slots LIST   the chosen slots, as --drop-slots takes them
//   drop-slots none   back to the burst map of the drop count
//                     (per direction too: "drop-slots 0-9/none")
//   outage MS         every datagram dropped for MS from now, 0..600000
//                     ("outage 2000/0": the way out only); 0 ends one
//                     going on. Not stored.
//   reset             the statistics zeroed, as the window's button does
//   stop              the run ended as STOP does
// Words are separated by spaces or tabs. A drop count replaces chosen
// slots, as --drop does; a random loss replaces the bursty model and the
// bursty model the random loss.
//
// Parsing is one pass, and every error text is one short line that quotes
// at most a few bytes of the text, whatever the text holds (binary junk
// included). Plain values: copy them to any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "relay/impairments.h"

namespace lagwell {

// The longest line a command comes in, its end not counted; the control
// input and a schedule refuse longer ones.
inline constexpr std::size_t kLongestCommandLine = 4096;

// The part of a line that holds the command: without a "#" comment, the
// spaces and tabs around, and a "\r" at the end (a line ended by "\r\n").
// Empty for a blank line or a comment alone.
std::string_view CommandOfLine(std::string_view line);

// text as an error quotes it: in double quotes, at most 20 bytes of it
// ("..." after a longer one), every byte that is no printable ASCII shown
// as '?', so that binary junk makes one short line of text.
std::string QuotedInError(std::string_view text);

struct TextRow;

enum class CommandKind {
    kImpairments,  // a change of the impairments in force
    kReset,
    kStop,
};

class Command {
public:
    // The command text names (CommandOfLine of a line), or std::nullopt with
    // error set to one line naming the fault ("delay needs a whole number of
    // milliseconds, 0..1000, not \"5000\""). error is left alone when the
    // text is good.
    static std::optional<Command> Parse(std::string_view text, std::string& error);

    CommandKind Kind() const { return m_kind; }
    // The canonical text, as it is told: "delay 50", "delay 80/20",
    // "drop-slots 0,5-9", "drop-slots none", "reset". Parse gives the same
    // command back from it.
    const std::string& Text() const { return m_text; }
    // The impairments in force with this command's change made; for a
    // reset or a stop, the same.
    Impairments ChangedFrom(Impairments inForce) const;

private:
    CommandKind m_kind = CommandKind::kReset;
    std::string m_text;
    // kImpairments: the number's row, or nullptr for the chosen slots; the
    // value of each direction.
    const ImpairmentRow* m_row = nullptr;
    std::array<int, 2> m_values{};
    std::array<std::optional<DropSlots>, 2> m_slots;  // none: the drop count's bursts
    // Not null: a text row's change instead, with each direction's text.
    const TextRow* m_textRow = nullptr;
    std::array<std::string, 2> m_texts;
    bool m_outage = false;  // an outage of m_values' milliseconds instead
};

// A command as a report lists it: its time since the capture (0 for one
// applied before it) and its text, cut to kLongestReportedCommand bytes.
// Only a long slot list is longer: it is cut after a comma and ends in
// "...", and the report's drop_slots holds every slot.
inline constexpr std::size_t kLongestReportedCommand = 200;
struct AppliedCommand {
    double seconds = 0;
    std::string text;

    bool operator==(const AppliedCommand&) const = default;
};

// The text of command as a report lists it.
std::string ReportedText(const Command& command);

// The commands applied since the previous report, for the next one. A run
// keeps at most kMostKept and counts the rest as left off, so that a flood
// of commands (before the capture, when no report takes them) holds no
// more memory.
struct RunChanges {
    static constexpr std::size_t kMostKept = 100;
    std::vector<AppliedCommand> listed;
    std::uint64_t leftOff = 0;
};

}  // namespace lagwell
