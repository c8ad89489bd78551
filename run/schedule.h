// A schedule: control commands (run/control_command.h) at set times after
// the client's capture, from a text such as
//   # loss steps up after ten seconds
//   0     delay 50
//   10    drop 20     # a comment after a step
//   20.5  drop 50
// One step a line: the seconds since the capture (digits, a fraction
// allowed, at most a year), spaces or tabs, then the command. Times never
// go back; steps at the same time run in the order written. Blank lines,
// comments ("#" to the end of the line), a "\r" before a line's end and a
// UTF-8 byte-order mark at the start are skipped. Times are held to the
// millisecond.
//
// The whole text is checked at once, before anything runs: the first fault
// is told with its line's number. A plain value, played by one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "run/control_command.h"

namespace lagwell {

struct ScheduleStep {
    std::int64_t atMs = 0;  // since the capture
    Command command;
};

class Schedule {
public:
    // The longest text a schedule comes in: far beyond any hand-written
    // one, and a bound on what is read and held.
    static constexpr std::size_t kLongestText = 1024 * 1024;
    // The longest time: a year, as --duration.
    static constexpr std::int64_t kLatestMs = 365LL * 24 * 3600 * 1000;

    // The steps text holds, or std::nullopt with error set to one line such
    // as "line 3: 2 s is before 5 s, the time of line 2". A line longer
    // than kLongestCommandLine or a text longer than kLongestText is
    // refused as a whole.
    static std::optional<Schedule> Parse(std::string_view text, std::string& error);

    const std::vector<ScheduleStep>& Steps() const { return m_steps; }

    // The most steps TakeDue gives at once: many steps due at one time
    // (100,000 at 1 s) are applied in batches, between which the run's
    // reports go on.
    static constexpr std::size_t kMostStepsAtOnce = 1000;

    // The steps due at msSinceCapture that were not taken yet, in order, at
    // most kMostStepsAtOnce of them: those left are due still (MsToNext is
    // 0). Each step is taken once. None before the capture (a negative
    // msSinceCapture, as Run::MsSinceCapture gives it then).
    std::vector<Command> TakeDue(std::int64_t msSinceCapture);
    // The client's first datagram has come, before the run captures it:
    // every step at 0 s, whatever their number, so that they are in force
    // for that datagram already (no report is due before the capture).
    std::vector<Command> TakeAtCapture();
    // Milliseconds from msSinceCapture to the next step not taken (0: due
    // now); -1 when none is left, and before the capture.
    std::int64_t MsToNext(std::int64_t msSinceCapture) const;

private:
    std::vector<ScheduleStep> m_steps;
    std::size_t m_next = 0;  // the first step not taken
};

}  // namespace lagwell
