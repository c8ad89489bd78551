// The file a packet capture is written to, and its rules: it is created as
// any new file (0666 less the umask), in a temporary file beside the name
// that replaces the name whole only at START (sys/file_replacement.h, the
// rules --plot's picture follows), so a START that fails leaves the old
// file as it was, and a symbolic link is itself replaced, never what it
// points to. Unlike the picture, a capture never goes through a FIFO or a
// device: a name that is, or links to, something other than a regular file
// (a folder, a FIFO, a device, a socket), and every name in /dev and /proc,
// is refused before START, as is a name whose folder cannot take a new file.
//
// Threads. Create and Replace are for the control thread before the writer
// thread starts, Write for one thread at a time (the control thread for the
// file's first blocks, then the writer thread), Close for the control
// thread once the writer thread was joined: thread start and join order
// them.
#pragma once

#include <string>
#include <string_view>

#include "sys/system.h"

namespace lagwell {

class CaptureFile {
public:
    // system must outlive the file; writes go through it.
    explicit CaptureFile(System& system) : m_system(system) {}
    // Closes, as Close does.
    ~CaptureFile();
    CaptureFile(const CaptureFile&) = delete;
    CaptureFile& operator=(const CaptureFile&) = delete;

    // Checks path and creates the temporary file beside it. False with why
    // ("Is a directory", "Not a regular file", or the system's text of why
    // no file could be made there). Only when no file is open.
    bool Create(const std::string& path, std::string& why);
    // Appends data; false with why (the system's text: a full disk).
    bool Write(std::string_view data, std::string& why);
    // Renames the temporary file over the name; it stays open for writing.
    // False with why, the temporary file then still there until Close.
    bool Replace(std::string& why);
    // Closes the file, and removes the temporary file if it never replaced
    // the name. False with why when the close failed (a file system may tell
    // of a failed write only there). Nothing to do when none is open.
    bool Close(std::string& why);

    bool IsOpen() const { return m_fd >= 0; }

private:
    System& m_system;
    int m_fd = -1;
    std::string m_path;
    std::string m_temporary;  // empty once it replaced m_path
};

}  // namespace lagwell
