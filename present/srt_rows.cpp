#include "present/srt_rows.h"

#include <cmath>

namespace lagwell {

namespace {

// Every row names one figure, of one kind.
constexpr bool EachRowHasOneFigure() {
    for (const SrtRow& row : kSrtRows) {
        if ((row.count == nullptr) == (row.ms == nullptr)) return false;
    }
    return true;
}
static_assert(EachRowHasOneFigure());

}  // namespace

// In whole tenths, so that no locale's decimal comma comes in: the window
// runs in the user's locale. Times are never negative.
std::string SrtCellText(const SrtRow& row, const SrtDirectionFigures& figures) {
    if (row.count) return std::to_string(figures.*row.count);
    const std::optional<double>& ms = figures.*row.ms;
    if (!ms) return "-";
    const long long tenths = std::llround(*ms * 10);
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

}  // namespace lagwell
