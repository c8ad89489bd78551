// The control input on real descriptors (a pipe, a socket, a file): the
// lines it gives, the one fault of a line too long, its end, reads that
// never wait, and the given descriptor's flags left as they were.
#include "cli/control_input.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace lagwell {

namespace {

// Each line as its text, each fault as "fault: " and its text.
std::vector<std::string> Shown(const std::vector<ControlInput::Line>& lines) {
    std::vector<std::string> shown;
    for (const ControlInput::Line& line : lines)
        shown.push_back(line.fault.empty() ? line.text : "fault: " + line.fault);
    return shown;
}

void WriteAll(int fd, const std::string& text) {
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

bool NonBlocking(int fd) { return (::fcntl(fd, F_GETFL) & O_NONBLOCK) != 0; }

TEST(ControlInput, PipeLinesComeAsTheyEndWithoutWaiting) {
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    {
        ControlInput input(ends[0]);
        ASSERT_GE(input.Fd(), 0);
        EXPECT_TRUE(input.Read().empty()) << "nothing to read";

        WriteAll(ends[1], "delay 5\ndrop");
        EXPECT_EQ(Shown(input.Read()), std::vector<std::string>{"delay 5"});
        WriteAll(ends[1], " 20\r\n\n");
        EXPECT_EQ(Shown(input.Read()), (std::vector<std::string>{"drop 20\r", ""}));

        // A line too long is one fault, however many reads it spans, and
        // the line after it is whole.
        for (int i = 0; i < 3; ++i) {
            WriteAll(ends[1], std::string(30000, 'x'));
            EXPECT_TRUE(input.Read().empty());
        }
        WriteAll(ends[1], "\nreset\n" + std::string(4096, 'y') + "\n");
        EXPECT_EQ(Shown(input.Read()),
                  (std::vector<std::string>{"fault: a line longer than 4096 bytes", "reset", std::string(4096, 'y')}));

        // The end: a last line without its end counts, then nothing more.
        WriteAll(ends[1], "stop");
        ::close(ends[1]);
        std::vector<std::string> last = Shown(input.Read());
        if (last.empty()) last = Shown(input.Read());
        EXPECT_EQ(last, std::vector<std::string>{"stop"});
        EXPECT_EQ(input.Fd(), -1);
        EXPECT_TRUE(input.Read().empty());
        EXPECT_FALSE(NonBlocking(ends[0])) << "the given description was changed";
    }
    ::close(ends[0]);
}

// A socket has no description of its own to be had: the given one is made
// non-blocking while it is read, and set back after.
TEST(ControlInput, ASocketIsSetBackAsItWas) {
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    {
        ControlInput input(ends[0]);
        EXPECT_TRUE(input.Read().empty()) << "nothing to read";
        WriteAll(ends[1], "reset\nstop\n");
        EXPECT_EQ(Shown(input.Read()), (std::vector<std::string>{"reset", "stop"}));
    }
    EXPECT_FALSE(NonBlocking(ends[0]));
    ::close(ends[0]);
    ::close(ends[1]);
}

// Input that is only junk is read no more, with one line: bytes without a
// command (a device without end, read a bounded piece at a time), or lines
// in a row that were no command; a command starts the count afresh.
TEST(ControlInput, JunkIsReadNoMore) {
    const int zero = ::open("/dev/zero", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(zero, 0);
    {
        ControlInput input(zero);
        std::size_t reads = 0;
        std::vector<std::string> shown;
        while (input.Fd() >= 0 && reads < 1000) {
            ++reads;
            for (const std::string& line : Shown(input.Read())) shown.push_back(line);
        }
        EXPECT_EQ(reads, ControlInput::kMostJunkBytes / ControlInput::kReadBytes + 1);
        EXPECT_EQ(shown, std::vector<std::string>{"fault: standard input is no longer read: 1048576 bytes came "
                                                  "without a command"});
    }
    ::close(zero);

    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    {
        ControlInput input(ends[0]);
        std::string text;
        for (int i = 0; i < ControlInput::kMostJunkLines - 1; ++i) text += "junk\n";
        WriteAll(ends[1], text + "# a comment\ndrop 5\n" + text + "\n" + text);
        std::vector<std::string> ending;
        int heard = 0;
        for (const ControlInput::Line& line : input.Read()) {
            ++heard;
            using Verdict = ControlInput::Verdict;
            const Verdict verdict = line.text == "drop 5"                      ? Verdict::kCommand
                                    : line.text.empty() || line.text[0] == '#' ? Verdict::kNothing
                                                                               : Verdict::kNoCommand;
            const std::string told = input.Heard(verdict);
            if (!told.empty()) {
                ending.push_back(told);
                break;
            }
        }
        // The comment and the command, then a row of junk that a blank line
        // does not break, ended by its 100th line.
        EXPECT_EQ(heard, (ControlInput::kMostJunkLines - 1) + 2 + (ControlInput::kMostJunkLines - 1) + 1 + 1);
        EXPECT_EQ(ending, std::vector<std::string>{"standard input is no longer read: 100 lines in a row were no "
                                                   "command"});
        EXPECT_EQ(input.Fd(), -1);
        EXPECT_TRUE(input.Read().empty());
    }
    ::close(ends[0]);
    ::close(ends[1]);
}

TEST(ControlInput, AFileIsReadToItsEnd) {
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    const std::string text("delay 1\n\0\xff junk\n", 16);
    WriteAll(::fileno(file), text);
    ASSERT_EQ(::lseek(::fileno(file), 0, SEEK_SET), 0);
    ControlInput input(::fileno(file));
    EXPECT_EQ(Shown(input.Read()), (std::vector<std::string>{"delay 1", std::string("\0\xff junk", 7)}));
    EXPECT_TRUE(input.Read().empty());
    EXPECT_EQ(input.Fd(), -1);
    std::fclose(file);
}

}  // namespace

}  // namespace lagwell
