// lagwell-cli --plot: the SVG picture holds every report's figures on its
// lines, the changes as marks, and an SRT chart for an SRT run only.
#include "cli/run_plot.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <climits>
#include <fstream>
#include <map>

#include "cli/report_output.h"
#include "cli/run_reports.h"
#include "report_figures.h"

namespace lagwell {

namespace {

using testsupport::MakeFigures;
using testsupport::MakeSrtFigures;

// The polylines of the picture by id, each point read back as (seconds,
// value) through its group's placement.
std::map<std::string, std::vector<std::pair<double, double>>> Polylines(const std::string& svg) {
    std::map<std::string, std::vector<std::pair<double, double>>> lines;
    // The placement last seen holds for the polylines after it, in document order, until another
    // element brings its own. Before the first one, origin 0 and scale 1 leave the drawn
    // coordinates as they are.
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
        // The entry is made before the points are read, so a polyline without points still counts
        // as a line. Two polylines with one id would run together here and make the map smaller
        // than the tests expect.
        auto& points = lines[attributes.value("id").toString().toStdString()];
        for (const QString& point : attributes.value("points").toString().split(' ', Qt::SkipEmptyParts)) {
            const QStringList xy = point.split(QLatin1Char(','));
            // Undoes the drawing, which is origin + value * scale: with origin 50 and scale 100, a
            // point drawn at 150 reads back as 1.
            points.emplace_back((xy.value(0).toDouble() - origin[0].toDouble()) / scale[0].toDouble(),
                                (xy.value(1).toDouble() - origin[1].toDouble()) / scale[1].toDouble());
        }
    }
    // A syntax error also ends the loop, so it has to be asked for here, or a broken picture would
    // pass for one with fewer lines. EXPECT and not ASSERT, as the function returns a value.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return lines;
}

using Points = std::vector<std::pair<double, double>>;

void ExpectPoints(const Points& drawn, const Points& expected, const char* line) {
    // Guards the indexing of expected below. A failure leaves this helper alone: the test goes on
    // to its next line.
    ASSERT_EQ(drawn.size(), expected.size()) << line;
    for (size_t i = 0; i < drawn.size(); ++i) {
        EXPECT_NEAR(drawn[i].first, expected[i].first, 1e-6) << line << " point " << i;
        EXPECT_NEAR(drawn[i].second, expected[i].second, 1e-6) << line << " point " << i;
    }
}

TEST(RunPlot, EveryReportIsOnEveryLineAtItsTime) {
    // The intervals are 1, 1 and 0.5 s, the first counted from 0. The first and last reports hold
    // the same figures, so what differs between their points comes from the interval alone.
    std::vector<RunReport> reports{{1.0, MakeFigures(0), {}}, {2.0, MakeFigures(10), {}}, {2.5, MakeFigures(0), {}}};
    const auto lines = Polylines(RunPlotSvg(reports, 1000, "run.jsonl"));
    // Four packet rates, two queue drop rates and three levels, each checked below.
    ASSERT_EQ(lines.size(), 9u);

    // The last report covers half a second: its counts make twice the rate.
    ExpectPoints(lines.at("l2r-read"), {{1.0, 250}, {2.0, 260}, {2.5, 500}}, "l2r-read");
    // 247 packets written in the last half second are drawn as 494 each second.
    ExpectPoints(lines.at("l2r-written"), {{1.0, 247}, {2.0, 257}, {2.5, 494}}, "l2r-written");
    ExpectPoints(lines.at("r2l-read"), {{1.0, 60}, {2.0, 60}, {2.5, 120}}, "r2l-read");
    ExpectPoints(lines.at("r2l-written"), {{1.0, 60}, {2.0, 60}, {2.5, 120}}, "r2l-written");
    ExpectPoints(lines.at("l2r-queue-drops"), {{1.0, 0}, {2.0, 5}, {2.5, 0}}, "l2r-queue-drops");
    ExpectPoints(lines.at("r2l-queue-drops"), {{1.0, 0}, {2.0, 0}, {2.5, 0}}, "r2l-queue-drops");
    // Queue lengths and free packets are levels, drawn as reported: the last report gives 12
    // again, not 24.
    ExpectPoints(lines.at("queue-l2r"), {{1.0, 12}, {2.0, 22}, {2.5, 12}}, "queue-l2r");
    ExpectPoints(lines.at("queue-r2l"), {{1.0, 3}, {2.0, 3}, {2.5, 3}}, "queue-r2l");
    ExpectPoints(lines.at("free"), {{1.0, 983}, {2.0, 973}, {2.5, 983}}, "free");
}

// The changes are marks on the traffic chart at their times, each with its
// text, cut short, and whole in its title.
TEST(RunPlot, ChangesAreMarkedAtTheirTimes) {
    // A command of the greatest length reported, opening with the characters that XML needs
    // escaped.
    const std::string hostile = "<&>" + std::string(kLongestReportedCommand - 3, 'x');
    // A change carries its own time, apart from that of the report that brings it: 0 lies before
    // the first report, and two changes may share 1.5.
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
        // A scale of 0 means none read yet, so the first placement is kept and those of later
        // charts are passed over.
        if (attributes.hasAttribute("data-origin") && scaleX == 0) {  // the traffic chart's
            originX = attributes.value("data-origin").toString().split(' ')[0].toDouble();
            scaleX = attributes.value("data-scale").toString().split(' ')[0].toDouble();
        }
        if (attributes.hasAttribute("data-t")) {
            markTimes.push_back(attributes.value("data-t").toDouble());
            markX.push_back(attributes.value("x1").toDouble());
        }
        // The turned texts are the marks' labels; this leaves out the titles and other texts of
        // the picture.
        if (xml.name() == QLatin1String("text") &&
            attributes.value("transform").endsWith(QLatin1String("rotate(90)"))) {
            // The title is a child of the text element, so both come back joined: "delay 300"
            // twice over.
            texts.push_back(xml.readElementText(QXmlStreamReader::IncludeChildElements));
        }
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(markTimes, (std::vector<double>{0, 1.5, 1.5}));
    // A mark has to stand on the same time scale as the lines, not just carry the right time in
    // data-t.
    for (size_t i = 0; i < markX.size(); ++i) EXPECT_NEAR(markX[i], originX + markTimes[i] * scaleX, 1e-6) << i;
    // The label keeps 32 characters of the command itself, here "<&>" and 29 x, then three dots.
    // Cutting after the escaping would count "&lt;" as four and could split it.
    EXPECT_EQ(texts, (std::vector<QString>{"delay 300delay 300", "drop 20drop 20",
                                           QString::fromStdString(hostile.substr(0, 32) + "..." + hostile)}));

    const std::string none = RunPlotSvg({{1.0, MakeFigures(0), {}}}, 1000, "run.jsonl");
    EXPECT_EQ(none.find("data-t"), std::string::npos);
}

// Retransmissions, NAKs and recoveries each second: what each total grew
// by since the report before, over the report's interval.
TEST(RunPlot, AnSrtRunHasAThirdChartOfItsRatesEachSecond) {
    // Retransmissions L->R total 40, 50 and 52. The first point is the whole 40 over one second,
    // the next the 10 added, the last 2 over half a second, so 4.
    std::vector<RunReport> reports{
        {1.0, MakeSrtFigures(0), {}}, {2.0, MakeSrtFigures(10), {}}, {2.5, MakeSrtFigures(12), {}}};
    const std::string svg = RunPlotSvg(reports, 1000, "srt.jsonl");
    const auto lines = Polylines(svg);
    // The nine lines of any run and eight for SRT.
    ASSERT_EQ(lines.size(), 17u);
    ExpectPoints(lines.at("srt-l2r-retransmitted"), {{1.0, 40}, {2.0, 10}, {2.5, 4}}, "srt-l2r-retransmitted");
    ExpectPoints(lines.at("srt-r2l-retransmitted"), {{1.0, 0}, {2.0, 0}, {2.5, 0}}, "srt-r2l-retransmitted");
    ExpectPoints(lines.at("srt-r2l-naks"), {{1.0, 12}, {2.0, 10}, {2.5, 4}}, "srt-r2l-naks");
    ExpectPoints(lines.at("srt-l2r-naks"), {{1.0, 7}, {2.0, 5}, {2.5, 2}}, "srt-l2r-naks");
    ExpectPoints(lines.at("srt-l2r-recovered"), {{1.0, 27}, {2.0, 10}, {2.5, 4}}, "srt-l2r-recovered");
    ExpectPoints(lines.at("srt-r2l-recovered"), {{1.0, 0}, {2.0, 0}, {2.5, 0}}, "srt-r2l-recovered");
    // A total that stands still at 4 falls to a rate of 0 after the first report.
    ExpectPoints(lines.at("srt-l2r-recovered-late"), {{1.0, 4}, {2.0, 0}, {2.5, 0}}, "srt-l2r-recovered-late");
    // The traffic lines take each interval's own counts, with no report subtracted: 262 packets in
    // half a second make 524.
    ExpectPoints(lines.at("l2r-read"), {{1.0, 250}, {2.0, 260}, {2.5, 524}}, "l2r-read");
    EXPECT_NE(svg.find(">SRT, each second</text>"), std::string::npos);
    EXPECT_NE(svg.find("height=\"1020\""), std::string::npos) << "room for the third chart";

    // A run without SRT figures: the picture of two charts it always was.
    for (RunReport& report : reports) report.figures.srt.reset();
    const std::string plain = RunPlotSvg(reports, 1000, "srt.jsonl");
    EXPECT_EQ(Polylines(plain).size(), 9u);
    // The search minds case, so the file name srt.jsonl in the title does not match.
    EXPECT_EQ(plain.find("SRT"), std::string::npos);
    // The third chart takes 320 of the height, and its room goes with it.
    EXPECT_NE(plain.find("height=\"700\""), std::string::npos);
}

TEST(RunPlot, TitlesNameTheRunAndThePool) {
    std::vector<RunReport> reports{{1.0, MakeFigures(0), {}}};
    const std::string svg = RunPlotSvg(reports, 2500, "runs/a<b>&c.jsonl");
    EXPECT_TRUE(Polylines(svg).size() == 9u);  // well-formed despite the name
    EXPECT_NE(svg.find("runs/a&lt;b&gt;&amp;c.jsonl"), std::string::npos);
    // The pool is the argument, not worked out from the lists, which hold 12 + 3 + 983 = 998
    // packets in this report.
    EXPECT_NE(svg.find("in a pool of 2500 packets"), std::string::npos);
    EXPECT_NE(svg.find("delay 50 ms, drop 10 per 1000"), std::string::npos);

    const std::string empty = RunPlotSvg({}, 1000, "empty.jsonl");
    // The lines are there even without reports, only empty; at() would throw if "free" were left
    // out.
    EXPECT_EQ(Polylines(empty).at("free").size(), 0u);
    EXPECT_NE(empty.find("no reports"), std::string::npos);
}

// The title is a file's name: any bytes. The picture stays UTF-8 and XML,
// what XML cannot hold shown as U+FFFD, line ends and tabs kept.
TEST(RunPlot, AnyFileNameMakesAWellFormedTitle) {
    const std::vector<RunReport> reports{{1.0, MakeFigures(0), {}}};
    const struct {
        std::string name;
        // Broken UTF-8 gives one U+FFFD for each bad byte, so three for the encoded surrogate,
        // while U+FFFE is well-formed and gives one for its three bytes. An XML reader turns a
        // bare \r into \n, so the last name comes back whole only if its \r is written as a
        // character reference.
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
        // Decoding puts U+FFFD in place of bad bytes, so the text comes back byte for byte only if
        // it was UTF-8 already.
        EXPECT_EQ(QString::fromUtf8(svg).toUtf8().toStdString(), svg) << c.name << ": not UTF-8";
        QXmlStreamReader xml(QByteArray::fromStdString(svg));
        QString title;
        // Stops at the first text element, which has to be the title.
        while (!xml.atEnd() && title.isNull()) {
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("text")) {
                title = xml.readElementText();
            }
        }
        EXPECT_FALSE(xml.hasError()) << c.name << ": " << xml.errorString().toStdString();
        EXPECT_EQ(title, c.title) << c.name;
    }
}

