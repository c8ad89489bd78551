// lagwell-cli --plot: the --json reports read back exactly as they were
// written, SRT figures included, a line that is not a report refused with
// its number, and the SVG picture holding every report's figures on its
// lines, with an SRT chart for an SRT run only.
#include "cli/run_plot.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <map>

#include "cli/report_output.h"
#include "cli/run_reports.h"

namespace lagwell {

namespace {

Figures MakeFigures(int seed) {
    Figures f;
    f.impairments.drop = 10 + seed;
    f.impairments.delayMs = 50 + seed;
    f.fifo = {12 + seed, 3, 983 - seed};
    f.last.l2r = {1316LL * (250 + seed), 1316LL * (247 + seed), 250 + seed, 247 + seed, seed / 2, 0};
    f.last.r2l = {44LL * 60, 44LL * 60, 60, 60};
    // Beyond 32 bits, as a long run's totals are.
    f.total.l2r = {5000000000LL + seed, 4999990000LL, 3800000, 3799000};
    f.total.r2l = {7000000LL, 6999956LL, 160000, 159999};
    return f;
}

// A report of an SRT run: the figures of seed with SRT totals that grow
// with it, every figure its own value.
Figures MakeSrtFigures(int seed) {
    Figures f = MakeFigures(seed);
    SrtFigures& srt = f.srt.emplace();
    srt.l2r = {.data = 3000 + seed,
               .retransmitted = 40 + seed,
               .handshake = 2,
               .keepalive = 3,
               .ack = 301,
               .nak = 7 + seed / 2,
               .ackack = 302,
               .shutdown = 0,
               .dropreq = 1,
               .other = 4,
               .nakLost = 311,
               .dropped = 31,
               .droppedAgain = 5,
               .droppedControl = 6,
               .recovered = 27 + seed,
               .givenUp = 2,
               .pending = 2,
               .unfollowed = 0,
               .recoveryP50Ms = 101.5,
               .recoveryP99Ms = 180.25,
               .recoveryMaxMs = 203.125,
               .rttMs = 100.0625};
    srt.r2l = {.data = 0,
               .retransmitted = 0,
               .handshake = 2,
               .keepalive = 3,
               .ack = 360,
               .nak = 12 + seed,
               .ackack = 299,
               .shutdown = 1,
               .dropreq = 0,
               .other = 0,
               .nakLost = 44,
               .dropped = 0,
               .droppedAgain = 0,
               .droppedControl = 9,
               .recovered = 0,
               .givenUp = 0,
               .pending = 0,
               .unfollowed = 0,
               .recoveryP50Ms = std::nullopt,
               .recoveryP99Ms = std::nullopt,
               .recoveryMaxMs = std::nullopt,
               .rttMs = std::nullopt};
    return f;
}

// Reads run files from a temporary folder, as --plot reads them.
class RunReports : public ::testing::Test {
protected:
    RunReportsRead ReadText(const std::string& text) {
        const std::string path = m_folder.filePath("run.jsonl").toStdString();
        std::ofstream(path, std::ios::binary) << text;
        return ReadPath(path);
    }
    static RunReportsRead ReadPath(const std::string& path) {
        const int fd = ::open(path.c_str(), O_RDONLY);
        EXPECT_GE(fd, 0) << path;
        RunReportsRead read = ReadRunReports(fd);
        ::close(fd);
        return read;
    }
    // A good report with the first occurrence of from made to.
    static std::string Edited(const std::string& from, const std::string& to, const Figures& figures = MakeFigures(0)) {
        std::string line = ReportJson(figures, 1.0);
        const auto at = line.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? line : line.replace(at, from.size(), to);
    }

