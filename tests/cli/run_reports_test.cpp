// lagwell-cli --plot's reading: the --json reports read back exactly as
// they were written, SRT figures and changes included, and a line that is
// not a report refused with its number and why.
#include "cli/run_reports.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>

#include "cli/report_output.h"
#include "report_figures.h"

namespace lagwell {

namespace {

using testsupport::MakeFigures;
using testsupport::MakeSrtFigures;

// Reads run files from a temporary folder, as --plot reads them.
class RunReports : public ::testing::Test {
protected:
    // The stream is a temporary, gone at the end of its statement, so the text is flushed and the
    // file closed before ReadPath opens it. Binary mode keeps "\r\n" and zero bytes as the tests
    // give them. Each call overwrites the same file, so a result must not depend on the text of an
    // earlier call.
    RunReportsRead ReadText(const std::string& text) {
        const std::string path = m_folder.filePath("run.jsonl").toStdString();
        std::ofstream(path, std::ios::binary) << text;
        return ReadPath(path);
    }
    // Takes any path, so that a test can also hand over a folder. The open is checked with EXPECT
    // because gtest's ASSERT macros return without a value and do not compile in a function that
    // returns one; the descriptor is closed here, once the read is done.
    static RunReportsRead ReadPath(const std::string& path) {
        const int fd = ::open(path.c_str(), O_RDONLY);
        EXPECT_GE(fd, 0) << path;
        RunReportsRead read = ReadRunReports(fd);
        ::close(fd);
        return read;
    }
    // A good report with the first occurrence of from made to.
    static std::string Edited(const std::string& from, const std::string& to, const Figures& figures = MakeFigures(0)) {
        // The time is fixed at 1.0, which the report writes as "t":1; callers rely on that text to
        // put in another time. The match is on text alone, so "t":1 made to "t":1.7e308 leaves the
        // rest of the line as it was.
        std::string line = ReportJson(figures, 1.0);
        const auto at = line.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        // A text not found has failed the test above already; the line then goes back unedited,
        // since replace() at npos would throw and hide that message.
        return at == std::string::npos ? line : line.replace(at, from.size(), to);
    }

