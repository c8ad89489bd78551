// TrafficGraphWindow: the shape of a run over its last three minutes, as
// two charts: the datagrams (or megabits) read and written each second in
// each direction, and the sizes of the two queues and of the free list
// against the size of the pool. A run whose conversation is SRT has a third:
// SRT's retransmissions, NAKs and recoveries each second.
//
// Window thread only. It is fed the figures of each report, the very
// snapshot the report text is made of, by whoever makes the report; it
// never reads the relay, let alone a worker. It keeps the reports of the
// span shown, so that switching the traffic unit redraws what is there.
#pragma once

#include <QWidget>
#include <array>
#include <deque>
#include <optional>
#include <span>

#include "present/graph_lines.h"
#include "relay/figures.h"

class QChart;
class QChartView;
class QComboBox;
class QLineSeries;
class QValueAxis;

namespace lagwell {

class TrafficGraphWindow : public QWidget {
    Q_OBJECT

public:
    // The time axis shows this many seconds once the run is that long; a
    // shorter run shows at least kShortestSpanSeconds.
    static constexpr double kSpanSeconds = 180;
    static constexpr double kShortestSpanSeconds = 60;

    // poolPackets: the pool the queues fill, the top of their chart. A
    // separate window, owned by parent.
    explicit TrafficGraphWindow(int poolPackets, QWidget* parent = nullptr);

    // One report: its figures and the seconds since the client was
    // captured, which grow from one report to the next within a run.
    void AddReport(const Figures& figures, double secondsSinceCapture);
    // A new run: nothing shown, no SRT chart, the next report's interval
    // and SRT growth counted from the capture.
    void Clear();

    // Whether the SRT chart is part of the window: from the first report
    // with SRT figures until Clear.
    bool ShowsSrt() const;

    void SetUnit(TrafficUnit unit);
    TrafficUnit Unit() const { return m_unit; }

    // A line as drawn, for a look: its points (seconds, value) and, through
    // attachedAxes(), the axes of its chart.
    const QLineSeries& Series(GraphLine line) const;

private:
    struct Report {
        double seconds;
        double interval;
        Figures figures;
    };

    QChart* MakeChart(QValueAxis*& timeAxis, QValueAxis*& valueAxis);
    void AddLine(GraphLine line, QChart* chart, QValueAxis* timeAxis, QValueAxis* valueAxis);
    QPointF Point(GraphLine line, const Report& report) const;
    void RedrawTraffic();
    void FitAxes();
    void FitRates(QValueAxis* valueAxis, std::span<const GraphLine> lines);

    const int m_poolPackets;
    TrafficUnit m_unit = TrafficUnit::kDatagrams;
    std::deque<Report> m_reports;             // the span shown, oldest first
    double m_previousSeconds = 0;             // the previous report's time; 0: the capture
    std::optional<SrtFigures> m_previousSrt;  // the previous report's; none: the capture

    QComboBox* m_unitBox;
    QValueAxis* m_trafficTime;
    QValueAxis* m_trafficValue;
    QValueAxis* m_poolTime;
    QValueAxis* m_poolValue;
    QValueAxis* m_srtTime;
    QValueAxis* m_srtValue;
    QChartView* m_srtView;
    std::array<QLineSeries*, kTrafficLines.size() + kPoolLines.size() + kSrtLines.size()> m_series{};  // by GraphLine
};

}  // namespace lagwell
