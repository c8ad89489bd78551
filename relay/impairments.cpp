#include "relay/impairments.h"

#include <algorithm>

namespace lagwell {

int DefaultOf(const ImpairmentRow& row) { return LinkValues{}.*row.field; }

bool InRange(const ImpairmentRow& row, long long value) {
    return value >= row.low && value <= row.high && !(value > row.low && value < row.leastOn);
}

Impairments Limited(Impairments impairments) {
    for (const Direction direction : kDirections) {
        for (const ImpairmentRow& row : kImpairmentRows) {
            int& value = impairments.Of(direction).*row.field;
            value = std::clamp(value, row.low, row.high);
            if (value > row.low && value < row.leastOn) value = row.leastOn;
        }
    }
    return impairments;
}

int DropsPerCycle(const LinkValues& values) { return values.dropSlots ? values.dropSlots->Count() : values.drop; }

bool Shaped(const LinkValues& values) {
    const LinkValues plain;
    return values.jitterMs != plain.jitterMs || values.rateKbit != plain.rateKbit || values.queueMs != plain.queueMs;
}

}  // namespace lagwell
