// A schedule read from a file (lagwell-cli --schedule FILE, the window's
// "Run schedule..."), checked whole before the run begins. Only a regular
// file is read: it is opened without waiting, and a FIFO, a device or a
// socket, which could wait for a writer or never end, is refused before a
// byte of it is read. The read is bounded: at most Schedule::kLongestText
// bytes and one more, so a file too long (a 10 MB log) is refused without
// being read to its end.
#pragma once

#include <string>

#include "run/schedule.h"
#include "sys/system.h"

namespace lagwell {

enum class ScheduleRead {
    kRead,          // schedule holds the file's steps
    kNotASchedule,  // the file was read, and a line of it (or its length) is wrong
    kCannotRead,    // the file cannot be opened or read: missing, a folder, a FIFO, no permission
};

// path is the file name as given (any bytes). error, when the result is not
// kRead, is one line: the line's fault ("line 3: unknown command ...", or
// "longer than 1048576 bytes"), or the reason the read failed ("No such
// file or directory", "a FIFO, not a regular file"). Never waits: the file
// is read before the run, on the calling thread, through the system seam.
ScheduleRead ReadScheduleFile(System& system, const std::string& path, Schedule& schedule, std::string& error);

}  // namespace lagwell
