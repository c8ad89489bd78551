#include "cli/run_reports.h"

#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include "cli/impairments_json.h"
#include "relay/relay.h"

namespace lagwell {

namespace {

// A count is a signed 64-bit figure: every whole number up to its largest
// can be written, and JSON numbers are read back exactly.
constexpr std::int64_t kLargestCount = INT64_MAX;

std::string WholeNumber(double value) { return std::to_string(static_cast<long long>(value)); }

// The value at a dotted path of the report: "fifo.free", "last.l2r.rd_bytes".
QJsonValue At(const QJsonObject& report, std::string_view path) {
    QJsonValue value = report;
    for (;;) {
        const std::size_t dot = path.find('.');
        const std::string_view key = path.substr(0, dot);
        value = value.toObject().value(QLatin1String(key.data(), static_cast<qsizetype>(key.size())));
        if (dot == std::string_view::npos) return value;
        path.remove_prefix(dot + 1);
    }
}

// Reads the whole number 0..high at path into count: the reason it is not
// one, or empty. A number beyond 2^53 is read as the integer the text holds,
// never through a double that would round it; one no 64-bit count holds
// (1e300, 2^64) is none.
template <typename Count>
std::string ReadCount(const QJsonObject& report, const std::string& path, std::int64_t high, Count& count) {
    const QJsonValue value = At(report, path);
    if (!value.isDouble()) return "a figure of the report is missing";
    const double number = value.toDouble();
    const qint64 whole = value.toInteger(-1);
    if (!(number >= 0) || std::floor(number) != number || whole < 0 || whole > high) {
        return "\"" + path + "\" is not a whole number 0.." + std::to_string(high);
    }
    count = static_cast<Count>(whole);
    return {};
}

// The report's "changes", when it has them: each {t, command}, a time a run
// can write and a command no longer than a run lists. The reason they are
// not, or empty.
std::string ReadChanges(const QJsonObject& report, std::vector<AppliedCommand>& changes) {
    const QJsonValue value = report.value(QLatin1String("changes"));
    if (value.isUndefined()) return {};
    if (!value.isArray()) return "\"changes\" is not a list";
    for (const QJsonValue entry : value.toArray()) {
        const QJsonValue seconds = entry.toObject().value(QLatin1String("t"));
        const QJsonValue command = entry.toObject().value(QLatin1String("command"));
        if (!seconds.isDouble() || !command.isString()) return "a change is not {\"t\", \"command\"}";
        const double t = seconds.toDouble();
        if (!(t >= 0 && t <= kLongestRunSeconds)) {
            return "a change's time \"t\" is not 0.." + WholeNumber(kLongestRunSeconds) + " seconds";
        }
        std::string text = command.toString().toStdString();
        if (text.size() > kLongestReportedCommand) {
            return "a change's command is longer than " + std::to_string(kLongestReportedCommand) + " bytes";
        }
        changes.push_back({t, std::move(text)});
    }
    return {};
}

// The SRT view's times: below a century, the longest run, in ms.
constexpr double kLongestMs = kLongestRunSeconds * 1000;
constexpr const char* kMissingFigure = "a figure of the report is missing";

// Reads the time at path, null (none) or 0..kLongestMs, into ms: the reason
// it is not one, or empty.
std::string ReadMs(const QJsonObject& report, const std::string& path, std::optional<double>& ms) {
    const QJsonValue value = At(report, path);
    if (value.isUndefined()) return kMissingFigure;
    if (value.isNull()) {
        ms.reset();
        return {};
    }
    const double number = value.toDouble();
    if (!value.isDouble() || !(number >= 0 && number <= kLongestMs)) {
        return "\"" + path + "\" is not null or 0.." + WholeNumber(kLongestMs) + " ms";
    }
    ms = number;
    return {};
}

// Reads the times at path, null or {p50, p99, max}, into p50, p99 and max:
// the reason they are not, or empty. Absent, they are missing unless
// optional.
std::string ReadTimes(const QJsonObject& report, const std::string& path, bool optional, std::optional<double>& p50,
                      std::optional<double>& p99, std::optional<double>& max) {
    const QJsonValue times = At(report, path);
    if (times.isUndefined()) return optional ? std::string() : kMissingFigure;
    if (times.isNull()) return {};
    if (!times.isObject()) return "\"" + path + "\" is not an object or null";
    for (const auto& [key, ms] : {std::pair{".p50", &p50}, std::pair{".p99", &p99}, std::pair{".max", &max}}) {
        if (std::string reason = ReadMs(report, path + key, *ms); !reason.empty()) return reason;
    }
    return {};
}

// Reads one direction of "srt" at way ("srt.l2r"): the reason it is not
// one, or empty. The figures that came after the first SRT view's may be
// absent.
std::string ReadSrtDirection(const QJsonObject& report, const std::string& way, SrtDirectionFigures& d) {
    for (const SrtCountField& field : kSrtCountFields) {
        const std::string path = way + "." + (field.group ? std::string(field.group) + "." : "") + field.name;
        if (!field.always && At(report, path).isUndefined()) continue;
        if (std::string reason = ReadCount(report, path, kLargestCount, d.*field.member); !reason.empty()) {
            return reason;
        }
    }
    if (std::string reason =
            ReadTimes(report, way + ".recovery_ms", false, d.recoveryP50Ms, d.recoveryP99Ms, d.recoveryMaxMs);
        !reason.empty()) {
        return reason;
    }
    if (std::string reason = ReadTimes(report, way + ".recovery_late_ms", true, d.recoveryLateP50Ms,
                                       d.recoveryLateP99Ms, d.recoveryLateMaxMs);
        !reason.empty()) {
        return reason;
    }
    if (!At(report, way + ".latency_ms").isUndefined()) {
        if (std::string reason = ReadMs(report, way + ".latency_ms", d.latencyMs); !reason.empty()) return reason;
    }
    return ReadMs(report, way + ".rtt_ms", d.rttMs);
}

// Reads "srt" into srt: none when it is null (no SRT conversation) or
// absent (a run written before the SRT view). The reason it is neither nor
// a whole SRT view, or empty.
std::string ReadSrt(const QJsonObject& report, std::optional<SrtFigures>& srt) {
    const QJsonValue value = report.value(QLatin1String("srt"));
    if (value.isUndefined() || value.isNull()) return {};
    if (!value.isObject()) return "\"srt\" is not an object or null";
    SrtFigures& figures = srt.emplace();
    if (std::string reason = ReadSrtDirection(report, "srt.l2r", figures.l2r); !reason.empty()) return reason;
    return ReadSrtDirection(report, "srt.r2l", figures.r2l);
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
    if (!(report.seconds >= 0 && report.seconds <= kLongestRunSeconds)) {
        return "time \"t\" is not 0.." + WholeNumber(kLongestRunSeconds) + " seconds";
    }

    // The first figure that is missing or out of range is the one told.
    std::string reason;
    const auto count = [&](const std::string& path, std::int64_t high, auto& field) {
        if (reason.empty()) reason = ReadCount(object, path, high, field);
    };
    // Present unless optional: a report written before a figure existed did
    // without it.
    const auto countIf = [&](bool required, const std::string& path, std::int64_t high, auto& field) {
        if (required || !At(object, path).isUndefined()) count(path, high, field);
    };
    Figures& f = report.figures;
    // The values in force: those of the first release are in every report.
    // A row with decimals is written in its units ("loss": 1.5), read back
    // to the whole number it holds.
    const auto rowIf = [&](const ImpairmentRow& row, bool required, const std::string& path, int& field) {
        if (row.decimals == 0) {
            countIf(required, path, row.high, field);
            return;
        }
        const QJsonValue value = At(object, path);
        if (!reason.empty() || value.isUndefined()) return;
        const double scale = std::pow(10.0, row.decimals);
        const double units = value.toDouble(-1);
        if (!value.isDouble() || !(units >= 0 && units * scale <= row.high)) {
            reason = "\"" + path + "\" is not a number " + RowRangeText(row);
            return;
        }
        field = static_cast<int>(std::lround(units * scale));
    };
    for (const ImpairmentRow& row : kImpairmentRows) {
        rowIf(row, row.alwaysStored, JsonName(row.name).toStdString(), f.impairments.l2r.*row.field);
    }
    // The way back's values, in reports that tell each direction's; else
    // the way out's.
    f.impairments.r2l = f.impairments.l2r;
    for (const ImpairmentRow& row : kImpairmentRows) {
        rowIf(row, false, "link.r2l." + JsonName(row.name).toStdString(), f.impairments.r2l.*row.field);
    }
    // No queue holds more than the largest pool; nor do the three together,
    // which keeps their sum far inside an int.
    count("fifo.local_to_remote", Relay::kMaxPoolPackets, f.fifo.localToRemote);
    count("fifo.remote_to_local", Relay::kMaxPoolPackets, f.fifo.remoteToLocal);
    count("fifo.free", Relay::kMaxPoolPackets, f.fifo.free);
    for (const auto& [name, traffic] : {std::pair{"last", &f.last}, std::pair{"total", &f.total}}) {
        for (const auto& [way, d] : {std::pair{".l2r", &traffic->l2r}, std::pair{".r2l", &traffic->r2l}}) {
            const std::string direction = name + std::string(way);
            for (const TrafficField& field : kTrafficFields) {
                countIf(field.inEveryReport, direction + "." + field.name, kLargestCount, d->*field.member);
            }
        }
    }
    countIf(false, "strangers.l2r", kLargestCount, f.strangers.l2r);
    countIf(false, "strangers.r2l", kLargestCount, f.strangers.r2l);
    if (reason.empty()) reason = ReadSrt(object, f.srt);
    if (!reason.empty()) return reason;
    return ReadChanges(object, report.changes);
}

RunReportsRead Failed(RunRead outcome, std::string error) { return {outcome, {}, std::move(error)}; }

}  // namespace

RunReportsRead ReadRunReports(int fd) {
    std::vector<RunReport> reports;
    std::string line;
    int number = 1;
    // Ends the line read so far: the reason it is no report, or empty.
    const auto endLine = [&]() -> std::string {
        if (line.find_first_not_of(" \t\r") != std::string::npos) {
            RunReport report;
            const std::string reason = ReadReport(line, report);
            if (!reason.empty()) return "line " + std::to_string(number) + ": " + reason;
            reports.push_back(report);
        }
        line.clear();
        ++number;
        return {};
    };

    std::string buffer(64 * 1024, '\0');
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return Failed(RunRead::kReadFailed, std::strerror(errno));
        if (got == 0) break;
        std::string_view chunk(buffer.data(), static_cast<std::size_t>(got));
        while (!chunk.empty()) {
            const std::size_t newline = chunk.find('\n');
            const std::string_view piece = chunk.substr(0, newline);
            if (line.size() + piece.size() > kLongestReportLine) {
                return Failed(RunRead::kNotAReport, "line " + std::to_string(number) + ": longer than " +
                                                        std::to_string(kLongestReportLine) + " bytes");
            }
            line.append(piece);
            if (newline == std::string_view::npos) break;
            chunk.remove_prefix(newline + 1);
            if (std::string reason = endLine(); !reason.empty()) return Failed(RunRead::kNotAReport, std::move(reason));
        }
    }
    if (std::string reason = endLine(); !reason.empty()) return Failed(RunRead::kNotAReport, std::move(reason));
    return {RunRead::kReports, std::move(reports), {}};
}

}  // namespace lagwell
