// Impairments values for tests, each from the defaults with the figures a
// test cares about.
#pragma once

#include "relay/impairments.h"

namespace lagwell {

inline Impairments DelayAndDrop(int delayMs, int drop) {
    Impairments impairments;
    impairments.delayMs = delayMs;
    impairments.drop = drop;
    return impairments;
}

inline Impairments LinkOf(int delayMs, int jitterMs, int rateKbit, int queueMs) {
    Impairments impairments = DelayAndDrop(delayMs, 0);
    impairments.jitterMs = jitterMs;
    impairments.rateKbit = rateKbit;
    impairments.queueMs = queueMs;
    return impairments;
}

}  // namespace lagwell
