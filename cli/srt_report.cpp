/*
 * Turns the SRT figures of a report into two forms: a JSON value and lines of text for a reader.
 * Both start from the same optional figures, handle their absence first, then format the
 * left-to-right direction and the right-to-left one with one shared helper each. Nothing is kept
 * between calls, so the two forms can be made in any order. A time that is not there stays
 * distinct from zero: null in JSON, a dash in the text.
 */
#include "cli/srt_report.h"

#include <QJsonObject>
#include <climits>
#include <cstdint>

#include "relay/text_format.h"

namespace lagwell {

namespace {

QJsonValue Milliseconds(const std::optional<double>& ms) { return ms ? QJsonValue(*ms) : QJsonValue(); }

QJsonObject DirectionJson(const SrtDirectionFigures& d) {
    // A default-built QJsonValue is null, so without a median the whole member is null rather than
    // an object of three nulls. ReadSrtDirection accepts either form.
    QJsonValue recovery;  // null until the first recovery
    if (d.recoveryP50Ms) {
        recovery = QJsonObject{{"p50", Milliseconds(d.recoveryP50Ms)},
                               {"p99", Milliseconds(d.recoveryP99Ms)},
                               {"max", Milliseconds(d.recoveryMaxMs)}};
    }
    // ReadSrtDirection requires every key here: renaming or dropping one makes --plot refuse the
    // run. The casts pick QJsonValue's 64-bit constructor, as std::int64_t may be a different type
    // from qint64 and the call then ambiguous.
    return {{"data", static_cast<qint64>(d.data)},
            {"retransmitted", static_cast<qint64>(d.retransmitted)},
            {"handshake", static_cast<qint64>(d.handshake)},
            {"keepalive", static_cast<qint64>(d.keepalive)},
            {"ack", static_cast<qint64>(d.ack)},
            {"nak", static_cast<qint64>(d.nak)},
            {"ackack", static_cast<qint64>(d.ackack)},
            {"shutdown", static_cast<qint64>(d.shutdown)},
            {"dropreq", static_cast<qint64>(d.dropreq)},
            {"other", static_cast<qint64>(d.other)},
            {"nak_lost", static_cast<qint64>(d.nakLost)},
            {"dropped", static_cast<qint64>(d.dropped)},
            {"dropped_again", static_cast<qint64>(d.droppedAgain)},
            {"dropped_control", static_cast<qint64>(d.droppedControl)},
            {"recovered", static_cast<qint64>(d.recovered)},
            {"given_up", static_cast<qint64>(d.givenUp)},
            {"pending", static_cast<qint64>(d.pending)},
            {"recovery_ms", recovery},
            {"rtt_ms", Milliseconds(d.rttMs)}};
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
    // The strings Ms returns live until the end of this full statement, so their c_str() pointers
    // hold while FormatText runs.
    lines += FormatText(
        "SRT %s drops: %lld (again %lld, control %lld): recovered %lld, given up %lld, pending %lld; "
        "recovery p50/p99/max %s/%s/%s ms\n",
        way, static_cast<long long>(d.dropped), static_cast<long long>(d.droppedAgain),
        static_cast<long long>(d.droppedControl), static_cast<long long>(d.recovered),
        static_cast<long long>(d.givenUp), static_cast<long long>(d.pending), Ms(d.recoveryP50Ms).c_str(),
        Ms(d.recoveryP99Ms).c_str(), Ms(d.recoveryMaxMs).c_str());
    // A direction therefore takes two lines or three.
    if (d.unfollowed > 0) {
        lines += FormatText("SRT %s drops not followed (too many at once): %lld\n", way,
                            static_cast<long long>(d.unfollowed));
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
