#include "cli/run_plot.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <new>
#include <optional>
#include <span>

#include "cli/byte_text.h"
#include "cli/exit_status.h"
#include "cli/picture_file.h"
#include "sys/text_cut.h"

namespace lagwell {

namespace {

// The picture's geometry, in SVG user units (pixels).
constexpr double kWidth = 900;
constexpr double kHeight = 700;
constexpr double kPlotLeft = 80;
constexpr double kPlotRight = 870;
constexpr double kPlotHeight = 200;
constexpr double kFirstPanelTop = 60;
constexpr double kPanelHeight = 320;
constexpr double kTrafficHeadroom = 1.1;  // as the window's graph
constexpr double kLegendRowHeight = 18;

// An axis from 0 to max in steps of 1, 2 or 5 times a power of ten.
struct Axis {
    double max;
    double step;
};

Axis RoundAxis(double highest, int steps) {
    if (!(highest > 0)) highest = 1;
    const double rough = highest / steps;
    const double magnitude = std::pow(10.0, std::floor(std::log10(rough)));
    double step = magnitude * 10;
    for (const double factor : {1.0, 2.0, 5.0}) {
        if (magnitude * factor >= rough) {
            step = magnitude * factor;
            break;
        }
    }
    return {std::ceil(highest / step - 1e-9) * step, step};
}

// Plain decimal, as short as it is exact to ten digits; never a locale's
// separators.
std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.10g", value);
    return text;
}

// text as XML character data, in UTF-8: the markup characters as entities,
// and whatever is no valid XML 1.0 character (a control character, a byte
// that is no part of valid UTF-8, U+FFFE, U+FFFF) as U+FFFD. A file's name
// may hold any of them.
std::string Escaped(const std::string& text) {
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t start = at;
        const std::optional<char32_t> code = lagwell::NextCodePoint(text, at);
        if (!code || (*code < 0x20 && *code != '\t' && *code != '\n' && *code != '\r') || *code == 0xFFFE ||
            *code == 0xFFFF) {
            out += "\uFFFD";
            continue;
        }
        switch (*code) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            // A parser folds line ends into one \n: as references, they stay.
            case '\t':
                out += "&#9;";
                break;
            case '\n':
                out += "&#10;";
                break;
            case '\r':
                out += "&#13;";
                break;
            default:
                out.append(text, start, at - start);
        }
    }
    return out;
}

std::string Text(double x, double y, const char* anchor, const std::string& text, const char* more = "") {
    return "<text x=\"" + Number(x) + "\" y=\"" + Number(y) + "\" text-anchor=\"" + anchor + "\"" + more + ">" +
           Escaped(text) + "</text>\n";
}

std::string HorizontalLine(double x1, double x2, double y, const char* colour) {
    return "<line x1=\"" + Number(x1) + "\" y1=\"" + Number(y) + "\" x2=\"" + Number(x2) + "\" y2=\"" + Number(y) +
           "\" stroke=\"" + colour + "\"/>\n";
}

std::string VerticalLine(double x, double y1, double y2, const char* colour) {
    return "<line x1=\"" + Number(x) + "\" y1=\"" + Number(y1) + "\" x2=\"" + Number(x) + "\" y2=\"" + Number(y2) +
           "\" stroke=\"" + colour + "\"/>\n";
}

std::string Stroke(GraphLine line) {
    std::string stroke = std::string(" fill=\"none\" stroke=\"") + StyleOf(line).colour +
                         "\" stroke-width=\"2\" stroke-linejoin=\"round\"";
    if (StyleOf(line).dashed) stroke += " stroke-dasharray=\"6 4\"";
    return stroke;
}

// Where a chart's figures land: x = originX + seconds * scaleX, y =
// originY + value * scaleY (scaleY is negative: values go up).
struct Placement {
    double originX;
    double originY;
    double scaleX;
    double scaleY;
};

// A line's value for one report; previous is the report before it (none:
// the capture).
double LineValue(GraphLine line, const RunReport& report, const RunReport* previous) {
    const double interval = ReportInterval(report.seconds, previous ? previous->seconds : 0);
    if (std::ranges::find(kSrtLines, line) != kSrtLines.end()) {
        return SrtGraphValue(line, report.figures.srt, previous ? previous->figures.srt : std::nullopt, interval);
    }
    return GraphValue(line, report.figures, interval, TrafficUnit::kDatagrams);
}

