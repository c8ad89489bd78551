#include "run/schedule_file.h"

#include <cerrno>
#include <cstring>

namespace lagwell {

namespace {

// Why a file that is open is no file to read a schedule from; empty for a
// regular file.
std::string NotARegularFile(System::FileKind kind) {
    switch (kind) {
        case System::FileKind::kRegular:
            return {};
        case System::FileKind::kFolder:
            return std::strerror(EISDIR);
        case System::FileKind::kFifo:
            return "a FIFO, not a regular file";
        case System::FileKind::kDevice:
            return "a device, not a regular file";
        case System::FileKind::kSocket:
            return "a socket, not a regular file";
        case System::FileKind::kOther:
            break;
    }
    return "not a regular file";
}

// The file's text, at most Schedule::kLongestText bytes and one more, or
// the reason it could not be read.
bool ReadText(System& system, int fd, std::string& text, std::string& error) {
    System::FileKind kind = System::FileKind::kOther;
    if (system.FileKindOf(fd, kind) != 0) {
        error = std::strerror(errno);
        return false;
    }
    error = NotARegularFile(kind);
    if (!error.empty()) return false;
    // One byte past the longest text tells a text too long.
    text.assign(Schedule::kLongestText + 1, '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        const long n = system.ReadFile(fd, text.data() + got, text.size() - got);
        if (n < 0) {
            error = std::strerror(errno);
            return false;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    text.resize(got);
    return true;
}

}  // namespace

ScheduleRead ReadScheduleFile(System& system, const std::string& path, Schedule& schedule, std::string& error) {
    const int fd = system.OpenToRead(path);
    if (fd < 0) {
        error = std::strerror(errno);
        return ScheduleRead::kCannotRead;
    }
    std::string text;
    const bool read = ReadText(system, fd, text, error);
    system.CloseFile(fd);
    if (!read) return ScheduleRead::kCannotRead;
    std::optional<Schedule> parsed = Schedule::Parse(text, error);
    if (!parsed) return ScheduleRead::kNotASchedule;
    schedule = std::move(*parsed);
    return ScheduleRead::kRead;
}

}  // namespace lagwell
