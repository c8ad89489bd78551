// What lagwell-cli was asked to do, and the checks its values must pass
// before any socket is opened.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <string_view>

struct AddressPort {
    std::string address;  // dotted IPv4
    int port = 0;         // 0..65535
};

struct CliOptions {
    std::string section;  // empty: "#1"
    std::optional<AddressPort> local;
    std::optional<AddressPort> remote;
    std::optional<int> delayMS;             // 0..1000
    std::optional<int> drop1000;            // 0..1000
    std::optional<double> durationSeconds;  // > 0
    std::optional<int> poolPackets;         // Relay::kMinPoolPackets..kMaxPoolPackets
    bool json = false;
    bool save = false;
};

// kList: the saved sections (--list, with --json or not); kPlot: a run's
// picture (--plot RUN.jsonl OUT.svg).
enum class CliAction { kRun, kHelp, kVersion, kList, kPlot, kUsageError };

struct CommandLine {
    CliAction action = CliAction::kRun;
    CliOptions options;       // kRun; for kList only json
    std::string plotRun;      // kPlot: the --json reports to read ("-": standard input)
    std::string plotPicture;  // kPlot: the SVG file to write ("-": standard output)
    std::string error;        // kUsageError only: what was wrong, one line
};

// An argument's bytes (or a value taken from one and kept as UTF-8) as
// text, every character kept: a leading byte-order mark too, which
// QString::fromLocal8Bit and fromStdString drop, so that "\uFEFFlab" and
// "lab" stay two sections. Bytes that are no UTF-8 read as U+FFFD.
namespace lagwell {
QString ArgumentText(std::string_view bytes);
}  // namespace lagwell

// The whole command line, the program's name first. The first fault found
// is the one told; help and version win over the checks of the values.
CommandLine ParseCommandLine(const QStringList& arguments);

// "a.b.c.d:port" with four decimal parts of 0..255 and a port of 0..65535.
std::optional<AddressPort> ParseAddressPort(const std::string& text);
// A decimal integer from low to high, nothing else.
std::optional<int> ParseBoundedInt(const std::string& text, int low, int high);
// A positive number of seconds, fractions allowed, at most a year.
std::optional<double> ParseDuration(const std::string& text);
