// A schedule read from a file (lagwell-cli --schedule FILE), checked whole
// before the run begins. The read is bounded: at most
// Schedule::kLongestText bytes and one more are read, whatever the file is
// (a device without end, a 10 MB log), so a file too long is refused
// without being read to its end.
#pragma once

#include <string>

#include "run/schedule.h"

namespace lagwell {

enum class ScheduleRead {
    kRead,          // schedule holds the file's steps
    kNotASchedule,  // the file was read, and a line of it (or its length) is wrong
    kCannotRead,    // the file cannot be opened or read: missing, a folder, no permission
};

// path is the file name as given (any bytes). error, when the result is not
// kRead, is one line: the line's fault ("line 3: unknown command ...", or
// "longer than 1048576 bytes"), or the reason the read failed ("No such
// file or directory"). The file is read before the run, from the calling
// thread, and may wait as a read of it does (a FIFO waits for its writer).
ScheduleRead ReadScheduleFile(const std::string& path, Schedule& schedule, std::string& error);

}  // namespace lagwell
