#include "app/traffic_graph_window.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QGraphicsSimpleTextItem>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPen>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <limits>
#include <span>

namespace lagwell {

namespace {

constexpr double kTimeTickSeconds = 30;
// Above the highest rate shown, so that the line never runs along the top.
constexpr double kTrafficHeadroom = 1.1;
// Room for a third chart, and for its legend's longer names: no title,
// label or legend of the three is cut.
constexpr QSize kSizeWithSrt(960, 900);

QPen LinePen(GraphLine line) {
    const GraphLineStyle& style = StyleOf(line);
    return QPen(QColor(QString::fromLatin1(style.colour)), 2, style.dashed ? Qt::DashLine : Qt::SolidLine);
}

// A change's mark, as lagwell-cli --plot draws it: a dashed line in the
// colour of its text, which shows the command's first kMarkTextLength
// characters (the whole in its tool tip).
const QColor kMarkColour(0xb0, 0x3a, 0x2e);
constexpr qsizetype kMarkTextLength = 32;
constexpr int kMarkTextPoints = 8;

QString MarkText(const QString& text) {
    return text.size() <= kMarkTextLength ? text : text.left(kMarkTextLength) + QStringLiteral("...");
}

QChartView* MakeView(QChart* chart, QWidget* parent) {
    auto* view = new QChartView(chart, parent);
    view->setRenderHint(QPainter::Antialiasing);
    return view;
}

}  // namespace

TrafficGraphWindow::TrafficGraphWindow(int poolPackets, QWidget* parent)
    : QWidget(parent, Qt::Window), m_poolPackets(poolPackets), m_unitBox(new QComboBox(this)) {
    setWindowTitle(QStringLiteral("Lagwell: traffic graph"));

    m_unitBox->addItem(QStringLiteral("Datagrams per second"), static_cast<int>(TrafficUnit::kDatagrams));
    m_unitBox->addItem(QStringLiteral("Megabits per second"), static_cast<int>(TrafficUnit::kMegabits));
    connect(m_unitBox, &QComboBox::currentIndexChanged, this,
            [this](int index) { SetUnit(static_cast<TrafficUnit>(m_unitBox->itemData(index).toInt())); });

    QChart* traffic = MakeChart(m_trafficTime, m_trafficValue);
    m_traffic = traffic;
    // The marks' texts are placed in the chart's own coordinates.
    connect(traffic, &QChart::plotAreaChanged, this, &TrafficGraphWindow::FitMarks);
    traffic->setTitle(QStringLiteral("Traffic, each direction"));
    m_trafficValue->setTitleText(QString::fromUtf8(TrafficUnitName(m_unit)));
    for (const GraphLine line : kTrafficLines) AddLine(line, traffic, m_trafficTime, m_trafficValue);

    QChart* pool = MakeChart(m_poolTime, m_poolValue);
    pool->setTitle(QStringLiteral("Queues and free list, in a pool of %1 packets").arg(m_poolPackets));
    m_poolValue->setTitleText(QStringLiteral("packets"));
    m_poolValue->setRange(0, m_poolPackets);
    for (const GraphLine line : kPoolLines) AddLine(line, pool, m_poolTime, m_poolValue);

    QChart* srt = MakeChart(m_srtTime, m_srtValue);
    srt->setTitle(QString::fromUtf8(kSrtChartTitle));
    m_srtValue->setTitleText(QString::fromUtf8(kSrtValueTitle));
    for (const GraphLine line : kSrtLines) AddLine(line, srt, m_srtTime, m_srtValue);
    // Eight lines in one row of names: a smaller font, so that none is cut.
    QFont legendFont = srt->legend()->font();
    legendFont.setPointSizeF(legendFont.pointSizeF() * 0.75);
    srt->legend()->setFont(legendFont);
    m_srtView = MakeView(srt, this);
    m_srtView->hide();

    auto* unitRow = new QHBoxLayout;
    unitRow->addWidget(new QLabel(QStringLiteral("Traffic in:"), this));
    unitRow->addWidget(m_unitBox);
    unitRow->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(unitRow);
    layout->addWidget(MakeView(traffic, this), 1);
    layout->addWidget(MakeView(pool, this), 1);
    layout->addWidget(m_srtView, 1);
    resize(760, 640);
    FitAxes();
}

QChart* TrafficGraphWindow::MakeChart(QValueAxis*& timeAxis, QValueAxis*& valueAxis) {
    auto* chart = new QChart;
    // Below the plot, so that both charts' plots line up; each marker drawn
    // as its line, so that read (solid) and written (dashed) tell apart.
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->legend()->setMarkerShape(QLegend::MarkerShapeFromSeries);
    timeAxis = new QValueAxis(chart);
    timeAxis->setTitleText(QStringLiteral("seconds since the capture"));
    timeAxis->setLabelFormat(QStringLiteral("%.0f"));
    timeAxis->setTickType(QValueAxis::TicksDynamic);
    timeAxis->setTickAnchor(0);
    timeAxis->setTickInterval(kTimeTickSeconds);
    valueAxis = new QValueAxis(chart);
    valueAxis->setLabelFormat(QStringLiteral("%g"));
    chart->addAxis(timeAxis, Qt::AlignBottom);
    chart->addAxis(valueAxis, Qt::AlignLeft);
    return chart;
}

// The pen is set after the chart has added the series, which would give it
// the theme's.
void TrafficGraphWindow::AddLine(GraphLine line, QChart* chart, QValueAxis* timeAxis, QValueAxis* valueAxis) {
    auto* series = new QLineSeries(chart);
    series->setName(QString::fromUtf8(StyleOf(line).name));
    chart->addSeries(series);
    series->setPen(LinePen(line));
    series->attachAxis(timeAxis);
    series->attachAxis(valueAxis);
    m_series[static_cast<size_t>(line)] = series;
}

// Every line gets a point of every report, so that the span leaves them
// alike. The SRT lines' points are made here: their growth is from the
// previous report, which the span may have left.
void TrafficGraphWindow::AddReport(const Figures& figures, double secondsSinceCapture) {
    const double interval = ReportInterval(secondsSinceCapture, m_previousSeconds);
    m_reports.push_back({secondsSinceCapture, interval, figures});
    const auto add = [this](GraphLine line, QPointF point) { m_series[static_cast<size_t>(line)]->append(point); };
    for (const GraphLine line : kTrafficLines) add(line, Point(line, m_reports.back()));
    for (const GraphLine line : kPoolLines) add(line, Point(line, m_reports.back()));
    for (const GraphLine line : kSrtLines) {
        add(line, {secondsSinceCapture, SrtGraphValue(line, figures.srt, m_previousSrt, interval)});
    }
    m_previousSeconds = secondsSinceCapture;
    m_previousSrt = figures.srt;
    if (figures.srt && m_srtView->isHidden()) {
        // Open or not, the window grows where it is too small for three
        // charts, whose texts would otherwise be cut; a size the user made
        // larger stays.
        resize(size().expandedTo(kSizeWithSrt));
        m_srtView->show();
    }
    // What has left the span leaves the lines too.
    int gone = 0;
    while (m_reports.front().seconds < secondsSinceCapture - kSpanSeconds) {
        m_reports.pop_front();
        ++gone;
    }
    if (gone > 0) {
        for (QLineSeries* series : m_series) series->removePoints(0, gone);
    }
    FitAxes();
}

void TrafficGraphWindow::Clear() {
    m_reports.clear();
    m_previousSeconds = 0;
    m_previousSrt.reset();
    m_srtView->hide();
    for (QLineSeries* series : m_series) series->clear();
    ClearMarks();
    FitAxes();
}

void TrafficGraphWindow::SetUnit(TrafficUnit unit) {
    if (unit == m_unit) return;
    m_unit = unit;
    // Raises currentIndexChanged, which finds the unit already set.
    m_unitBox->setCurrentIndex(m_unitBox->findData(static_cast<int>(unit)));
    m_trafficValue->setTitleText(QString::fromUtf8(TrafficUnitName(m_unit)));
    RedrawTraffic();
}

bool TrafficGraphWindow::ShowsSrt() const { return !m_srtView->isHidden(); }

const QLineSeries& TrafficGraphWindow::Series(GraphLine line) const { return *m_series[static_cast<size_t>(line)]; }

QPointF TrafficGraphWindow::Point(GraphLine line, const Report& report) const {
    return {report.seconds, GraphValue(line, report.figures, report.interval, m_unit)};
}

void TrafficGraphWindow::RedrawTraffic() {
    for (const GraphLine line : kTrafficLines) {
        QList<QPointF> points;
        for (const Report& report : m_reports) points.append(Point(line, report));
        m_series[static_cast<size_t>(line)]->replace(points);
    }
    FitAxes();
}

// Time: from the start of the run until the span is full, then the last
// span. Traffic and SRT: from 0 to above the highest rate shown, in round
// figures.
void TrafficGraphWindow::FitAxes() {
    const double newest = m_reports.empty() ? 0 : m_reports.back().seconds;
    const double end = std::max(newest, kShortestSpanSeconds);
    const double start = std::max(0.0, end - kSpanSeconds);
    for (QValueAxis* time : {m_trafficTime, m_poolTime, m_srtTime}) time->setRange(start, end);
    FitRates(m_trafficValue, kTrafficLines);
    FitRates(m_srtValue, kSrtLines);
}

void TrafficGraphWindow::FitRates(QValueAxis* valueAxis, std::span<const GraphLine> lines) {
    double highest = 0;
    for (const GraphLine line : lines) {
        for (const QPointF& point : m_series[static_cast<size_t>(line)]->points())
            highest = std::max(highest, point.y());
    }
    valueAxis->setRange(0, highest > 0 ? highest * kTrafficHeadroom : 1);
    valueAxis->applyNiceNumbers();
    if (valueAxis == m_trafficValue) FitMarks();
}

void TrafficGraphWindow::AddChanges(const std::vector<AppliedCommand>& changes) {
    for (const AppliedCommand& change : changes) {
        auto* line = new QLineSeries(m_traffic);
        m_traffic->addSeries(line);
        line->setPen(QPen(kMarkColour, 1, Qt::DashLine));
        line->attachAxis(m_trafficTime);
        line->attachAxis(m_trafficValue);
        for (QLegendMarker* marker : m_traffic->legend()->markers(line)) marker->setVisible(false);

        const QString whole = QString::fromStdString(change.text);
        auto* text = new QGraphicsSimpleTextItem(MarkText(whole), m_traffic);
        text->setToolTip(whole);
        text->setBrush(kMarkColour);
        QFont font = text->font();
        font.setPointSize(kMarkTextPoints);
        text->setFont(font);
        text->setRotation(90);  // running down beside its line
        m_marks.push_back({change.seconds, line, text});
    }
    if (!changes.empty()) FitMarks();
}

std::vector<TrafficGraphWindow::ShownMark> TrafficGraphWindow::Marks() const {
    std::vector<ShownMark> shown;
    for (const Mark& mark : m_marks) shown.push_back({mark.line, mark.text->text()});
    return shown;
}

// Each line runs from the bottom to the top of the traffic range. Texts
// closer than a text's height go side by side instead of over each other.
void TrafficGraphWindow::FitMarks() {
    while (!m_marks.empty() && m_marks.front().seconds < m_trafficTime->min()) {
        const Mark& gone = m_marks.front();
        delete gone.text;
        m_traffic->removeSeries(gone.line);
        delete gone.line;
        m_marks.pop_front();
    }
    const double low = m_trafficValue->min();
    const double high = m_trafficValue->max();
    double lastTextX = std::numeric_limits<double>::lowest();
    for (const Mark& mark : m_marks) {
        mark.line->replace({QPointF(mark.seconds, low), QPointF(mark.seconds, high)});
        const QPointF top = m_traffic->mapToPosition(QPointF(mark.seconds, high), mark.line);
        const double height = mark.text->boundingRect().height();
        const double textX = std::max(top.x() + 3, lastTextX + height);
        lastTextX = textX;
        // Turned a quarter clockwise about its corner, the text lies left
        // of its position.
        mark.text->setPos(textX + height, top.y() + 4);
    }
}

void TrafficGraphWindow::ClearMarks() {
    for (const Mark& mark : m_marks) {
        delete mark.text;
        m_traffic->removeSeries(mark.line);
        delete mark.line;
    }
    m_marks.clear();
}

}  // namespace lagwell
