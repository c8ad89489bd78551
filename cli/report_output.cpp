#include "cli/report_output.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

#include "cli/impairments_json.h"
#include "cli/srt_report.h"
#include "present/report_text.h"

namespace lagwell {

namespace {

QJsonObject DirectionJson(const DirectionFigures& d) {
    QJsonObject object;
    for (const TrafficField& field : kTrafficFields) {
        object.insert(QLatin1String(field.name), static_cast<qint64>(d.*field.member));
    }
    return object;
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
    const qsizetype room = std::max(static_cast<qsizetype>(System::kMaxWholeWrite) - CompactSize(report) - 1 - 40,
                                    static_cast<qsizetype>(kLeastChangesRoom));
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
    InsertImpairments(report, f.impairments);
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

void ReportWriter::Write(std::string text) {
    if (Owed()) WriteOn();
    if (Owed()) {
        ++m_dropped;
        return;
    }
    m_text = std::move(text);
    m_written = 0;
    WriteOn();
    if (Owed() && m_written == 0) {
        ++m_dropped;
        m_text.clear();
    }
}

// A reader gone takes no more: what is owed is left, and the run ends by
// the descriptor's hang-up.
void ReportWriter::WriteOn() {
    if (!Owed()) return;
    if (m_system.WriteOnWithoutWaiting(m_fd, m_text, m_written) != System::WriteOutcome::kNoRoom) m_text.clear();
}

std::size_t ReportWriter::GiveUp() {
    const std::size_t left = m_text.size() - m_written;
    if (Owed()) m_system.GiveUpWriting();
    m_text.clear();
    return left;
}

}  // namespace lagwell