    // Removed with its contents when the fixture goes. gtest makes a new fixture for each test, so
    // no test reads a run file left by another.
    QTemporaryDir m_folder;
};

TEST_F(RunReports, ReadBackAsWritten) {
    // The last change has the very time of its report, 2.001 s, and the times and commands mix
    // whole numbers, fractions, lists and ranges.
    const RunChanges changes{{{0, "delay 300"}, {1.5, "drop-slots 0,5-9"}, {2.001, "stop"}}, 0};
    const std::string lines[] = {ReportJson(MakeFigures(0), 1.0), ReportJson(MakeFigures(1), 2.001, changes),
                                 ReportJson(MakeFigures(2), 2.5), ReportJson(MakeSrtFigures(3), 3.5)};
    // Each separator differs: an empty line after the first report, "\r\n" after the second, "\n"
    // after the third and nothing after the last. None may add a report, lose one or count as an
    // error.
    const RunReportsRead read = ReadText(lines[0] + "\n\n" + lines[1] + "\r\n" + lines[2] + "\n" + lines[3]);
    EXPECT_EQ(read.outcome, RunRead::kReports);
    EXPECT_EQ(read.error, "");
    // ASSERT, since the lines below index the reports and would run past the end of a shorter
    // list.
    ASSERT_EQ(read.reports.size(), 4u);
    EXPECT_FALSE(read.reports[0].figures.srt.has_value());
    EXPECT_TRUE(read.reports[3].figures.srt.has_value());
    for (size_t i = 0; i < read.reports.size(); ++i) {
        const RunReport& report = read.reports[i];
        // The figures are compared by writing them again: the text must be the same to the byte,
        // so a figure lost, swapped or rounded on the way in shows up here without a comparison
        // for each member.
        EXPECT_EQ(ReportJson(report.figures, report.seconds, {report.changes, 0}), lines[i]) << i;
    }
    EXPECT_EQ(read.reports[1].changes, changes.listed);

    // A run written before the reports listed changes has none.
    const RunReportsRead old = ReadText(Edited("\"changes\":[],", ""));
    // The edit takes out the key together with its comma, so the line is still valid JSON and
    // lacks nothing but the list.
    ASSERT_EQ(old.outcome, RunRead::kReports) << old.error;
    EXPECT_TRUE(old.reports[0].changes.empty());
}

TEST_F(RunReports, ALineThatIsNoReportFailsTheReadWithItsNumber) {
    const std::string good = ReportJson(MakeFigures(0), 1.0);
    // Starts with the quote that closes the figure's name and ends before the upper limit, so each
    // case adds both: "drop" and "1000" give: "drop" is not a whole number 0..1000.
    const std::string notWhole = "\" is not a whole number 0..";
    // The old value in an edit also picks the place, as only the first match is replaced: 329000
    // is the rd_bytes of last.l2r, and 159999 the wr_packs of total.r2l, as the paths in the
    // errors show. Limits are tried just outside where that is cheap: 1001 for a drop of at most
    // 1000, 201 bytes for a command of at most 200.
    const struct {
        std::string line;
        std::string error;
    } cases[] = {
        {"Drop 10 packets per 1000 packets", "line 2: not a JSON object"},
        {"[1, 2]", "line 2: not a JSON object"},
        {good.substr(0, good.size() / 2), "line 2: not a JSON object"},  // cut short by a killed run
        {"{\"drop\": 10}", "line 2: no time \"t\""},
        {Edited("\"free\"", "\"freed\""), "line 2: a figure of the report is missing"},
        // Figures no run writes: the picture's arithmetic would not stay
        // finite (an axis of 1.7e308 s rounds up to infinity), or the
        // conversion to the figure's type would be undefined.
        {Edited("\"t\":1", "\"t\":1.7e308"), "line 2: time \"t\" is not 0..3155760000 seconds"},
        {Edited("\"t\":1", "\"t\":-1"), "line 2: time \"t\" is not 0..3155760000 seconds"},
        {Edited("\"t\":1", "\"t\":1e999"), "line 2: not a JSON object"},
        {Edited("\"drop\":10", "\"drop\":1001"), "line 2: \"drop" + notWhole + "1000"},
        {Edited("\"delay\":50", "\"delay\":-50"), "line 2: \"delay" + notWhole + "1000"},
        {Edited("\"free\":983", "\"free\":2147483647"), "line 2: \"fifo.free" + notWhole + "100000"},
        {Edited("\"rd_bytes\":329000", "\"rd_bytes\":1e300"),
         "line 2: \"last.l2r.rd_bytes" + notWhole + "9223372036854775807"},
        {Edited("\"rd_bytes\":329000", "\"rd_bytes\":2.5"),
         "line 2: \"last.l2r.rd_bytes" + notWhole + "9223372036854775807"},
        {Edited("\"wr_packs\":159999", "\"wr_packs\":-1"),
         "line 2: \"total.r2l.wr_packs" + notWhole + "9223372036854775807"},
        {Edited("\"changes\":[]", "\"changes\":{}"), "line 2: \"changes\" is not a list"},
        {Edited("\"changes\":[]", "\"changes\":[\"drop 5\"]"), "line 2: a change is not {\"t\", \"command\"}"},
        {Edited("\"changes\":[]", "\"changes\":[{\"t\":1}]"), "line 2: a change is not {\"t\", \"command\"}"},
        {Edited("\"changes\":[]", "\"changes\":[{\"t\":-1,\"command\":\"drop 5\"}]"),
         "line 2: a change's time \"t\" is not 0..3155760000 seconds"},
        {Edited("\"changes\":[]", "\"changes\":[{\"t\":1,\"command\":\"" + std::string(201, 'c') + "\"}]"),
         "line 2: a change's command is longer than 200 bytes"},
    };
    for (const auto& c : cases) {
        // The bad line stands between two good ones, so the number expected is 2 throughout, and a
        // good line after it must not rescue the read.
        const RunReportsRead read = ReadText(good + "\n" + c.line + "\n" + good + "\n");
        EXPECT_EQ(read.outcome, RunRead::kNotAReport) << c.line;
        EXPECT_EQ(read.error, c.error) << c.line;
        // The good first line is not handed out either: a failed read gives no reports at all, so
        // a caller cannot take part of a run for the whole.
        EXPECT_TRUE(read.reports.empty()) << c.line;
    }
}

// SRT figures are bounded as the traffic's: every count whole, 0..2^63 - 1,
// every time finite, 0 ms to a century, or null.
TEST_F(RunReports, SrtFiguresNoRunWritesAreNoReport) {
    const Figures srt = MakeSrtFigures(0);
    const std::string good = ReportJson(srt, 1.0);
    // Built like notWhole above, but with the limit included, as the SRT counts share one: 2^63 -
    // 1.
    const std::string count = "\" is not a whole number 0..9223372036854775807";
    // The limit is the one for "t" in milliseconds: 3155760000 s times 1000.
    const std::string ms = "\" is not null or 0..3155760000000 ms";
    // Putting "x":{ after the new "srt" value gives the old object another key, so the line stays
    // valid JSON and only the type of "srt" is wrong. Null and missing differ: "rtt_ms" may be
    // null but must be there, so renaming it to "rtt_msx" fails, while a count such as "ackack"
    // may not be null. 9223372036854775808 is 2^63, one past the largest count.
    const struct {
        std::string line;
        std::string error;
    } cases[] = {
        {Edited("\"srt\":{", "\"srt\":7,\"x\":{", srt), "line 2: \"srt\" is not an object or null"},
        {Edited("\"srt\":{", "\"srt\":[],\"x\":{", srt), "line 2: \"srt\" is not an object or null"},
        {Edited("\"srt\":{", "\"srt\":{},\"x\":{", srt), "line 2: a figure of the report is missing"},
        {Edited("\"nak_lost\":311", "\"nak_lostx\":311", srt), "line 2: a figure of the report is missing"},
        {Edited("\"data\":3000", "\"data\":-1", srt), "line 2: \"srt.l2r.data" + count},
        {Edited("\"given_up\":2", "\"given_up\":2.5", srt), "line 2: \"srt.l2r.given_up" + count},
        {Edited("\"nak_lost\":44", "\"nak_lost\":1e300", srt), "line 2: \"srt.r2l.nak_lost" + count},
        {Edited("\"nak_lost\":44", "\"nak_lost\":9223372036854775808", srt), "line 2: \"srt.r2l.nak_lost" + count},
        {Edited("\"not_followed\":0", "\"not_followed\":-0.5", srt), "line 2: \"srt.l2r.not_followed" + count},
        {Edited("\"ackack\":299", "\"ackack\":null", srt), "line 2: a figure of the report is missing"},
        {Edited("\"rtt_ms\":100.0625", "\"rtt_ms\":-0.5", srt), "line 2: \"srt.l2r.rtt_ms" + ms},
        {Edited("\"rtt_ms\":100.0625", "\"rtt_ms\":\"100\"", srt), "line 2: \"srt.l2r.rtt_ms" + ms},
        {Edited("\"p99\":180.25", "\"p99\":1e300", srt), "line 2: \"srt.l2r.recovery_ms.p99" + ms},
        {Edited("\"p50\":101.5,", "", srt), "line 2: a figure of the report is missing"},
        {Edited("\"recovery_ms\":null", "\"recovery_ms\":5", srt),
         "line 2: \"srt.r2l.recovery_ms\" is not an object or null"},
        {Edited("\"rtt_ms\":null", "\"rtt_msx\":null", srt), "line 2: a figure of the report is missing"},
    };
    for (const auto& c : cases) {
        const RunReportsRead read = ReadText(good + "\n" + c.line + "\n" + good + "\n");
        EXPECT_EQ(read.outcome, RunRead::kNotAReport) << c.line;
        EXPECT_EQ(read.error, c.error) << c.line;
        EXPECT_TRUE(read.reports.empty()) << c.line;
    }
}

// A run written before the SRT view has no "srt"; a conversation that is
// not SRT has null. Neither has SRT figures; the largest an SRT run can
// write are read, exactly: a count held at the largest 64-bit one, or past
// 2^53, where a double would round it.
TEST_F(RunReports, SrtFiguresMayBeAbsentNullOrAsLargeAsARunWrites) {
    // The second edit replaces a text with itself and so gives the report as written, with its
    // "srt":null; the first takes that key out.
    for (const std::string& line : {Edited(",\"srt\":null", ""), Edited("\"t\":1", "\"t\":1")}) {
        const RunReportsRead read = ReadText(line + "\n");
        ASSERT_EQ(read.outcome, RunRead::kReports) << line << ": " << read.error;
        EXPECT_FALSE(read.reports.at(0).figures.srt.has_value()) << line;
    }

    // 9007199254740993 is 2^53 + 1. A double has no such value and would give 9007199254740992, so
    // this count passes only if it is read as an integer.
    std::string largest = Edited("\"data\":3000", "\"data\":9007199254740993", MakeSrtFigures(0));
    for (const auto& [from, to] :
         {std::pair{"\"p50\":101.5", "\"p50\":0"}, std::pair{"\"rtt_ms\":100.0625", "\"rtt_ms\":3155760000000"},
          std::pair{"\"nak_lost\":311", "\"nak_lost\":9223372036854775807"}}) {
        // Should a text not be in the report, find() gives npos and replace() throws, so an edit
        // cannot be skipped unnoticed.
        largest.replace(largest.find(from), std::strlen(from), to);
    }
    const RunReportsRead read = ReadText(largest + "\n");
    ASSERT_EQ(read.outcome, RunRead::kReports) << read.error;
    const SrtDirectionFigures& l2r = read.reports.at(0).figures.srt->l2r;
    EXPECT_EQ(l2r.data, 9007199254740993LL);
    EXPECT_EQ(l2r.nakLost, INT64_MAX);
    // Both ends of the range for times are allowed: 0 ms here, and the full 3155760000000 ms for
    // the round trip below.
    EXPECT_EQ(l2r.recoveryP50Ms, 0.0);
    EXPECT_EQ(l2r.rttMs, 3155760000000.0);
    EXPECT_FALSE(read.reports.at(0).figures.srt->r2l.rttMs.has_value()) << "null: no RTT yet";
}

TEST_F(RunReports, TheLargestFiguresARunCanWriteAreRead) {
    std::string largest = Edited("\"t\":1", "\"t\":3155760000");
    // The 10 is the length of "free":983 with its quotes, as the 21 below is that of
    // "rd_bytes":5000000000. Either must change with its text, or the replacement leaves stray
    // digits or eats into the next key.
    largest.replace(largest.find("\"free\":983"), 10, "\"free\":100000");
    largest.replace(largest.find("\"rd_bytes\":5000000000"), 21, "\"rd_bytes\":9223372036854775807");
    // The first line has time 0 and the second the largest time, so both ends of the range are
    // read in one run.
    const RunReportsRead read = ReadText(Edited("\"t\":1", "\"t\":0") + "\n" + largest + "\n");
    ASSERT_EQ(read.outcome, RunRead::kReports) << read.error;
    ASSERT_EQ(read.reports.size(), 2u);
    EXPECT_EQ(read.reports[0].seconds, 0);
    EXPECT_EQ(read.reports[1].seconds, 3155760000.0);
    EXPECT_EQ(read.reports[1].figures.fifo.free, 100000);
    EXPECT_EQ(read.reports[1].figures.total.l2r.rdBytes, INT64_MAX);
}

// A line is held to kLongestReportLine bytes and no further: an input with
// no line end (/dev/zero) fails as soon as it is longer.
TEST_F(RunReports, ALineLongerThanAReportCanBeIsNone) {
    const std::string good = ReportJson(MakeFigures(0), 1.0);
    // JSON allows spaces after the object, so padding brings a good report to exactly
    // kLongestReportLine bytes without changing what it says. The line end is not counted.
    const std::string longest = good + std::string(kLongestReportLine - good.size(), ' ');
    EXPECT_EQ(ReadText(good + "\n" + longest + "\n").reports.size(), 2u);

    const struct {
        std::string text;
        const char* error;
    } cases[] = {
        {good + "\n" + longest + " \n", "line 2: longer than 65536 bytes"},
        {good + "\n" + longest + " ", "line 2: longer than 65536 bytes"},
        {std::string(3 * kLongestReportLine, '\0'), "line 1: longer than 65536 bytes"},
    };
    for (const auto& c : cases) {
        const RunReportsRead read = ReadText(c.text);
        // The size names the case, as the text itself would put 64 KiB or more into the message.
        EXPECT_EQ(read.outcome, RunRead::kNotAReport) << c.text.size();
        EXPECT_EQ(read.error, c.error) << c.text.size();
    }
}

TEST_F(RunReports, AReadErrorIsNoEndOfTheInput) {
    // A folder can be opened for reading, but read() on it fails with EISDIR, so the open in
    // ReadPath succeeds and the error comes from the read itself.
    const RunReportsRead read = ReadPath(m_folder.path().toStdString());
    // Its own outcome, apart from kNotAReport: taken for the end of the input, the error would
    // pass as an empty run. The text is the system's alone, with no line number.
    EXPECT_EQ(read.outcome, RunRead::kReadFailed);
    EXPECT_EQ(read.error, std::strerror(EISDIR));
    EXPECT_TRUE(read.reports.empty());
}

}  // namespace

}  // namespace lagwell
