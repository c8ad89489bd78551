// SrtViewWindow: what SRT did in the run, as a live table of the SRT view's
// figures (present/srt_rows.h), one column a direction, since the capture.
// A line above it says when the conversation is not SRT, and until the
// first report.
//
// Window thread only. Like the traffic graph, it is fed the figures of each
// report by whoever makes the report, whether it is shown or not, and never
// reads the relay.
#pragma once

#include <QWidget>
#include <optional>

#include "relay/srt_figures.h"

class QLabel;
class QTableWidget;

namespace lagwell {

class SrtViewWindow : public QWidget {
    Q_OBJECT

public:
    // A separate window, owned by parent.
    explicit SrtViewWindow(QWidget* parent = nullptr);

    // One report's SRT figures; none when the conversation is not SRT.
    void ShowFigures(const std::optional<SrtFigures>& srt);
    // A new run: as before the first report.
    void Clear();

private:
    QLabel* const m_notSrt;       // shown while there are no figures
    QTableWidget* const m_table;  // a row per SRT row; columns L->R, R->L
};

}  // namespace lagwell
