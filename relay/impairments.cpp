/*
 * Applies the table's limits through each row's member pointer: InRange only tests a value, while
 * Limited corrects a whole set.
 */
#include "relay/impairments.h"

#include <algorithm>

namespace lagwell {

int DefaultOf(const ImpairmentRow& row) { return Impairments{}.*row.field; }

bool InRange(const ImpairmentRow& row, long long value) {
    // For the rate, 0 and 8 pass but 5 does not; where leastOn equals low the last test excludes
    // nothing.
    return value >= row.low && value <= row.high && !(value > row.low && value < row.leastOn);
}

Impairments Limited(Impairments impairments) {
    for (const ImpairmentRow& row : kImpairmentRows) {
        int& value = impairments.*row.field;
        value = std::clamp(value, row.low, row.high);
        if (value > row.low && value < row.leastOn) value = row.leastOn;
    }
    return impairments;
}

int DropsPerCycle(const Impairments& impairments) {
    return impairments.dropSlots ? impairments.dropSlots->Count() : impairments.drop;
}

bool Shaped(const Impairments& impairments) {
    const Impairments plain;
    // Delay, drops and seed are not compared.
    return impairments.jitterMs != plain.jitterMs || impairments.rateKbit != plain.rateKbit ||
           impairments.queueMs != plain.queueMs;
}

}  // namespace lagwell
