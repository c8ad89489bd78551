// A report as lagwell-cli writes it on standard output: the window's seven
// lines followed by an empty line, or one compact JSON object on a line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "relay/figures.h"
#include "run/control_command.h"
#include "sys/system.h"

namespace lagwell {

// The JSON object, without the line's end. Keys: t (seconds since the
// client was captured), the values in force (drop, delay, jitter, seed,
// rate, queue, drop_slots), fifo {local_to_remote, remote_to_local, free},
// last and total, each {l2r, r2l} of {rd_bytes, wr_bytes, rd_packs,
// wr_packs, queue_drops}, srt (cli/srt_report.h), strangers {l2r, r2l} (the
// datagrams from other senders on each side, never relayed), and changes,
// the commands applied since the previous report, each {t, command}. The
// changes take the room the rest leaves in one whole write
// (System::kMaxWholeWrite, the line's end included), and at least
// kLeastChangesRoom bytes: those that do not fit, and those the run left
// off, are counted in changes_left_off, a key that is there only when some
// were.
inline constexpr std::size_t kLeastChangesRoom = 1024;
std::string ReportJson(const Figures& figures, double secondsSinceCapture, const RunChanges& changes = {});

// Everything one report writes, line ends included. The text has no line
// for the changes: it stays the window's; srtLines adds the SRT view's lines
// (cli/srt_report.h) after it.
std::string ReportOutput(const Figures& figures, double secondsSinceCapture, bool json, const RunChanges& changes = {},
                         bool srtLines = false);

// The reports of a run on their way to a descriptor (standard output) that
// may be a pipe whose reader is slow or gone; never waited for. A report
// reaches the reader whole, however long (a drop_slots list of 1000 slots
// is longer than a pipe takes in one write): what the descriptor takes at
// once goes out, and the rest as room comes (Owed, WriteOn), before
// anything else of this process is written there (System::
// WriteOnWithoutWaiting). A report is dropped, and counted, when none of it
// can go out at once, or when the one before it is still owed: the reader
// does not keep up. Nothing is ever written in part but a report whose rest
// is given up (GiveUp) at the end of the program.
//
// The loop's thread only.
class ReportWriter {
public:
    ReportWriter(System& system, int fd) : m_system(system), m_fd(fd) {}

    // text is one report, its line ends included.
    void Write(std::string text);
    // Part of a report is still to go: the caller watches the descriptor for
    // room (POLLOUT) and then calls WriteOn.
    bool Owed() const { return !m_text.empty(); }
    void WriteOn();
    // Ends the report owed where it stands; the bytes it had left.
    std::size_t GiveUp();

    std::uint64_t Dropped() const { return m_dropped; }

private:
    System& m_system;
    const int m_fd;
    std::string m_text;  // the report owed, or empty
    std::size_t m_written = 0;
    std::uint64_t m_dropped = 0;
};

}  // namespace lagwell
