// Schedules: the steps a text holds, played at their times, each once; the
// texts and files refused as a whole with the line and the fault named.
#include "run/schedule.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "run/schedule_file.h"

namespace lagwell {

namespace {

// Reduces commands to their canonical texts, so that one comparison covers a whole batch and its
// order.
std::vector<std::string> Texts(const std::vector<Command>& commands) {
    std::vector<std::string> texts;
    for (const Command& command : commands) texts.push_back(command.Text());
    return texts;
}

TEST(Schedule, StepsAreReadWithTheirTimes) {
    // Mixes what an edited file may hold: a byte order mark, both kinds of line end, a blank line,
    // tabs, a comment after a step, and two steps at one time, which keep their order. Times are
    // rounded to the nearest millisecond with halves going up: 10.0004 s becomes 10000 and 10.0005
    // s becomes 10001.
    const std::string text =
        "\xEF\xBB\xBF# loss steps up\r\n"
        "0 delay 50\r\n"
        "\n"
        "  2.5\tdrop 20   # a comment after a step\n"
        "2.5 reset\n"
        "0010.0004 drop-slots 0,5-9\n"
        "10.0005 stop";  // no line end at the end
    std::string error;
    const std::optional<Schedule> schedule = Schedule::Parse(text, error);
    ASSERT_TRUE(schedule.has_value()) << error;
    std::vector<std::pair<std::int64_t, std::string>> steps;
    for (const ScheduleStep& step : schedule->Steps()) steps.emplace_back(step.atMs, step.command.Text());
    EXPECT_EQ(steps,
              (std::vector<std::pair<std::int64_t, std::string>>{
                  {0, "delay 50"}, {2500, "drop 20"}, {2500, "reset"}, {10000, "drop-slots 0,5-9"}, {10001, "stop"}}));
    // A text without any step is a valid schedule, not a fault.
    std::string empty;
    ASSERT_TRUE(Schedule::Parse("# nothing yet\n\n", empty).has_value());
}

TEST(Schedule, EachStepIsTakenOnceWhenItIsDue) {
    std::string error;
    std::optional<Schedule> schedule = Schedule::Parse("0 delay 1\n0.5 delay 2\n0.5 delay 3\n1.2 stop\n", error);
    ASSERT_TRUE(schedule.has_value()) << error;
    // A negative time stands for "not captured yet", so even the step at 0 s is held back.
    EXPECT_EQ(schedule->MsToNext(-1), -1) << "nothing is due before the capture";
    EXPECT_TRUE(schedule->TakeDue(-1).empty());
    EXPECT_EQ(schedule->MsToNext(0), 0);
    EXPECT_EQ(Texts(schedule->TakeDue(0)), std::vector<std::string>{"delay 1"});
    // The next step is due at 500 ms, so 400 ms remain at 100.
    EXPECT_EQ(schedule->MsToNext(100), 400);
    EXPECT_TRUE(schedule->TakeDue(499).empty());
    // Called 200 ms late, it hands over both steps at 500 ms in the order of the text and leaves
    // the one at 1200.
    EXPECT_EQ(Texts(schedule->TakeDue(700)), (std::vector<std::string>{"delay 2", "delay 3"}));
    EXPECT_TRUE(schedule->TakeDue(700).empty()) << "taken twice";
    EXPECT_EQ(schedule->MsToNext(700), 500);
    // The step is 3800 ms late, but the answer stops at 0, since a negative result means that
    // there is nothing to wait for.
    EXPECT_EQ(schedule->MsToNext(5000), 0) << "a step overdue is due now";
    EXPECT_EQ(Texts(schedule->TakeDue(5000)), std::vector<std::string>{"stop"});
    EXPECT_EQ(schedule->MsToNext(5000), -1);

    // Many steps at one time come in batches, in order, the rest due still.
    std::string many;
    // Two full batches and one step over. The remainder by 1000 keeps each delay within its
    // allowed range, while the changing value lets the last batch be recognised.
    for (std::size_t i = 0; i < 2 * Schedule::kMostStepsAtOnce + 1; ++i)
        many += "1 delay " + std::to_string(i % 1000) + "\n";
    schedule = Schedule::Parse(many, error);
    ASSERT_TRUE(schedule.has_value()) << error;
    std::vector<std::size_t> batches;
    std::string last;
    // Ends once MsToNext gives -1, after the last step is taken. It relies on TakeDue returning at
    // least one command whenever MsToNext gives 0, as batch.back() needs one.
    while (schedule->MsToNext(1000) == 0) {
        const std::vector<Command> batch = schedule->TakeDue(1000);
        batches.push_back(batch.size());
        last = batch.back().Text();
    }
    EXPECT_EQ(batches, (std::vector<std::size_t>{Schedule::kMostStepsAtOnce, Schedule::kMostStepsAtOnce, 1}));
    EXPECT_EQ(last, "delay " + std::to_string(2 * Schedule::kMostStepsAtOnce % 1000));
}

// At the capture every step at 0 s is taken at once, however many, and
// none later.
TEST(Schedule, TheCaptureTakesEveryStepAtZero) {
    std::string text;
    // Five more than TakeDue would hand over in one batch, to show that the limit does not apply
    // at the capture.
    for (std::size_t i = 0; i < Schedule::kMostStepsAtOnce + 5; ++i) text += "0 delay 1\n";
    text += "0.001 delay 2\n";
    std::string error;
    std::optional<Schedule> schedule = Schedule::Parse(text, error);
    ASSERT_TRUE(schedule.has_value()) << error;
    EXPECT_EQ(schedule->TakeAtCapture().size(), Schedule::kMostStepsAtOnce + 5);
    EXPECT_TRUE(schedule->TakeAtCapture().empty());
    // The step at 0.001 s was left in place by both calls and is due 1 ms after the capture.
    EXPECT_EQ(schedule->MsToNext(0), 1);
}

TEST(Schedule, ABadLineRefusesTheWholeTextNamingTheLineAndTheFault) {
    const std::string good = "# steps\n0 delay 50\n\n";  // lines 1..3
    // 31536000 s is 365 days, so the row with .001 is a single millisecond too late. The overlong
    // line holds only spaces: its length is checked even though it has no step. In the junk row
    // the literal is split after \x7f, because the E that follows would be read as another hex
    // digit.
    const struct {
        std::string lines;
        std::string error;
    } cases[] = {
        {"5 drop 10\n# the loss goes back\n2 drop 0\n", "line 6: 2 s is before 5 s, the time of line 4"},
        {"1 bogus\n",
         "line 4: unknown command \"bogus\"; the commands are delay, drop, jitter, seed, rate, queue, "
         "loss, reorder, reorder-ms, duplicate, corrupt, loss-gemodel, jitter-dist, drop-slots, outage, reset, stop"},
        {"1 drop 1001\n", "line 4: drop needs a whole number of datagrams per 1000, 0..1000, not \"1001\""},
        {"1 delay\n", "line 4: delay needs a whole number of milliseconds, 0..1000"},
        {"drop 10\n", "line 4: \"drop\" is no time: seconds since the capture, like 2.5"},
        {"-1 drop 10\n", "line 4: \"-1\" is no time: seconds since the capture, like 2.5"},
        {"1e3 drop 10\n", "line 4: \"1e3\" is no time: seconds since the capture, like 2.5"},
        {"5. drop 10\n", "line 4: \"5.\" is no time: seconds since the capture, like 2.5"},
        {"1234567890 drop 10\n", "line 4: \"1234567890\" is no time: seconds since the capture, like 2.5"},
        {"31536000.001 stop\n", "line 4: 31536000.001 s is later than a year"},
        {"7\n", "line 4: no command after the time"},
        {"1 drop 1\n" + std::string(kLongestCommandLine + 1, ' ') + "\n", "line 5: longer than 4096 bytes"},
        // Binary junk: the first line is no step.
        {std::string("\x7f"
                     "ELF\x02\x01\x01\0\0\0\0\0",
                     12) +
             "\n",
         "line 4: \"?ELF????????\" is no time: seconds since "
         "the capture, like 2.5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines.substr(0, 40));
        std::string error;
        EXPECT_FALSE(Schedule::Parse(good + c.lines, error).has_value());
        EXPECT_EQ(error, c.error);
    }
    std::string error;
    // Blank lines alone would be valid, so the size is the only fault, and the message names no
    // line.
    EXPECT_FALSE(Schedule::Parse(std::string(Schedule::kLongestText + 1, '\n'), error).has_value());
    EXPECT_EQ(error, "longer than 1048576 bytes");
}

// Files as --schedule reads them: the faults of their text refuse them
// (lagwell-cli's usage error), those of the read are read errors; neither
// changes the schedule held.
class ScheduleFile : public ::testing::Test {
protected:
    // mkdtemp writes the chosen name over the X's, so folder has to be a writable array. The check
    // is an EXPECT because ASSERT returns from the function, which a constructor does not allow.
    ScheduleFile() {
        char folder[] = "/tmp/lagwell-schedule-XXXXXX";
        EXPECT_NE(::mkdtemp(folder), nullptr);
        m_folder = folder;
    }
    ~ScheduleFile() override { std::filesystem::remove_all(m_folder); }

    // The stream is a temporary that is closed at the end of its statement, so the file is
    // complete before the path is returned.
    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = m_folder + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // Nothing has the FIFO open for writing, so a plain blocking open for reading would wait on
    // it.
    std::string Fifo(const std::string& name) {
        const std::string path = m_folder + "/" + name;
        EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
        return path;
    }

    std::string m_folder;
};

TEST_F(ScheduleFile, FilesAreReadOrRefusedWithTheirFault) {
    std::string tenMegabytes;
    while (tenMegabytes.size() < 10 * 1024 * 1024) tenMegabytes += "1 drop 10\n";
    std::string junk;
    // Holds no line end and stays under the 4096 bytes allowed for a line, so it is refused for
    // its missing time, not for its length.
    for (int i = 0; i < 4000; ++i) junk += static_cast<char>(i % 5 == 0 ? 0 : 128 + i % 128);
    const struct {
        std::string path;
        ScheduleRead read;
        std::string error;
    } cases[] = {
        {Write("good", "0 delay 50\n1 drop 20\n"), ScheduleRead::kRead, ""},
        {m_folder + "/missing", ScheduleRead::kCannotRead, std::strerror(ENOENT)},
        {m_folder, ScheduleRead::kCannotRead, std::strerror(EISDIR)},
        {Write("junk", junk), ScheduleRead::kNotASchedule,
         "line 1: \"????????????????????...\" is no time: seconds since the capture, like 2.5"},
        {Write("big", tenMegabytes), ScheduleRead::kNotASchedule, "longer than 1048576 bytes"},
        // Without end, or waiting for a writer: refused before a read.
        {"/dev/zero", ScheduleRead::kCannotRead, "a device, not a regular file"},
        {Fifo("fifo"), ScheduleRead::kCannotRead, "a FIFO, not a regular file"},
    };
    System system;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::string error;
        // A single step at 3 s, unlike any in the files, so the checks below can see whether a
        // refused read replaced it.
        Schedule held = *Schedule::Parse("3 stop\n", error);
        // A read that waits for the FIFO's writer is freed by one after 2 s.
        std::atomic<bool> done{false};
        // Looks at done every 10 ms, so a read that returns promptly does not hold up the join.
        std::thread watchdog([&] {
            for (int waited = 0; waited < 2000 && !done.load(); waited += 10) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            // With O_NONBLOCK this open fails at once if no reader is waiting, so the watchdog
            // itself cannot hang on the FIFO.
            if (!done.load()) ::close(::open(c.path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
        });
        const auto started = std::chrono::steady_clock::now();
        const ScheduleRead read = ReadScheduleFile(system, c.path, held, error);
        // Set before the join, or the watchdog would sleep out its 2 s. The join comes before the
        // ASSERTs, since leaving the loop with the thread still joinable would end the program.
        done.store(true);
        watchdog.join();
        // The limit lies below the watchdog's 2 s, so a read that had to be freed by it still
        // fails here.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1)) << "the read waited";
        EXPECT_EQ(read, c.read);
        if (c.read == ScheduleRead::kRead) {
            ASSERT_EQ(held.Steps().size(), 2u);
            EXPECT_EQ(held.Steps()[1].command.Text(), "drop 20");
            continue;
        }
        EXPECT_EQ(error, c.error);
        ASSERT_EQ(held.Steps().size(), 1u);
        EXPECT_EQ(held.Steps()[0].command.Text(), "stop");
    }
}

}  // namespace

}  // namespace lagwell
