// lagwell-cli --plot: the --json reports read back exactly as they were
// written, a line that is not a report refused with its number, and the
// SVG picture holding every report's figures on its lines.
#include "cli/run_plot.h"

#include <gtest/gtest.h>

#include <QXmlStreamReader>
#include <map>
#include <sstream>

#include "cli/report_output.h"
#include "cli/run_reports.h"

namespace lagwell {

namespace {

Figures MakeFigures(int seed) {
    Figures f;
    f.impairments.drop = 10 + seed;
    f.impairments.delayMs = 50 + seed;
    f.fifo = {12 + seed, 3, 983 - seed};
    f.last.l2r = {1316LL * (250 + seed), 1316LL * (247 + seed), 250 + seed, 247 + seed};
    f.last.r2l = {44LL * 60, 44LL * 60, 60, 60};
    // Beyond 32 bits, as a long run's totals are.
    f.total.l2r = {5000000000LL + seed, 4999990000LL, 3800000, 3799000};
    f.total.r2l = {7000000LL, 6999956LL, 160000, 159999};
    return f;
}

std::vector<RunReport> Read(const std::string& text, std::string& error) {
    std::istringstream in(text);
    const auto reports = ReadRunReports(in, error);
    return reports ? *reports : std::vector<RunReport>{};
}

TEST(RunReports, ReadBackAsWritten) {
    const std::string lines[] = {ReportJson(MakeFigures(0), 1.0), ReportJson(MakeFigures(1), 2.001),
                                 ReportJson(MakeFigures(2), 2.5)};
    std::string error;
    const auto reports = Read(lines[0] + "\n\n" + lines[1] + "\r\n" + lines[2], error);
    EXPECT_EQ(error, "");
    ASSERT_EQ(reports.size(), 3u);
    for (size_t i = 0; i < reports.size(); ++i) {
        EXPECT_EQ(ReportJson(reports[i].figures, reports[i].seconds), lines[i]) << i;
    }
}

TEST(RunReports, ALineThatIsNoReportFailsTheReadWithItsNumber) {
    const std::string good = ReportJson(MakeFigures(0), 1.0);
    std::string missingFree = good;
    missingFree.replace(missingFree.find("\"free\""), 6, "\"freed\"");
    const struct {
        std::string line;
        const char* error;
    } cases[] = {
        {"Drop 10 packets per 1000 packets", "line 2: not a JSON object"},
        {"[1, 2]", "line 2: not a JSON object"},
        {good.substr(0, good.size() / 2), "line 2: not a JSON object"},  // cut short by a killed run
        {"{\"drop\": 10}", "line 2: no time \"t\""},
        {missingFree, "line 2: a figure of the report is missing"},
    };
    for (const auto& c : cases) {
        std::string error;
        std::istringstream in(good + "\n" + c.line + "\n" + good + "\n");
        EXPECT_FALSE(ReadRunReports(in, error).has_value()) << c.line;
        EXPECT_EQ(error, c.error) << c.line;
    }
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
    std::vector<RunReport> reports{{1.0, MakeFigures(0)}, {2.0, MakeFigures(10)}, {2.5, MakeFigures(0)}};
    const auto lines = Polylines(RunPlotSvg(reports, 1000, "run.jsonl"));
    ASSERT_EQ(lines.size(), 7u);

    // The last report covers half a second: its counts make twice the rate.
    ExpectPoints(lines.at("l2r-read"), {{1.0, 250}, {2.0, 260}, {2.5, 500}}, "l2r-read");
    ExpectPoints(lines.at("l2r-written"), {{1.0, 247}, {2.0, 257}, {2.5, 494}}, "l2r-written");
    ExpectPoints(lines.at("r2l-read"), {{1.0, 60}, {2.0, 60}, {2.5, 120}}, "r2l-read");
    ExpectPoints(lines.at("r2l-written"), {{1.0, 60}, {2.0, 60}, {2.5, 120}}, "r2l-written");
    ExpectPoints(lines.at("queue-l2r"), {{1.0, 12}, {2.0, 22}, {2.5, 12}}, "queue-l2r");
    ExpectPoints(lines.at("queue-r2l"), {{1.0, 3}, {2.0, 3}, {2.5, 3}}, "queue-r2l");
    ExpectPoints(lines.at("free"), {{1.0, 983}, {2.0, 973}, {2.5, 983}}, "free");
}

TEST(RunPlot, TitlesNameTheRunAndThePool) {
    std::vector<RunReport> reports{{1.0, MakeFigures(0)}};
    const std::string svg = RunPlotSvg(reports, 2500, "runs/a<b>&c.jsonl");
    EXPECT_TRUE(Polylines(svg).size() == 7u);  // well-formed despite the name
    EXPECT_NE(svg.find("runs/a&lt;b&gt;&amp;c.jsonl"), std::string::npos);
    EXPECT_NE(svg.find("in a pool of 2500 packets"), std::string::npos);
    EXPECT_NE(svg.find("delay 50 ms, drop 10 per 1000"), std::string::npos);

    const std::string empty = RunPlotSvg({}, 1000, "empty.jsonl");
    EXPECT_EQ(Polylines(empty).at("free").size(), 0u);
    EXPECT_NE(empty.find("no reports"), std::string::npos);
}

TEST(RunPlot, PoolSeenIsTheMostPacketsInTheListsTogether) {
    std::vector<RunReport> reports{{1.0, {}}, {2.0, {}}, {3.0, {}}};
    reports[0].figures.fifo = {10, 5, 983};
    reports[1].figures.fifo = {400, 100, 500};
    reports[2].figures.fifo = {0, 0, 999};
    EXPECT_EQ(PoolSeen(reports), 1000);
    EXPECT_EQ(PoolSeen({}), 0);
}

}  // namespace

}  // namespace lagwell
