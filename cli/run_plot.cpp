#include "cli/run_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <span>

#include "cli/exit_status.h"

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

std::string Escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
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
            default:
                out += c;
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

// One line's points: every report's (seconds, value), placed.
std::string Points(GraphLine line, const std::vector<RunReport>& reports, const Placement& at) {
    std::string points;
    double previous = 0;  // the capture
    for (const RunReport& report : reports) {
        const double value =
            GraphValue(line, report.figures, ReportInterval(report.seconds, previous), TrafficUnit::kDatagrams);
        previous = report.seconds;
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
};

// The frame, the grid with its figures, the axes' titles, the lines and
// the legend below.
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
    const double y = plotBottom + 56;
    for (const GraphLine line : panel.lines) {
        svg += "<line x1=\"" + Number(x) + "\" y1=\"" + Number(y - 4) + "\" x2=\"" + Number(x + 24) + "\" y2=\"" +
               Number(y - 4) + "\"" + Stroke(line) + "/>\n";
        svg += Text(x + 30, y, "start", StyleOf(line).name);
        x += 30 + 8 * std::string(StyleOf(line).name).size() + 24;
    }
    return svg + "</g>\n";
}

}  // namespace

int PoolSeen(const std::vector<RunReport>& reports) {
    int pool = 0;
    for (const RunReport& report : reports) {
        const QueueSizes& fifo = report.figures.fifo;
        pool = std::max(pool, fifo.localToRemote + fifo.remoteToLocal + fifo.free);
    }
    return pool;
}

std::string RunPlotSvg(const std::vector<RunReport>& reports, int poolPackets, const std::string& title) {
    double lastSeconds = 0;
    double highestRate = 0;
    double previous = 0;
    for (const RunReport& report : reports) {
        const double interval = ReportInterval(report.seconds, previous);
        previous = report.seconds;
        lastSeconds = std::max(lastSeconds, report.seconds);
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
                  std::to_string(last.impairments.delayMs) + " ms, drop " + std::to_string(last.impairments.drop) +
                  " per 1000 at the end";
    }

    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Number(kWidth) + "\" height=\"" + Number(kHeight) +
           "\" viewBox=\"0 0 " + Number(kWidth) + " " + Number(kHeight) +
           "\" font-family=\"DejaVu Sans, Verdana, sans-serif\" font-size=\"12\" fill=\"#303030\">\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
    svg += Text(kWidth / 2, 24, "middle", title, " font-size=\"15\" font-weight=\"bold\"");
    svg += Text(kWidth / 2, 42, "middle", summary);
    svg += DrawPanel({kFirstPanelTop, "Traffic, each direction", TrafficUnitName(TrafficUnit::kDatagrams), time,
                      traffic, kTrafficLines},
                     reports);
    svg += DrawPanel({kFirstPanelTop + kPanelHeight,
                      "Queues and free list, in a pool of " + std::to_string(poolPackets) + " packets", "packets", time,
                      pool, kPoolLines},
                     reports);
    return svg + "</svg>\n";
}

int PlotRunFile(const std::string& runPath, const std::string& picturePath, std::string& error) {
    const bool fromInput = runPath == "-";
    std::ifstream file;
    if (!fromInput) {
        file.open(runPath, std::ios::binary);
        if (!file) {
            error = "can't read " + runPath;
            return kExitNoInput;
        }
    }
    std::string why;
    const auto reports = ReadRunReports(fromInput ? std::cin : file, why);
    if (!reports) {
        error =
            (fromInput ? std::string("standard input") : runPath) + ": " + why + "; not a lagwell-cli --json report";
        return kExitDataError;
    }
    // The file's name heads the picture; its folder, often a CI job's
    // temporary one, would only crowd it.
    const std::string title = fromInput ? "lagwell-cli run" : std::filesystem::path(runPath).filename().string();
    const std::string svg = RunPlotSvg(*reports, PoolSeen(*reports), title);
    if (picturePath == "-") {
        std::cout << svg << std::flush;
        if (std::cout) return kExitOk;
    } else {
        std::ofstream picture(picturePath, std::ios::binary | std::ios::trunc);
        picture << svg;
        picture.close();
        if (picture) return kExitOk;
    }
    error = "can't write " + (picturePath == "-" ? std::string("standard output") : picturePath);
    return kExitCannotCreate;
}

}  // namespace lagwell
