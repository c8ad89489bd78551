#include "run/schedule.h"

#include <cstdio>

namespace lagwell {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// More whole seconds than a year has, and still far inside 64 bits.
constexpr std::size_t kMostWholeDigits = 9;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// "12.5" as 12500: digits, then a fraction of any number of digits,
// rounded to the millisecond; std::nullopt for anything else.
std::optional<std::int64_t> Milliseconds(std::string_view text) {
    const std::size_t dot = text.find('.');
    const std::string_view whole = text.substr(0, dot);
    const std::string_view fraction = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    // The digit limit comes before the arithmetic, so nine digits times 1000 stay near 10^12 and
    // cannot overflow. ".5" and "12." are refused: a dot needs digits on both sides.
    if (whole.empty() || whole.size() > kMostWholeDigits || (dot != std::string_view::npos && fraction.empty())) {
        return std::nullopt;
    }
    std::int64_t ms = 0;
    for (const char c : whole) {
        if (!IsDigit(c)) return std::nullopt;
        ms = ms * 10 + (c - '0');
    }
    ms *= 1000;
    std::int64_t scale = 100;
    for (std::size_t i = 0; i < fraction.size(); ++i) {
        const char c = fraction[i];
        if (!IsDigit(c)) return std::nullopt;
        if (i < 3) ms += (c - '0') * scale;
        // The fourth digit alone decides the rounding, and the carry may run through: "1.9996"
        // gives 1999, then 2000. Later digits are only checked to be digits.
        if (i == 3 && c >= '5') ++ms;
        scale /= 10;
    }
    return ms;
}

// 12500 as "12.5 s".
std::string SecondsText(std::int64_t ms) {
    char text[32];
    std::snprintf(text, sizeof(text), "%lld.%03lld", static_cast<long long>(ms / 1000),
                  static_cast<long long>(ms % 1000));
    std::string seconds = text;
    while (seconds.back() == '0') seconds.pop_back();
    // The dot stops the loop above, so 10000 goes from "10.000" to "10." and then "10", never "1".
    if (seconds.back() == '.') seconds.pop_back();
    return seconds + " s";
}

// One line's step, or the reason it is none ("" and no step for a line
// without one). previousMs is the time of the step before, -1 for none.
std::string ReadStep(std::string_view line, std::int64_t previousMs, std::size_t previousLine,
                     std::optional<ScheduleStep>& step) {
    const std::string_view part = CommandOfLine(line);
    if (part.empty()) return {};
    const std::size_t space = part.find_first_of(" \t");
    const std::string_view time = part.substr(0, space);
    const std::optional<std::int64_t> ms = Milliseconds(time);
    if (!ms) return QuotedInError(time) + " is no time: seconds since the capture, like 2.5";
    if (*ms > Schedule::kLatestMs) return SecondsText(*ms) + " is later than a year";
    // Equal times pass, and a previousMs of -1 lets a first step at 0 through.
    if (*ms < previousMs) {
        return SecondsText(*ms) + " is before " + SecondsText(previousMs) + ", the time of line " +
               std::to_string(previousLine);
    }
    // Must come before the substr below, which throws when given npos.
    if (space == std::string_view::npos) return "no command after the time";
    std::string error;
    std::optional<Command> command = Command::Parse(part.substr(space), error);
    if (!command) return error;
    step = ScheduleStep{*ms, std::move(*command)};
    return {};
}

}  // namespace

std::optional<Schedule> Schedule::Parse(std::string_view text, std::string& error) {
    if (text.size() > kLongestText) {
        error = "longer than " + std::to_string(kLongestText) + " bytes";
        return std::nullopt;
    }
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) text.remove_prefix(kByteOrderMark.size());
    Schedule schedule;
    std::size_t number = 0;
    std::size_t previousLine = 0;
    while (!text.empty()) {
        ++number;
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        // A last line without a newline needs its own case: npos + 1 wraps to 0, which would
        // remove nothing and loop forever.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        std::string why;
        if (line.size() > kLongestCommandLine) {
            why = "longer than " + std::to_string(kLongestCommandLine) + " bytes";
        } else {
            const std::int64_t previousMs = schedule.m_steps.empty() ? -1 : schedule.m_steps.back().atMs;
            std::optional<ScheduleStep> step;
            why = ReadStep(line, previousMs, previousLine, step);
            if (step) {
                schedule.m_steps.push_back(std::move(*step));
                // number counts blank and comment lines too, so the line named in an error is the
                // one in the text.
                previousLine = number;
            }
        }
        if (!why.empty()) {
            error = "line " + std::to_string(number) + ": " + why;
            return std::nullopt;
        }
    }
    return schedule;
}

std::vector<Command> Schedule::TakeDue(std::int64_t msSinceCapture) {
    std::vector<Command> due;
    if (msSinceCapture < 0) return due;
    while (m_next < m_steps.size() && m_steps[m_next].atMs <= msSinceCapture && due.size() < kMostStepsAtOnce) {
        due.push_back(m_steps[m_next++].command);
    }
    return due;
}

std::vector<Command> Schedule::TakeAtCapture() {
    std::vector<Command> due;
    while (m_next < m_steps.size() && m_steps[m_next].atMs == 0) due.push_back(m_steps[m_next++].command);
    return due;
}

std::int64_t Schedule::MsToNext(std::int64_t msSinceCapture) const {
    if (m_next == m_steps.size() || msSinceCapture < 0) return -1;
    return m_steps[m_next].atMs > msSinceCapture ? m_steps[m_next].atMs - msSinceCapture : 0;
}

}  // namespace lagwell