// One line's points: every report's (seconds, value), placed.
std::string Points(GraphLine line, const std::vector<RunReport>& reports, const Placement& at) {
    std::string points;
    const RunReport* previous = nullptr;  // the capture
    for (const RunReport& report : reports) {
        const double value = LineValue(line, report, previous);
        previous = &report;
        if (!points.empty()) points += ' ';
        points += Number(at.originX + report.seconds * at.scaleX) + "," + Number(at.originY + value * at.scaleY);
    }
    return points;
}

struct Panel {
    double top;
    std::string title;
    std::string valueTitle;
    Axis time;
    Axis value;
    std::span<const GraphLine> lines;
    std::span<const AppliedCommand> marks;  // drawn as vertical marks with their text
};

// A mark's text: the command's first kMarkTextBytes bytes (cut on a
// character's start), the whole in its title.
constexpr std::size_t kMarkTextBytes = 32;
// Texts closer than this go side by side instead of over each other.
constexpr double kMarkTextGap = 11;

std::string MarkText(const std::string& text) {
    if (text.size() <= kMarkTextBytes) return text;
    return text.substr(0, Utf8CutAt(text, kMarkTextBytes)) + "...";
}

// Each command at its time: a dashed vertical line over the chart, its text
// running down beside it; data-t holds the time, to be read back.
std::string DrawMarks(std::span<const AppliedCommand> marks, const Axis& time, double plotTop, double plotBottom) {
    if (marks.empty()) return {};
    std::string svg = "<g class=\"changes\" fill=\"#b03a2e\" font-size=\"10\">\n";
    double lastTextX = -kMarkTextGap;
    for (const AppliedCommand& mark : marks) {
        const double x = kPlotLeft + mark.seconds / time.max * (kPlotRight - kPlotLeft);
        svg += "<line x1=\"" + Number(x) + "\" y1=\"" + Number(plotTop) + "\" x2=\"" + Number(x) + "\" y2=\"" +
               Number(plotBottom) + "\" stroke=\"#b03a2e\" stroke-dasharray=\"3 3\" data-t=\"" + Number(mark.seconds) +
               "\"/>\n";
        const double textX = std::max(x + 3, lastTextX + kMarkTextGap);
        lastTextX = textX;
        svg += "<text transform=\"translate(" + Number(textX) + " " + Number(plotTop + 4) + ") rotate(90)\">" +
               Escaped(MarkText(mark.text)) + "<title>" + Escaped(mark.text) + "</title></text>\n";
    }
    return svg + "</g>\n";
}

