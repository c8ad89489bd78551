#include "relay/impairments.h"

#include <algorithm>

namespace lagwell {

int DefaultOf(const ImpairmentRow& row) { return Impairments{}.*row.field; }

Impairments Limited(Impairments impairments) {
    for (const ImpairmentRow& row : kImpairmentRows) {
        int& value = impairments.*row.field;
        value = std::clamp(value, row.low, row.high);
    }
    return impairments;
}

}  // namespace lagwell
