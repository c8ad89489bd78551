/*
 * Reads command lines from a descriptor, at most one piece per call, and stops for good at the end
 * of input, on a read error or after too much input without a command. Read returns the lines that
 * are complete, and Heard takes the verdict on a line; the two share the junk counts and m_ended.
 */
#include "cli/control_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "run/control_command.h"

namespace lagwell {

ControlInput::ControlInput(int fd) : m_fd(fd) {
    struct stat status {};
    // A regular file keeps the given descriptor: opened anew, it would be read from offset 0
    // instead of from where it stands.
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) return;
    const std::string own = "/proc/self/fd/" + std::to_string(fd);
    // This makes a new open file description, so O_NONBLOCK does not reach other processes sharing
    // the given one. Where it fails, as for a socket, the shared flags are changed below and the
    // destructor puts them back.
    const int reopened = ::open(own.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (reopened >= 0) {
        m_fd = reopened;
        m_own = true;
        return;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0 && (flags & O_NONBLOCK) == 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0) {
        m_restoreFlags = flags;
    }
}

ControlInput::~ControlInput() {
    if (m_own) ::close(m_fd);
    if (m_restoreFlags >= 0) ::fcntl(m_fd, F_SETFL, m_restoreFlags);
}

// A flood of input is taken a piece a turn of the loop, between its other
// work.
std::vector<ControlInput::Line> ControlInput::Read() {
    std::vector<Line> lines;
    if (m_ended) return lines;
    // Checked before the next read, so a command in the last piece can still reset the count
    // through Heard.
    if (m_junkBytes >= kMostJunkBytes) {
        lines.push_back(
            {{}, "standard input is no longer read: " + std::to_string(m_junkBytes) + " bytes came without a command"});
        m_ended = true;
        return lines;
    }
    std::string buffer(kReadBytes, '\0');
    ssize_t got;
    do {
        got = ::read(m_fd, buffer.data(), buffer.size());
    } while (got < 0 && errno == EINTR);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return lines;
    if (got < 0) {
        lines.push_back({{}, std::string("can't read standard input: ") + std::strerror(errno)});
        m_ended = true;
        return lines;
    }
    if (got == 0) {
        // A last line without a newline still counts. m_tooLong is tested too, because an overlong
        // line leaves m_line empty.
        if (!m_line.empty() || m_tooLong) EndLine(lines);
        m_ended = true;
        return lines;
    }
    m_junkBytes += static_cast<std::size_t>(got);
    Take(buffer.data(), static_cast<std::size_t>(got), lines);
    return lines;
}

std::string ControlInput::Heard(Verdict verdict) {
    if (m_ended) return {};
    if (verdict == Verdict::kCommand) {
        m_junkBytes = 0;
        m_junkLines = 0;
    }
    // Verdicts other than these two neither count nor reset.
    if (verdict != Verdict::kNoCommand || ++m_junkLines < kMostJunkLines) return {};
    m_ended = true;
    return "standard input is no longer read: " + std::to_string(kMostJunkLines) + " lines in a row were no command";
}

void ControlInput::Take(const char* bytes, std::size_t count, std::vector<Line>& lines) {
    std::string_view chunk(bytes, count);
    while (!chunk.empty()) {
        const std::size_t newline = chunk.find('\n');
        const std::string_view piece = chunk.substr(0, newline);
        if (!m_tooLong) {
            // Tested before appending, so m_line never outgrows the limit; a line of exactly that
            // length passes.
            if (m_line.size() + piece.size() > kLongestCommandLine) {
                m_tooLong = true;
                m_line.clear();
            } else {
                m_line.append(piece);
            }
        }
        // The piece waits in m_line: "ab" now and "c\n" in the next read give "abc".
        if (newline == std::string_view::npos) return;
        EndLine(lines);
        chunk.remove_prefix(newline + 1);
    }
}

void ControlInput::EndLine(std::vector<Line>& lines) {
    if (m_tooLong) {
        lines.push_back({{}, "a line longer than " + std::to_string(kLongestCommandLine) + " bytes"});
    } else {
        lines.push_back({std::move(m_line), {}});
    }
    m_line.clear();
    m_tooLong = false;
}

}  // namespace lagwell