// The frame, the grid with its figures, the marks, the axes' titles, the
// lines and the legend below.
std::string DrawPanel(const Panel& panel, const std::vector<RunReport>& reports) {
    const double plotTop = panel.top + 30;
    const double plotBottom = plotTop + kPlotHeight;
    const double plotWidth = kPlotRight - kPlotLeft;
    std::string svg = "<g class=\"chart\">\n";
    svg += Text((kPlotLeft + kPlotRight) / 2, panel.top + 14, "middle", panel.title, " font-weight=\"bold\"");

    for (double v = 0; v <= panel.value.max * (1 + 1e-9); v += panel.value.step) {
        const double y = plotBottom - v / panel.value.max * kPlotHeight;
        svg += HorizontalLine(kPlotLeft, kPlotRight, y, "#e0e0e0");
        svg += Text(kPlotLeft - 6, y + 4, "end", Number(v));
    }
    for (double t = 0; t <= panel.time.max * (1 + 1e-9); t += panel.time.step) {
        const double x = kPlotLeft + t / panel.time.max * plotWidth;
        svg += VerticalLine(x, plotTop, plotBottom, "#e0e0e0");
        svg += Text(x, plotBottom + 16, "middle", Number(t));
    }
    svg += "<rect x=\"" + Number(kPlotLeft) + "\" y=\"" + Number(plotTop) + "\" width=\"" + Number(plotWidth) +
           "\" height=\"" + Number(kPlotHeight) + "\" fill=\"none\" stroke=\"#909090\"/>\n";
    svg += DrawMarks(panel.marks, panel.time, plotTop, plotBottom);
    svg += Text((kPlotLeft + kPlotRight) / 2, plotBottom + 34, "middle", "seconds since the capture");
    svg += "<text transform=\"translate(24 " + Number(plotTop + kPlotHeight / 2) +
           ") rotate(-90)\" text-anchor=\"middle\">" + Escaped(panel.valueTitle) + "</text>\n";

    // The lines, in a group that tells where the figures land.
    const Placement at{kPlotLeft, plotBottom, plotWidth / panel.time.max, -kPlotHeight / panel.value.max};
    svg += "<g class=\"lines\" data-origin=\"" + Number(at.originX) + " " + Number(at.originY) + "\" data-scale=\"" +
           Number(at.scaleX) + " " + Number(at.scaleY) + "\">\n";
    for (const GraphLine line : panel.lines) {
        svg += std::string("<polyline id=\"") + StyleOf(line).id + "\"" + Stroke(line) + " points=\"" +
               Points(line, reports, at) + "\"><title>" + Escaped(StyleOf(line).name) + "</title></polyline>\n";
    }
    svg += "</g>\n";

    double x = kPlotLeft;
    double y = plotBottom + 56;
    for (const GraphLine line : panel.lines) {
        // An entry that would run past the picture's edge starts a row below.
        const double width = 30 + 8 * std::string(StyleOf(line).name).size();
        if (x > kPlotLeft && x + width > kWidth) {
            x = kPlotLeft;
            y += kLegendRowHeight;
        }
        svg += "<line x1=\"" + Number(x) + "\" y1=\"" + Number(y - 4) + "\" x2=\"" + Number(x + 24) + "\" y2=\"" +
               Number(y - 4) + "\"" + Stroke(line) + "/>\n";
        svg += Text(x + 30, y, "start", StyleOf(line).name);
        x += width + 24;
    }
    return svg + "</g>\n";
}

// The highest value of the lines over the run.
double Highest(std::span<const GraphLine> lines, const std::vector<RunReport>& reports) {
    double highest = 0;
    const RunReport* previous = nullptr;
    for (const RunReport& report : reports) {
        for (const GraphLine line : lines) highest = std::max(highest, LineValue(line, report, previous));
        previous = &report;
    }
    return highest;
}

// The SRT chart, below the other two, for a run with SRT figures: an SRT
// conversation's reports all have them. "" for any other run, whose picture
// stays as it was before SRT was charted.
std::string SrtPanel(const std::vector<RunReport>& reports, const Axis& time) {
    if (std::ranges::none_of(reports, [](const RunReport& report) { return report.figures.srt.has_value(); })) {
        return {};
    }
    return DrawPanel({kFirstPanelTop + 2 * kPanelHeight,
                      kSrtChartTitle,
                      kSrtValueTitle,
                      time,
                      RoundAxis(Highest(kSrtLines, reports) * kTrafficHeadroom, 5),
                      kSrtLines,
                      {}},
                     reports);
}

