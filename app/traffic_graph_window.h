// TrafficGraphWindow: the shape of a run over its last three minutes, as
// two charts: the datagrams (or megabits) read and written each second in
// each direction, and the sizes of the two queues and of the free list
// against the size of the pool. A run whose conversation is SRT has a third:
// SRT's retransmissions, NAKs and recoveries each second. The traffic chart
// marks each change applied to the run (a control command) with a dashed
// vertical line and its text, as lagwell-cli --plot does.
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
#include <vector>

#include "present/graph_lines.h"
#include "relay/figures.h"
#include "run/control_command.h"

class QChart;
class QChartView;
class QGraphicsSimpleTextItem;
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
    // The changes a report lists, each marked at its time until it leaves
    // the span; given after the report's figures.
    void AddChanges(const std::vector<AppliedCommand>& changes);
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

    // A change's mark as drawn, for a look: its line, of two points at the
    // change's time, and the text beside it.
    struct ShownMark {
        const QLineSeries* line;
        QString text;
    };
    std::vector<ShownMark> Marks() const;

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
    // The marks that left the span are dropped, the rest placed over the
    // traffic chart's range as it is now.
    void FitMarks();
    void ClearMarks();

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

    // A change's mark: a line on the traffic chart, owned by it, and its
    // text, an item of the chart's scene owned by the chart.
    struct Mark {
        double seconds;
        QLineSeries* line;
        QGraphicsSimpleTextItem* text;
    };
    QChart* m_traffic = nullptr;
    std::deque<Mark> m_marks;  // oldest first
};

}  // namespace lagwell
