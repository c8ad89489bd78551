// The SRT view in lagwell-cli's reports: the "srt" member of each --json
// report, and the lines --srt adds after each text report.
#pragma once

#include <QJsonValue>
#include <optional>
#include <string>

#include "relay/srt_figures.h"

namespace lagwell {

// null when the conversation is not SRT; else {"l2r": {...}, "r2l": {...}},
// each with exactly the counts of kSrtCountFields (relay/srt_figures.h),
// recovery_ms and recovery_late_ms ({p50, p99, max} or null before the
// first such recovery), latency_ms (or null) and rtt_ms (or null).
QJsonValue SrtJson(const std::optional<SrtFigures>& srt);

// Plain lines, each ending in "\n": per direction what SRT sent and what
// became of Lagwell's drops; one line when the conversation is not SRT.
std::string SrtLines(const std::optional<SrtFigures>& srt);

}  // namespace lagwell