    QTemporaryDir m_folder;
};

TEST_F(RunReports, ReadBackAsWritten) {
    const RunChanges changes{{{0, "delay 300"}, {1.5, "drop-slots 0,5-9"}, {2.001, "stop"}}, 0};
    const std::string lines[] = {ReportJson(MakeFigures(0), 1.0), ReportJson(MakeFigures(1), 2.001, changes),
                                 ReportJson(MakeFigures(2), 2.5), ReportJson(MakeSrtFigures(3), 3.5)};
    const RunReportsRead read = ReadText(lines[0] + "\n\n" + lines[1] + "\r\n" + lines[2] + "\n" + lines[3]);
    EXPECT_EQ(read.outcome, RunRead::kReports);
    EXPECT_EQ(read.error, "");
    ASSERT_EQ(read.reports.size(), 4u);
    EXPECT_FALSE(read.reports[0].figures.srt.has_value());
    EXPECT_TRUE(read.reports[3].figures.srt.has_value());
    for (size_t i = 0; i < read.reports.size(); ++i) {
        const RunReport& report = read.reports[i];
        EXPECT_EQ(ReportJson(report.figures, report.seconds, {report.changes, 0}), lines[i]) << i;
    }
    EXPECT_EQ(read.reports[1].changes, changes.listed);

    // A run written before the reports listed changes has none.
    const RunReportsRead old = ReadText(Edited("\"changes\":[],", ""));
    ASSERT_EQ(old.outcome, RunRead::kReports) << old.error;
    EXPECT_TRUE(old.reports[0].changes.empty());
}

TEST_F(RunReports, ALineThatIsNoReportFailsTheReadWithItsNumber) {
    const std::string good = ReportJson(MakeFigures(0), 1.0);
    const std::string notWhole = "\" is not a whole number 0..";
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
         "line 2: \"last.l2r.rd_bytes" + notWhole + "9007199254740992"},
        {Edited("\"rd_bytes\":329000", "\"rd_bytes\":2.5"),
         "line 2: \"last.l2r.rd_bytes" + notWhole + "9007199254740992"},
        {Edited("\"wr_packs\":159999", "\"wr_packs\":-1"),
         "line 2: \"total.r2l.wr_packs" + notWhole + "9007199254740992"},
        {Edited("\"changes\":[]", "\"changes\":{}"), "line 2: \"changes\" is not a list"},
        {Edited("\"changes\":[]", "\"changes\":[\"drop 5\"]"), "line 2: a change is not {\"t\", \"command\"}"},
        {Edited("\"changes\":[]", "\"changes\":[{\"t\":1}]"), "line 2: a change is not {\"t\", \"command\"}"},
        {Edited("\"changes\":[]", "\"changes\":[{\"t\":-1,\"command\":\"drop 5\"}]"),
         "line 2: a change's time \"t\" is not 0..3155760000 seconds"},
        {Edited("\"changes\":[]", "\"changes\":[{\"t\":1,\"command\":\"" + std::string(201, 'c') + "\"}]"),
         "line 2: a change's command is longer than 200 bytes"},
    };
    for (const auto& c : cases) {
        const RunReportsRead read = ReadText(good + "\n" + c.line + "\n" + good + "\n");
        EXPECT_EQ(read.outcome, RunRead::kNotAReport) << c.line;
        EXPECT_EQ(read.error, c.error) << c.line;
        EXPECT_TRUE(read.reports.empty()) << c.line;
    }
}

// SRT figures are bounded as the traffic's: every count whole, 0..2^53,
// every time finite, 0 ms to a century, or null.
TEST_F(RunReports, SrtFiguresNoRunWritesAreNoReport) {
    const Figures srt = MakeSrtFigures(0);
    const std::string good = ReportJson(srt, 1.0);
    const std::string count = "\" is not a whole number 0..9007199254740992";
    const std::string ms = "\" is not null or 0..3155760000000 ms";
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
// write are read.
TEST_F(RunReports, SrtFiguresMayBeAbsentNullOrAsLargeAsARunWrites) {
    for (const std::string& line : {Edited(",\"srt\":null", ""), Edited("\"t\":1", "\"t\":1")}) {
        const RunReportsRead read = ReadText(line + "\n");
        ASSERT_EQ(read.outcome, RunRead::kReports) << line << ": " << read.error;
        EXPECT_FALSE(read.reports.at(0).figures.srt.has_value()) << line;
    }

    std::string largest = Edited("\"data\":3000", "\"data\":9007199254740992", MakeSrtFigures(0));
    for (const auto& [from, to] :
         {std::pair{"\"p50\":101.5", "\"p50\":0"}, std::pair{"\"rtt_ms\":100.0625", "\"rtt_ms\":3155760000000"}}) {
        largest.replace(largest.find(from), std::strlen(from), to);
    }
    const RunReportsRead read = ReadText(largest + "\n");
    ASSERT_EQ(read.outcome, RunRead::kReports) << read.error;
    const SrtDirectionFigures& l2r = read.reports.at(0).figures.srt->l2r;
    EXPECT_EQ(l2r.data, 9007199254740992LL);
    EXPECT_EQ(l2r.recoveryP50Ms, 0.0);
    EXPECT_EQ(l2r.rttMs, 3155760000000.0);
    EXPECT_FALSE(read.reports.at(0).figures.srt->r2l.rttMs.has_value()) << "null: no RTT yet";
}

TEST_F(RunReports, TheLargestFiguresARunCanWriteAreRead) {
    std::string largest = Edited("\"t\":1", "\"t\":3155760000");
    largest.replace(largest.find("\"free\":983"), 10, "\"free\":100000");
    largest.replace(largest.find("\"rd_bytes\":5000000000"), 21, "\"rd_bytes\":9007199254740992");
    const RunReportsRead read = ReadText(Edited("\"t\":1", "\"t\":0") + "\n" + largest + "\n");
    ASSERT_EQ(read.outcome, RunRead::kReports) << read.error;
    ASSERT_EQ(read.reports.size(), 2u);
    EXPECT_EQ(read.reports[0].seconds, 0);
    EXPECT_EQ(read.reports[1].seconds, 3155760000.0);
    EXPECT_EQ(read.reports[1].figures.fifo.free, 100000);
    EXPECT_EQ(read.reports[1].figures.total.l2r.rdBytes, 9007199254740992LL);
}

// A line is held to kLongestReportLine bytes and no further: an input with
// no line end (/dev/zero) fails as soon as it is longer.
TEST_F(RunReports, ALineLongerThanAReportCanBeIsNone) {
    const std::string good = ReportJson(MakeFigures(0), 1.0);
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
        EXPECT_EQ(read.outcome, RunRead::kNotAReport) << c.text.size();
        EXPECT_EQ(read.error, c.error) << c.text.size();
    }
}

