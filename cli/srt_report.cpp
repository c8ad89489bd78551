#include "cli/srt_report.h"

#include <QJsonObject>
#include <climits>
#include <cmath>
#include <cstdint>

#include "present/srt_rows.h"
#include "relay/text_format.h"

namespace lagwell {

namespace {

QJsonValue Milliseconds(const std::optional<double>& ms) { return ms ? QJsonValue(*ms) : QJsonValue(); }

// {p50, p99, max}, or null until the first time.
QJsonValue Times(const std::optional<double>& p50, const std::optional<double>& p99, const std::optional<double>& max) {
    if (!p50) return QJsonValue();
    return QJsonObject{{"p50", Milliseconds(p50)}, {"p99", Milliseconds(p99)}, {"max", Milliseconds(max)}};
}

QJsonObject DirectionJson(const SrtDirectionFigures& d) {
    QJsonObject object;
    QJsonObject groups;  // by group name, each an object of its counts
    for (const SrtCountField& field : kSrtCountFields) {
        const auto count = static_cast<qint64>(d.*field.member);
        if (field.group == nullptr) {
            object.insert(QLatin1String(field.name), count);
            continue;
        }
        QJsonObject group = groups.value(QLatin1String(field.group)).toObject();
        group.insert(QLatin1String(field.name), count);
        groups.insert(QLatin1String(field.group), group);
    }
    for (auto group = groups.begin(); group != groups.end(); ++group) object.insert(group.key(), group.value());
    object.insert(QLatin1String("recovery_ms"), Times(d.recoveryP50Ms, d.recoveryP99Ms, d.recoveryMaxMs));
    object.insert(QLatin1String("recovery_late_ms"),
                  Times(d.recoveryLateP50Ms, d.recoveryLateP99Ms, d.recoveryLateMaxMs));
    object.insert(QLatin1String("latency_ms"), Milliseconds(d.latencyMs));
    object.insert(QLatin1String("rtt_ms"), Milliseconds(d.rttMs));
    return object;
}

// The control packets other than ACKs and NAKs, held at the largest count
// rather than wrapping.
std::int64_t OtherControl(const SrtDirectionFigures& d) {
    std::int64_t sum = 0;
    for (const std::int64_t count : {d.handshake, d.keepalive, d.ackack, d.shutdown, d.dropreq, d.other}) {
        // A sum overflows only when both terms have the same sign, so the sign of count tells
        // which limit was passed: INT64_MAX - 1 plus 5 gives INT64_MAX. Returning at once leaves
        // the wrapped sum unused.
        if (__builtin_add_overflow(sum, count, &sum)) return count < 0 ? INT64_MIN : INT64_MAX;
    }
    return sum;
}

// One decimal: 12.34 becomes "12.3", and a measured 0 is "0.0", not "-".
std::string Ms(const std::optional<double>& ms) { return ms ? FormatText("%.1f", *ms) : std::string("-"); }

std::string DirectionLines(const char* way, const SrtDirectionFigures& d) {
    std::string lines = FormatText(
        "SRT %s: data %lld (retransmitted %lld), ack %lld, nak %lld listing %lld lost, other control %lld, rtt %s ms\n",
        way, static_cast<long long>(d.data), static_cast<long long>(d.retransmitted), static_cast<long long>(d.ack),
        static_cast<long long>(d.nak), static_cast<long long>(d.nakLost), static_cast<long long>(OtherControl(d)),
        Ms(d.rttMs).c_str());
    lines += FormatText(
        "SRT %s drops: %lld (again %lld, control %lld): recovered %lld, given up %lld, pending %lld; "
        "recovery p50/p99/max %s/%s/%s ms\n",
        way, static_cast<long long>(d.dropped), static_cast<long long>(d.droppedAgain),
        static_cast<long long>(d.droppedControl), static_cast<long long>(d.recovered),
        static_cast<long long>(d.givenUp), static_cast<long long>(d.pending),
        SrtTimeText(d.recoveryP50Ms, d.recoveryExact).c_str(), SrtTimeText(d.recoveryP99Ms, d.recoveryExact).c_str(),
        SrtTimeText(d.recoveryMaxMs, d.recoveryExact).c_str());
    lines += FormatText("SRT %s filter packets: %lld (dropped %lld); rebuilt from them %lld\n", way,
                        static_cast<long long>(d.filter), static_cast<long long>(d.filterDropped),
                        static_cast<long long>(d.rebuilt));
    lines += FormatText(
        "SRT %s control dropped: ack %lld, nak %lld, ackack %lld, keepalive %lld, handshake %lld, shutdown %lld, "
        "other %lld; NAKs delivered listing %lld lost\n",
        way, static_cast<long long>(d.droppedAck), static_cast<long long>(d.droppedNak),
        static_cast<long long>(d.droppedAckack), static_cast<long long>(d.droppedKeepalive),
        static_cast<long long>(d.droppedHandshake), static_cast<long long>(d.droppedShutdown),
        static_cast<long long>(d.droppedOther), static_cast<long long>(d.nakLostDelivered));
    lines += FormatText("SRT %s latency %s ms: recovered late %lld; late recovery p50/p99/max %s/%s/%s ms\n", way,
                        d.latencyMs ? std::to_string(std::llround(*d.latencyMs)).c_str() : "-",
                        static_cast<long long>(d.recoveredLate),
                        SrtTimeText(d.recoveryLateP50Ms, d.recoveryLateExact).c_str(),
                        SrtTimeText(d.recoveryLateP99Ms, d.recoveryLateExact).c_str(),
                        SrtTimeText(d.recoveryLateMaxMs, d.recoveryLateExact).c_str());
    if (d.unfollowed > 0) {
        lines += FormatText("SRT %s drops not followed (too many at once, or the numbers jumped): %lld\n", way,
                            static_cast<long long>(d.unfollowed));
    }
    if (d.nakMalformed > 0) {
        lines += FormatText("SRT %s NAK entries malformed (counted as no loss): %lld\n", way,
                            static_cast<long long>(d.nakMalformed));
    }
    return lines;
}

}  // namespace

QJsonValue SrtJson(const std::optional<SrtFigures>& srt) {
    // ReadSrt takes this null as a run without SRT figures.
    if (!srt) return QJsonValue();
    return QJsonObject{{"l2r", DirectionJson(srt->l2r)}, {"r2l", DirectionJson(srt->r2l)}};
}

std::string SrtLines(const std::optional<SrtFigures>& srt) {
    if (!srt) return "SRT: not an SRT conversation\n";
    return DirectionLines("L->R", srt->l2r) + DirectionLines("R->L", srt->r2l);
}

}  // namespace lagwell
