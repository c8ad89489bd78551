// Impairments values for tests, each from the defaults with the figures a
// test cares about, alike both ways.
#pragma once

#include "relay/impairments.h"

namespace lagwell {

inline LinkValues LinkDelayAndDrop(int delayMs, int drop) {
    LinkValues values;
    values.delayMs = delayMs;
    values.drop = drop;
    return values;
}

inline Impairments DelayAndDrop(int delayMs, int drop) { return Impairments::Both(LinkDelayAndDrop(delayMs, drop)); }

inline LinkValues LinkValuesOf(int delayMs, int jitterMs, int rateKbit, int queueMs) {
    LinkValues values = LinkDelayAndDrop(delayMs, 0);
    values.jitterMs = jitterMs;
    values.rateKbit = rateKbit;
    values.queueMs = queueMs;
    return values;
}

inline Impairments LinkOf(int delayMs, int jitterMs, int rateKbit, int queueMs) {
    return Impairments::Both(LinkValuesOf(delayMs, jitterMs, rateKbit, queueMs));
}

}  // namespace lagwell