TEST_F(RunReports, AReadErrorIsNoEndOfTheInput) {
    const RunReportsRead read = ReadPath(m_folder.path().toStdString());
    EXPECT_EQ(read.outcome, RunRead::kReadFailed);
    EXPECT_EQ(read.error, std::strerror(EISDIR));
    EXPECT_TRUE(read.reports.empty());
}

// The polylines of the picture by id, each point read back as (seconds,
// value) through its group's placement.
std::map<std::string, std::vector<std::pair<double, double>>> Polylines(const std::string& svg) {
    std::map<std::string, std::vector<std::pair<double, double>>> lines;
    QStringList origin{"0", "0"};
    QStringList scale{"1", "1"};
    QXmlStreamReader xml(QString::fromStdString(svg));
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        const QXmlStreamAttributes attributes = xml.attributes();
        if (attributes.hasAttribute("data-origin")) {
            origin = attributes.value("data-origin").toString().split(QLatin1Char(' '));
            scale = attributes.value("data-scale").toString().split(QLatin1Char(' '));
        }
        if (xml.name() != QLatin1String("polyline")) continue;
        auto& points = lines[attributes.value("id").toString().toStdString()];
        for (const QString& point : attributes.value("points").toString().split(' ', Qt::SkipEmptyParts)) {
            const QStringList xy = point.split(QLatin1Char(','));
            points.emplace_back((xy.value(0).toDouble() - origin[0].toDouble()) / scale[0].toDouble(),
                                (xy.value(1).toDouble() - origin[1].toDouble()) / scale[1].toDouble());
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return lines;
}

using Points = std::vector<std::pair<double, double>>;

void ExpectPoints(const Points& drawn, const Points& expected, const char* line) {
    ASSERT_EQ(drawn.size(), expected.size()) << line;
    for (size_t i = 0; i < drawn.size(); ++i) {
        EXPECT_NEAR(drawn[i].first, expected[i].first, 1e-6) << line << " point " << i;
        EXPECT_NEAR(drawn[i].second, expected[i].second, 1e-6) << line << " point " << i;
    }
}

TEST(RunPlot, EveryReportIsOnEveryLineAtItsTime) {
    std::vector<RunReport> reports{{1.0, MakeFigures(0), {}}, {2.0, MakeFigures(10), {}}, {2.5, MakeFigures(0), {}}};
    const auto lines = Polylines(RunPlotSvg(reports, 1000, "run.jsonl"));
    ASSERT_EQ(lines.size(), 9u);

    // The last report covers half a second: its counts make twice the rate.
    ExpectPoints(lines.at("l2r-read"), {{1.0, 250}, {2.0, 260}, {2.5, 500}}, "l2r-read");
    ExpectPoints(lines.at("l2r-written"), {{1.0, 247}, {2.0, 257}, {2.5, 494}}, "l2r-written");
    ExpectPoints(lines.at("r2l-read"), {{1.0, 60}, {2.0, 60}, {2.5, 120}}, "r2l-read");
    ExpectPoints(lines.at("r2l-written"), {{1.0, 60}, {2.0, 60}, {2.5, 120}}, "r2l-written");
    ExpectPoints(lines.at("l2r-queue-drops"), {{1.0, 0}, {2.0, 5}, {2.5, 0}}, "l2r-queue-drops");
    ExpectPoints(lines.at("r2l-queue-drops"), {{1.0, 0}, {2.0, 0}, {2.5, 0}}, "r2l-queue-drops");
    ExpectPoints(lines.at("queue-l2r"), {{1.0, 12}, {2.0, 22}, {2.5, 12}}, "queue-l2r");
    ExpectPoints(lines.at("queue-r2l"), {{1.0, 3}, {2.0, 3}, {2.5, 3}}, "queue-r2l");
    ExpectPoints(lines.at("free"), {{1.0, 983}, {2.0, 973}, {2.5, 983}}, "free");
}

// The changes are marks on the traffic chart at their times, each with its
// text, cut short, and whole in its title.
TEST(RunPlot, ChangesAreMarkedAtTheirTimes) {
    const std::string hostile = "<&>" + std::string(kLongestReportedCommand - 3, 'x');
    std::vector<RunReport> reports{{1.0, MakeFigures(0), {{0, "delay 300"}}},
                                   {2.0, MakeFigures(0), {{1.5, "drop 20"}, {1.5, hostile}}},
                                   {4.0, MakeFigures(0), {}}};
    const std::string svg = RunPlotSvg(reports, 1000, "run.jsonl");

    std::vector<double> markTimes;
    std::vector<QString> texts;  // each mark's text, then its title
    double originX = 0;
    double scaleX = 0;
    std::vector<double> markX;
    QXmlStreamReader xml(QString::fromStdString(svg));
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        const QXmlStreamAttributes attributes = xml.attributes();
        if (attributes.hasAttribute("data-origin") && scaleX == 0) {  // the traffic chart's
            originX = attributes.value("data-origin").toString().split(' ')[0].toDouble();
            scaleX = attributes.value("data-scale").toString().split(' ')[0].toDouble();
        }
        if (attributes.hasAttribute("data-t")) {
            markTimes.push_back(attributes.value("data-t").toDouble());
            markX.push_back(attributes.value("x1").toDouble());
        }
        if (xml.name() == QLatin1String("text") &&
            attributes.value("transform").endsWith(QLatin1String("rotate(90)"))) {
            texts.push_back(xml.readElementText(QXmlStreamReader::IncludeChildElements));
        }
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(markTimes, (std::vector<double>{0, 1.5, 1.5}));
    for (size_t i = 0; i < markX.size(); ++i) EXPECT_NEAR(markX[i], originX + markTimes[i] * scaleX, 1e-6) << i;
    EXPECT_EQ(texts, (std::vector<QString>{"delay 300delay 300", "drop 20drop 20",
                                           QString::fromStdString(hostile.substr(0, 32) + "..." + hostile)}));

    const std::string none = RunPlotSvg({{1.0, MakeFigures(0), {}}}, 1000, "run.jsonl");
    EXPECT_EQ(none.find("data-t"), std::string::npos);
}

// Retransmissions, NAKs and recoveries each second: what each total grew
// by since the report before, over the report's interval.
TEST(RunPlot, AnSrtRunHasAThirdChartOfItsRatesEachSecond) {
    std::vector<RunReport> reports{
        {1.0, MakeSrtFigures(0), {}}, {2.0, MakeSrtFigures(10), {}}, {2.5, MakeSrtFigures(12), {}}};
    const std::string svg = RunPlotSvg(reports, 1000, "srt.jsonl");
    const auto lines = Polylines(svg);
    ASSERT_EQ(lines.size(), 15u);
    ExpectPoints(lines.at("srt-l2r-retransmitted"), {{1.0, 40}, {2.0, 10}, {2.5, 4}}, "srt-l2r-retransmitted");
    ExpectPoints(lines.at("srt-r2l-retransmitted"), {{1.0, 0}, {2.0, 0}, {2.5, 0}}, "srt-r2l-retransmitted");
    ExpectPoints(lines.at("srt-r2l-naks"), {{1.0, 12}, {2.0, 10}, {2.5, 4}}, "srt-r2l-naks");
    ExpectPoints(lines.at("srt-l2r-naks"), {{1.0, 7}, {2.0, 5}, {2.5, 2}}, "srt-l2r-naks");
    ExpectPoints(lines.at("srt-l2r-recovered"), {{1.0, 27}, {2.0, 10}, {2.5, 4}}, "srt-l2r-recovered");
    ExpectPoints(lines.at("srt-r2l-recovered"), {{1.0, 0}, {2.0, 0}, {2.5, 0}}, "srt-r2l-recovered");
    ExpectPoints(lines.at("l2r-read"), {{1.0, 250}, {2.0, 260}, {2.5, 524}}, "l2r-read");
    EXPECT_NE(svg.find(">SRT, each second</text>"), std::string::npos);
    EXPECT_NE(svg.find("height=\"1020\""), std::string::npos) << "room for the third chart";

    // A run without SRT figures: the picture of two charts it always was.
    for (RunReport& report : reports) report.figures.srt.reset();
    const std::string plain = RunPlotSvg(reports, 1000, "srt.jsonl");
    EXPECT_EQ(Polylines(plain).size(), 9u);
    EXPECT_EQ(plain.find("SRT"), std::string::npos);
    EXPECT_NE(plain.find("height=\"700\""), std::string::npos);
}

TEST(RunPlot, TitlesNameTheRunAndThePool) {
    std::vector<RunReport> reports{{1.0, MakeFigures(0), {}}};
    const std::string svg = RunPlotSvg(reports, 2500, "runs/a<b>&c.jsonl");
    EXPECT_TRUE(Polylines(svg).size() == 9u);  // well-formed despite the name
    EXPECT_NE(svg.find("runs/a&lt;b&gt;&amp;c.jsonl"), std::string::npos);
    EXPECT_NE(svg.find("in a pool of 2500 packets"), std::string::npos);
    EXPECT_NE(svg.find("delay 50 ms, drop 10 per 1000"), std::string::npos);

    const std::string empty = RunPlotSvg({}, 1000, "empty.jsonl");
    EXPECT_EQ(Polylines(empty).at("free").size(), 0u);
    EXPECT_NE(empty.find("no reports"), std::string::npos);
}

// The title is a file's name: any bytes. The picture stays UTF-8 and XML,
// what XML cannot hold shown as U+FFFD, line ends and tabs kept.
TEST(RunPlot, AnyFileNameMakesAWellFormedTitle) {
    const std::vector<RunReport> reports{{1.0, MakeFigures(0), {}}};
    const struct {
        std::string name;
        QString title;
    } cases[] = {
        {"run\x01\x1b[31m.jsonl", QString::fromUtf8("run\uFFFD\uFFFD[31m.jsonl")},
        {"run\xff\xfe.jsonl", QString::fromUtf8("run\uFFFD\uFFFD.jsonl")},
        {"run\xc3.jsonl", QString::fromUtf8("run\uFFFD.jsonl")},          // cut short
        {"run\xed\xa0\x80", QString::fromUtf8("run\uFFFD\uFFFD\uFFFD")},  // an encoded surrogate
        {"run\xef\xbf\xbe", QString::fromUtf8("run\uFFFD")},              // U+FFFE
        {"r\xc3\xa9sum\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", QString::fromUtf8("résumé € 😀")},
        {"a\tb\nc\rd", QStringLiteral("a\tb\nc\rd")},
    };
    for (const auto& c : cases) {
        const std::string svg = RunPlotSvg(reports, 1000, c.name);
        EXPECT_EQ(QString::fromUtf8(svg).toUtf8().toStdString(), svg) << c.name << ": not UTF-8";
        QXmlStreamReader xml(QByteArray::fromStdString(svg));
        QString title;
        while (!xml.atEnd() && title.isNull()) {
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("text")) {
                title = xml.readElementText();
            }
        }
        EXPECT_FALSE(xml.hasError()) << c.name << ": " << xml.errorString().toStdString();
        EXPECT_EQ(title, c.title) << c.name;
    }
}

TEST(RunPlot, PoolSeenIsTheMostPacketsInTheListsTogether) {
    std::vector<RunReport> reports{{1.0, {}, {}}, {2.0, {}, {}}, {3.0, {}, {}}};
    reports[0].figures.fifo = {10, 5, 983};
    reports[1].figures.fifo = {400, 100, 500};
    reports[2].figures.fifo = {0, 0, 999};
    EXPECT_EQ(PoolSeen(reports), 1000);
    EXPECT_EQ(PoolSeen({}), 0);

    // Three ints whose sum no int holds: the most an int holds.
    reports[1].figures.fifo = {INT_MAX, INT_MAX, INT_MAX};
    EXPECT_EQ(PoolSeen(reports), INT_MAX);
}

}  // namespace

}  // namespace lagwell