// Lagwell's own file, whatever its figures: counts past 2^53, up to the
// largest 64-bit one (a NAK loss sum held there), are drawn, finite.
TEST(RunPlot, ARunFileWithTheLargestCountsIsDrawn) {
    Figures largest = MakeSrtFigures(0);
    for (TrafficFigures* traffic : {&largest.last, &largest.total}) {
        for (DirectionFigures* d : {&traffic->l2r, &traffic->r2l}) d->rdPacks = d->rdBytes = INT64_MAX;
    }
    for (SrtDirectionFigures* d : {&largest.srt->l2r, &largest.srt->r2l}) {
        // Goes through the field table, so a count added there is tried here too.
        for (const SrtCountField& field : kSrtCountFields) d->*field.member = INT64_MAX;
    }
    QTemporaryDir dir;
    const std::string run = dir.filePath("run.jsonl").toStdString();
    const std::string picture = dir.filePath("run.svg").toStdString();
    // The stream is a temporary: it is flushed and closed at the end of this statement, before the
    // file is read. The ordinary report comes first, so the largest totals are also drawn as
    // growth, and one second between the two makes the rate equal the count.
    std::ofstream(run) << ReportOutput(MakeSrtFigures(0), 1.0, true) << ReportOutput(largest, 2.0, true);
    std::string error;
    ASSERT_EQ(PlotRunFile(run, picture, error), 0) << error;
    std::ifstream in(picture);
    // The extra parentheses keep this from being read as a function declaration.
    const std::string svg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(svg.find("nan"), std::string::npos);
    EXPECT_EQ(svg.find("inf"), std::string::npos);
    const auto lines = Polylines(svg);
    // Makes sure of the second point before it is indexed.
    ASSERT_EQ(lines.at("l2r-read").size(), 2u);
    // The picture holds ten digits.
    EXPECT_NEAR(lines.at("l2r-read")[1].second / static_cast<double>(INT64_MAX), 1.0, 1e-9);
}

TEST(RunPlot, PoolSeenIsTheMostPacketsInTheListsTogether) {
    std::vector<RunReport> reports{{1.0, {}, {}}, {2.0, {}, {}}, {3.0, {}, {}}};
    reports[0].figures.fifo = {10, 5, 983};
    reports[1].figures.fifo = {400, 100, 500};
    reports[2].figures.fifo = {0, 0, 999};
    // The sums are 998, 1000 and 999. Each report is summed by itself: the greatest of each list,
    // 400 + 100 + 999, would give 1499, a pool that never was.
    EXPECT_EQ(PoolSeen(reports), 1000);
    EXPECT_EQ(PoolSeen({}), 0);

    // Three ints whose sum no int holds: the most an int holds.
    reports[1].figures.fifo = {INT_MAX, INT_MAX, INT_MAX};
    // The sum has to be made in a wider type and then held: in int it would overflow, which is
    // undefined.
    EXPECT_EQ(PoolSeen(reports), INT_MAX);
}

}  // namespace

}  // namespace lagwell
