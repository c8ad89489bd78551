#include "cli/run_reports.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace lagwell {

namespace {

// A JSON number holds any count a run can reach exactly (below 2^53).
bool ReadCount(const QJsonObject& object, const char* key, std::int64_t& count) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isDouble()) return false;
    count = static_cast<std::int64_t>(value.toDouble());
    return true;
}

bool ReadCount(const QJsonObject& object, const char* key, int& count) {
    std::int64_t wide = 0;
    if (!ReadCount(object, key, wide)) return false;
    count = static_cast<int>(wide);
    return true;
}

bool ReadDirection(const QJsonObject& traffic, const char* key, DirectionFigures& d) {
    const QJsonObject direction = traffic.value(QLatin1String(key)).toObject();
    return ReadCount(direction, "rd_bytes", d.rdBytes) && ReadCount(direction, "wr_bytes", d.wrBytes) &&
           ReadCount(direction, "rd_packs", d.rdPacks) && ReadCount(direction, "wr_packs", d.wrPacks);
}

bool ReadTraffic(const QJsonObject& report, const char* key, TrafficFigures& t) {
    const QJsonObject traffic = report.value(QLatin1String(key)).toObject();
    return ReadDirection(traffic, "l2r", t.l2r) && ReadDirection(traffic, "r2l", t.r2l);
}

// The reason a line is not a report, or empty when it is one.
std::string ReadReport(const std::string& line, RunReport& report) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(line), &parseError);
    if (!document.isObject()) return "not a JSON object";
    const QJsonObject object = document.object();
    const QJsonValue seconds = object.value(QLatin1String("t"));
    if (!seconds.isDouble()) return "no time \"t\"";
    report.seconds = seconds.toDouble();
    Figures& f = report.figures;
    const QJsonObject fifo = object.value(QLatin1String("fifo")).toObject();
    // The values in force: those of every release are in every report;
    // a run made before an impairment existed did without it.
    for (const ImpairmentRow& row : kImpairmentRows) {
        if (!ReadCount(object, row.name, f.impairments.*row.field) && (row.alwaysStored || object.contains(row.name))) {
            return "a figure of the report is missing";
        }
    }
    if (!ReadCount(fifo, "local_to_remote", f.fifo.localToRemote) ||
        !ReadCount(fifo, "remote_to_local", f.fifo.remoteToLocal) || !ReadCount(fifo, "free", f.fifo.free) ||
        !ReadTraffic(object, "last", f.last) || !ReadTraffic(object, "total", f.total)) {
        return "a figure of the report is missing";
    }
    return {};
}

}  // namespace

std::optional<std::vector<RunReport>> ReadRunReports(std::istream& in, std::string& error) {
    std::vector<RunReport> reports;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        RunReport report;
        const std::string reason = ReadReport(line, report);
        if (!reason.empty()) {
            error = "line " + std::to_string(number) + ": " + reason;
            return std::nullopt;
        }
        reports.push_back(report);
    }
    return reports;
}

}  // namespace lagwell
