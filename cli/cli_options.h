// What lagwell-cli was asked to do, and the checks its values must pass
// before any socket is opened.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "pcap/packet_capture.h"
#include "relay/impairments.h"
#include "relay/text_rows.h"
#include "relay/whole_number.h"

namespace lagwell {

struct AddressPort {
    std::string address;  // dotted IPv4
    int port = 0;         // 0..65535
};

// A knob's value given on the command line, for each direction ("80/20"),
// or one for both ("50").
struct GivenValue {
    int l2r = 0;
    int r2l = 0;

    GivenValue() = default;
    GivenValue(int both) : l2r(both), r2l(both) {}  // NOLINT: one value is both directions
    GivenValue(int out, int back) : l2r(out), r2l(back) {}
    int Of(Direction direction) const { return direction == Direction::kL2r ? l2r : r2l; }
    bool operator==(const GivenValue&) const = default;
};

// --drop-slots of each direction: none is the drop count's bursts
// ("0-9/none").
struct GivenSlots {
    std::optional<DropSlots> l2r;
    std::optional<DropSlots> r2l;

    const std::optional<DropSlots>& Of(Direction direction) const { return direction == Direction::kL2r ? l2r : r2l; }
};

struct CliOptions;
// The section's impairments with those given in their place, each direction
// on its own. Slots given replace a stored drop count, and a drop count
// given replaces stored slots.
Impairments GivenOver(const CliOptions& options, Impairments stored);

// --capture-limit's largest value: a terabyte.
inline constexpr int kMaxCaptureLimitMb = 1000000;

struct CliOptions {
    std::string section;  // empty: "#1"; UTF-8, as the settings store holds text
    std::optional<AddressPort> local;
    std::optional<AddressPort> remote;
    // The impairments given, each in place of the section's: by the index of
    // its row in kImpairmentRows, within the row's range.
    std::array<std::optional<GivenValue>, kImpairmentRows.size()> impairments;
    std::optional<GivenSlots> dropSlots;  // --drop-slots; never with --drop
    // The text rows' values given (kTextRows, by index), the canonical text
    // of each direction; --loss-gemodel never with --loss.
    std::array<std::optional<std::array<std::string, 2>>, kTextRows.size()> texts;
    std::optional<double> durationSeconds;  // > 0
    std::optional<int> poolPackets;         // Relay::kMinPoolPackets..kMaxPoolPackets
    bool json = false;
    bool srt = false;  // the SRT view's lines after each text report
    // --until-shutdown: an SRT shutdown from either peer ends the run as
    // STOP does, once the datagrams held are delivered.
    bool untilShutdown = false;
    bool save = false;
    bool control = false;      // --control: commands on standard input while the relay runs
    std::string schedulePath;  // --schedule: the file of timed commands, argv's bytes; empty: none
    // --capture: the pcapng file, argv's bytes; empty: none. Its limit in
    // megabytes (1..kMaxCaptureLimitMb) and the payload bytes kept of each
    // datagram (0..kMaxUdpPayload: "all" is the most).
    std::string capturePath;
    std::uint64_t captureLimitMb = CaptureOptions::kDefaultLimitMb;
    std::size_t captureSnapLength = CaptureOptions::kDefaultSnapLength;

    // The value given for one impairment.
    std::optional<GivenValue>& Given(int LinkValues::*field) { return impairments[IndexOf(RowOf(field))]; }
    const std::optional<GivenValue>& Given(int LinkValues::*field) const { return impairments[IndexOf(RowOf(field))]; }
};

// kList: the saved sections (--list, with --json or not); kPlot: a run's
// picture (--plot RUN.jsonl OUT.svg).
enum class CliAction { kRun, kHelp, kVersion, kList, kPlot, kUsageError };

struct CommandLine {
    CliAction action = CliAction::kRun;
    CliOptions options;       // kRun; for kList only json
    std::string plotRun;      // kPlot: the --json reports to read ("-": standard input), argv's bytes
    std::string plotPicture;  // kPlot: the SVG file to write ("-": standard output), argv's bytes
    std::string error;        // kUsageError only: what was wrong, one line
};

// The whole command line as argv's bytes, the program's name first. File
// names come back as the very bytes given, whether they are UTF-8 or not.
// The first fault found is the one told; help and version win over the
// checks of the values.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// "a.b.c.d:port" with four decimal parts of 0..255 and a port of 0..65535.
std::optional<AddressPort> ParseAddressPort(const std::string& text);
// A positive number of seconds, fractions allowed, at most a year.
std::optional<double> ParseDuration(const std::string& text);

}  // namespace lagwell