// The run's file, closed on every way out of PlotRunFile; -1: none.
struct ClosedOnExit {
    int fd;
    ~ClosedOnExit() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

int PoolSeen(const std::vector<RunReport>& reports) {
    // Summed wide: three ints need not fit in one.
    std::int64_t pool = 0;
    for (const RunReport& report : reports) {
        const QueueSizes& fifo = report.figures.fifo;
        pool = std::max(pool, std::int64_t{fifo.localToRemote} + fifo.remoteToLocal + fifo.free);
    }
    return static_cast<int>(std::min<std::int64_t>(pool, std::numeric_limits<int>::max()));
}

std::string RunPlotSvg(const std::vector<RunReport>& reports, int poolPackets, const std::string& title) {
    double lastSeconds = 0;
    double highestRate = 0;
    double previous = 0;
    std::vector<AppliedCommand> changes;
    for (const RunReport& report : reports) {
        const double interval = ReportInterval(report.seconds, previous);
        previous = report.seconds;
        lastSeconds = std::max(lastSeconds, report.seconds);
        for (const AppliedCommand& change : report.changes) {
            lastSeconds = std::max(lastSeconds, change.seconds);
            changes.push_back(change);
        }
        for (const GraphLine line : kTrafficLines) {
            highestRate = std::max(highestRate, GraphValue(line, report.figures, interval, TrafficUnit::kDatagrams));
        }
    }
    const Axis time = RoundAxis(lastSeconds, 10);
    const Axis traffic = RoundAxis(highestRate * kTrafficHeadroom, 5);
    const Axis pool{static_cast<double>(std::max(poolPackets, 1)), RoundAxis(std::max(poolPackets, 1), 5).step};

    std::string summary = "no reports";
    if (!reports.empty()) {
        const Figures& last = reports.back().figures;
        summary = std::to_string(reports.size()) + " reports over " + Number(lastSeconds) + " s; delay " +
                  std::to_string(last.impairments.l2r.delayMs) + " ms, drop " +
                  std::to_string(last.impairments.l2r.drop) + " per 1000 at the end";
    }

    const std::string srtPanel = SrtPanel(reports, time);
    const double height = srtPanel.empty() ? kHeight : kHeight + kPanelHeight;

    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Number(kWidth) + "\" height=\"" + Number(height) +
           "\" viewBox=\"0 0 " + Number(kWidth) + " " + Number(height) +
           "\" font-family=\"DejaVu Sans, Verdana, sans-serif\" font-size=\"12\" fill=\"#303030\">\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
    svg += Text(kWidth / 2, 24, "middle", title, " font-size=\"15\" font-weight=\"bold\"");
    svg += Text(kWidth / 2, 42, "middle", summary);
    svg += DrawPanel({kFirstPanelTop, "Traffic, each direction", TrafficUnitName(TrafficUnit::kDatagrams), time,
                      traffic, kTrafficLines, changes},
                     reports);
    svg += DrawPanel({kFirstPanelTop + kPanelHeight,
                      "Queues and free list, in a pool of " + std::to_string(poolPackets) + " packets",
                      "packets",
                      time,
                      pool,
                      kPoolLines,
                      {}},
                     reports);
    return svg + srtPanel + "</svg>\n";
}

int PlotRunFile(const std::string& runPath, const std::string& picturePath, std::string& error) {
    const bool fromInput = runPath == "-";
    const std::string runName = fromInput ? std::string("standard input") : runPath;
    if (lagwell::PictureReplacesRun(runPath, picturePath)) {
        error = "--plot can't write the picture over the run's reports: '" + picturePath + "' is '" + runName + "'";
        return kExitUsage;
    }
    // Whatever the input holds, the program holds at most a line of it
    // beyond the reports; memory can still run out with very many of them.
    try {
        const int fd = fromInput ? STDIN_FILENO : ::open(runPath.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            error = "can't read " + runPath + ": " + std::strerror(errno);
            return kExitNoInput;
        }
        const ClosedOnExit closer{fromInput ? -1 : fd};
        const RunReportsRead read = ReadRunReports(fd);
        if (read.outcome == RunRead::kReadFailed) {
            error = "can't read " + runName + ": " + read.error;
            return kExitNoInput;
        }
        if (read.outcome == RunRead::kNotAReport) {
            error = runName + ": " + read.error + "; not a lagwell-cli --json report";
            return kExitDataError;
        }
        // The file's name heads the picture; its folder, often a CI job's
        // temporary one, would only crowd it.
        const std::string title = fromInput ? "lagwell-cli run" : std::filesystem::path(runPath).filename().string();
        std::string why;
        if (!lagwell::WritePicture(picturePath, RunPlotSvg(read.reports, PoolSeen(read.reports), title), why)) {
            error = "can't write " + (picturePath == "-" ? std::string("standard output") : picturePath) + ": " + why;
            return kExitCannotCreate;
        }
        return kExitOk;
    } catch (const std::bad_alloc&) {
        error = "out of memory for the picture of " + runName;
        return kExitInternal;
    }
}

}  // namespace lagwell
