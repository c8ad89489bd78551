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

qsizetype CompactSize(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact).size(); }

// Lists in report as many of the changes as keep its line within one whole
// write, room kept for the count of those left off.
void InsertChanges(QJsonObject& report, const RunChanges& changes) {
    report.insert(QLatin1String("changes"), QJsonArray());
    // The line's end, and ,"changes_left_off":<20 digits>.
    const qsizetype room = static_cast<qsizetype>(System::kMaxWholeWrite) - CompactSize(report) - 1 - 40;
    QJsonArray listed;
    qsizetype used = 0;
    for (const AppliedCommand& change : changes.listed) {
        const QJsonObject entry{{"t", change.seconds}, {"command", QString::fromStdString(change.text)}};
        const qsizetype size = CompactSize(entry) + (listed.isEmpty() ? 0 : 1);
        if (used + size > room) break;
        used += size;
        listed.append(entry);
    }
    report.insert(QLatin1String("changes"), listed);
    const std::uint64_t leftOff = changes.leftOff + static_cast<std::uint64_t>(changes.listed.size() - listed.size());
    if (leftOff > 0) report.insert(QLatin1String("changes_left_off"), static_cast<qint64>(leftOff));
}

}  // namespace

std::string ReportJson(const Figures& f, double secondsSinceCapture, const RunChanges& changes) {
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
    report.insert(QLatin1String("strangers"), QJsonObject{{"l2r", static_cast<qint64>(f.strangers.l2r)},
                                                          {"r2l", static_cast<qint64>(f.strangers.r2l)}});
    // Last: the changes take the room the rest leaves.
    InsertChanges(report, changes);
    return QJsonDocument(report).toJson(QJsonDocument::Compact).toStdString();
}

std::string ReportOutput(const Figures& figures, double secondsSinceCapture, bool json, const RunChanges& changes,
                         bool srtLines) {
    if (json) return ReportJson(figures, secondsSinceCapture, changes) + "\n";
    // The window's lines end in "\r\n"; the last "\n" makes the empty line
    // that ends the report.
    std::string text = ReportText(figures);
    std::erase(text, '\r');
    if (srtLines) text += SrtLines(figures.srt);
    return text + "\n";
}

System::WriteOutcome WriteReport(System& system, int fd, const Figures& figures, double secondsSinceCapture, bool json,
                                 const RunChanges& changes, bool srtLines) {
    return system.WriteWithoutWaiting(fd, ReportOutput(figures, secondsSinceCapture, json, changes, srtLines));
}

}  // namespace lagwell
