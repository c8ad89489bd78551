#include "relay/impairments.h"

#include <algorithm>

#include "relay/whole_number.h"

namespace lagwell {

int DefaultOf(const ImpairmentRow& row) { return LinkValues{}.*row.field; }

bool InRange(const ImpairmentRow& row, long long value) {
    // For the rate, 0 and 8 pass but 5 does not; where leastOn equals low the last test excludes
    // nothing.
    return value >= row.low && value <= row.high && !(value > row.low && value < row.leastOn);
}

std::string RowValueText(const ImpairmentRow& row, int value) { return DecimalText(value, row.decimals); }

std::optional<int> ParseRowValue(const ImpairmentRow& row, std::string_view text) {
    const std::optional<int> value = ParseDecimal(text, row.decimals, row.low, row.high);
    if (!value || !InRange(row, *value)) return std::nullopt;
    return value;
}

std::string RowRangeText(const ImpairmentRow& row) {
    return RowValueText(row, row.leastOn) + ".." + RowValueText(row, row.high);
}

// The bursty loss model goes in place of the random loss, never with it.
Impairments Limited(Impairments impairments) {
    for (const Direction direction : kDirections) {
        LinkValues& values = impairments.Of(direction);
        for (const ImpairmentRow& row : kImpairmentRows) {
            int& value = values.*row.field;
            value = std::clamp(value, row.low, row.high);
            if (value > row.low && value < row.leastOn) value = row.leastOn;
        }
        if (values.lossGemodel) {
            values.lossPct = 0;
            for (int GilbertElliott::*share : {&GilbertElliott::goodToBad, &GilbertElliott::badToGood,
                                               &GilbertElliott::lossInBad, &GilbertElliott::lossInGood}) {
                values.lossGemodel.value().*share = std::clamp(values.lossGemodel.value().*share, 0, 100000);
            }
        }
        values.outage.ms = std::clamp(values.outage.ms, 0, kLongestOutageMs);
    }
    return impairments;
}

int DropsPerCycle(const LinkValues& values) { return values.dropSlots ? values.dropSlots->Count() : values.drop; }

bool Shaped(const LinkValues& values) {
    const LinkValues plain;
    return values.jitterMs != plain.jitterMs || values.rateKbit != plain.rateKbit || values.queueMs != plain.queueMs;
}

bool Disturbed(const LinkValues& values) {
    return values.lossPct > 0 || values.lossGemodel || values.reorderPct > 0 || values.duplicatePct > 0 ||
           values.corruptPct > 0 || values.outage.ms > 0;
}

}  // namespace lagwell
