// lagwell-cli --control: the lines of standard input, read without ever
// waiting, so that the run's loop can poll them beside its sockets and go
// on whatever the input does (nothing, a flood, binary junk, a line without
// end).
//
// Its reads never wait. A regular file is read as it is given, as a read of
// it never waits. Anything else (a pipe, a FIFO, a terminal) is read
// through a description of its own, opened through /proc/self/fd and made
// non-blocking there: the flag of the description it was given is shared
// with whoever else holds it (the shell's terminal) and stays as it is.
// When no description of its own can be had (a socket), the given one is
// made non-blocking and set back when the input is closed.
//
// A line is at most kLongestCommandLine bytes (run/control_command.h); a
// longer one is a fault, and the rest of it up to its end is skipped.
//
// Each read takes at most kReadBytes. Input that is only junk is read no
// more, as at its end, with one line that tells it: kMostJunkBytes bytes
// without a command (a device without end, such as /dev/zero, a stream of
// binary or of blank lines), or kMostJunkLines lines in a row that were no
// command (each of which is answered). The caller tells which lines were
// commands (Heard). So a flood of junk takes no more than a few reads.
//
// The loop's thread only.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace lagwell {

class ControlInput {
public:
    // One line of the input, without its end; or, when fault is not empty,
    // what kept a line from being read (too long, a read error), one line.
    struct Line {
        std::string text;
        std::string fault;
    };

    // fd stays the caller's; it must stay open while the input is.
    explicit ControlInput(int fd);
    ~ControlInput();
    ControlInput(const ControlInput&) = delete;
    ControlInput& operator=(const ControlInput&) = delete;

    // The descriptor to poll for POLLIN; -1 once the input has ended (its
    // end, or a read error), after which it is never read again.
    int Fd() const { return m_ended ? -1 : m_fd; }

    static constexpr std::size_t kReadBytes = 64 * 1024;
    static constexpr std::size_t kMostJunkBytes = 1024 * 1024;
    static constexpr int kMostJunkLines = 100;

    // One read of what the input holds now, as the lines it ends. At the
    // end of the input, a last line without its end is a line too. Never
    // waits; nothing when there is nothing to read. Once kMostJunkBytes
    // came without a command, the input ends with a fault line instead.
    std::vector<Line> Read();

    // The caller's verdict on each line Read gave, in order: a command, a
    // line without one (blank, a comment), or a line that is no command (a
    // fault, an unknown command, a bad value). The line that ends junk input
    // (kMostJunkLines lines in a row that were no command), once; empty while
    // the input is read on. The lines after it are not to be heeded.
    enum class Verdict { kCommand, kNothing, kNoCommand };
    std::string Heard(Verdict verdict);

private:
    void Take(const char* bytes, std::size_t count, std::vector<Line>& lines);
    void EndLine(std::vector<Line>& lines);

    int m_fd = -1;
    bool m_own = false;       // m_fd is a description of our own, closed here
    int m_restoreFlags = -1;  // the given descriptor's flags to set back; -1: untouched
    bool m_ended = false;
    std::string m_line;      // the line read so far
    bool m_tooLong = false;  // ... is too long: skipped to its end
    // Since the last command: the bytes read, and the lines in a row that
    // were no command.
    std::size_t m_junkBytes = 0;
    int m_junkLines = 0;
};

}  // namespace lagwell
