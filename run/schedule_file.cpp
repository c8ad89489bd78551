/*
 * Loads a file into one bounded buffer with raw reads, then leaves the judging of its text to
 * Schedule::Parse; the caller's schedule changes only when both succeed.
 */
#include "run/schedule_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace lagwell {

ScheduleRead ReadScheduleFile(const std::string& path, Schedule& schedule, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return ScheduleRead::kCannotRead;
    }
    // One byte past the longest text tells a text too long.
    std::string text(Schedule::kLongestText + 1, '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Taken before close, which may change errno. A folder opens without error and fails
            // here.
            error = std::strerror(errno);
            ::close(fd);
            return ScheduleRead::kCannotRead;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // Cuts the unused zero bytes, which Parse would otherwise take as text.
    text.resize(got);
    std::optional<Schedule> parsed = Schedule::Parse(text, error);
    if (!parsed) return ScheduleRead::kNotASchedule;
    schedule = std::move(*parsed);
    return ScheduleRead::kRead;
}

}  // namespace lagwell
