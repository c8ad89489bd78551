#include "present/srt_rows.h"

#include <cmath>

namespace lagwell {

namespace {

// Every row names one figure, of one kind; only a time may tell its
// precision.
constexpr bool EachRowHasOneFigure() {
    for (const SrtRow& row : kSrtRows) {
        if ((row.count == nullptr) == (row.ms == nullptr)) return false;
        if (row.count != nullptr && row.exact != nullptr) return false;
    }
    return true;
}
static_assert(EachRowHasOneFigure());

}  // namespace

std::string SrtCellText(const SrtRow& row, const SrtDirectionFigures& figures) {
    if (row.count) return std::to_string(figures.*row.count);
    return SrtTimeText(figures.*row.ms, row.exact != nullptr && figures.*row.exact);
}

// In whole units of the last digit, so that no locale's decimal comma comes
// in: the window runs in the user's locale. Times are never negative.
std::string SrtTimeText(const std::optional<double>& ms, bool exact) {
    if (!ms) return "-";
    const int digits = exact ? 3 : 1;
    const long long scale = exact ? 1000 : 10;
    const long long units = std::llround(*ms * static_cast<double>(scale));
    std::string fraction = std::to_string(units % scale);
    fraction.insert(0, static_cast<std::size_t>(digits) - fraction.size(), '0');
    return std::to_string(units / scale) + "." + fraction;
}

}  // namespace lagwell
