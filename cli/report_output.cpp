#include "cli/report_output.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

#include "cli/srt_report.h"
#include "relay/report_text.h"

namespace lagwell {

namespace {

QJsonObject DirectionJson(const DirectionFigures& d) {
    return {{"rd_bytes", static_cast<qint64>(d.rdBytes)},
            {"wr_bytes", static_cast<qint64>(d.wrBytes)},
            {"rd_packs", static_cast<qint64>(d.rdPacks)},
            {"wr_packs", static_cast<qint64>(d.wrPacks)},
            {"queue_drops", static_cast<qint64>(d.queueDrops)}};
}

QJsonObject TrafficJson(const TrafficFigures& t) {
    return {{"l2r", DirectionJson(t.l2r)}, {"r2l", DirectionJson(t.r2l)}};
}

}  // namespace

std::string ReportJson(const Figures& f, double secondsSinceCapture) {
    QJsonObject report{
        {"t", secondsSinceCapture},
        {"fifo", QJsonObject{{"local_to_remote", f.fifo.localToRemote},
                             {"remote_to_local", f.fifo.remoteToLocal},
                             {"free", f.fifo.free}}},
        {"last", TrafficJson(f.last)},
        {"total", TrafficJson(f.total)},
    };
    for (const ImpairmentRow& row : kImpairmentRows) {
        report.insert(QLatin1String(row.name), f.impairments.*row.field);
    }
    // The drop figure counts the chosen slots when there are.
    report.insert(QLatin1String("drop"), DropsPerCycle(f.impairments));
    QJsonValue chosen;  // null: the burst map of the drop count
    if (f.impairments.dropSlots) {
        QJsonArray list;
        for (const int slot : f.impairments.dropSlots->Slots()) list.append(slot);
        chosen = list;
    }
    report.insert(QLatin1String("drop_slots"), chosen);
    report.insert(QLatin1String("srt"), SrtJson(f.srt));
    return QJsonDocument(report).toJson(QJsonDocument::Compact).toStdString();
}

std::string ReportOutput(const Figures& figures, double secondsSinceCapture, bool json, bool srtLines) {
    if (json) return ReportJson(figures, secondsSinceCapture) + "\n";
    // The window's lines end in "\r\n"; the last "\n" makes the empty line
    // that ends the report.
    std::string text = ReportText(figures);
    std::erase(text, '\r');
    if (srtLines) text += SrtLines(figures.srt);
    return text + "\n";
}

System::WriteOutcome WriteReport(System& system, int fd, const Figures& figures, double secondsSinceCapture, bool json,
                                 bool srtLines) {
    return system.WriteWithoutWaiting(fd, ReportOutput(figures, secondsSinceCapture, json, srtLines));
}

}  // namespace lagwell
