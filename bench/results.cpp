/*
 * Keeps the runs' figures and notes per row key and subject, summarises them and prints them as
 * Markdown tables. Values and notes sit in two separate maps, so a cell can show a number, a note
 * or both. A NaN stands for a run without a figure: Median leaves it out, Lowest and Highest pass
 * it on, and the printers show it as a dash or an empty ratio. The free functions at the end do
 * the statistics on plain vectors and touch no shared state.
 */
#include "bench/results.h"

#include <algorithm>
#include <cmath>

#include "bench/traffic.h"
#include "relay/drop_map.h"

namespace lagwell {

void Results::Add(const std::string& key, Kind kind, double value) { m_values[key][kind].push_back(value); }

// Notes of several runs are joined with "; ". A note whose text is already contained in the joined
// text is dropped, so one that repeats in every run is shown once.
void Results::Note(const std::string& key, Kind kind, const std::string& note) {
    std::string& text = m_notes[key][kind];
    if (text.find(note) != std::string::npos) return;
    if (!text.empty()) text += "; ";
    text += note;
}

// Asks about values only: a row that has just a note counts as absent. It looks up without
// operator[], so asking never creates an empty row.
bool Results::Has(const std::string& key, Kind kind) const {
    const auto row = m_values.find(key);
    return row != m_values.end() && row->second.count(kind) != 0;
}

double Results::Median(const std::string& key, Kind kind) const {
    if (!Has(key, kind)) return NAN;
    std::vector<double> finite;
    for (double v : m_values.at(key).at(kind)) {
        if (std::isfinite(v)) finite.push_back(v);
    }
    // When every run gave NaN, finite is empty here and MedianOf returns NaN.
    return MedianOf(finite);
}

double Results::Lowest(const std::string& key, Kind kind) const {
    if (!Has(key, kind)) return NAN;
    double lowest = INFINITY;
    // The order of the arguments matters: std::min returns its first argument when the comparison
    // is false, as it is with NaN. Once lowest is NaN it therefore stays NaN, whatever finite
    // values follow.
    for (double v : m_values.at(key).at(kind)) lowest = std::isfinite(v) ? std::min(lowest, v) : NAN;
    return lowest;
}

double Results::Highest(const std::string& key, Kind kind) const {
    if (!Has(key, kind)) return NAN;
    double highest = -INFINITY;
    // As in Lowest, highest must be the first argument so that a NaN sticks.
    for (double v : m_values.at(key).at(kind)) highest = std::isfinite(v) ? std::max(highest, v) : NAN;
    return highest;
}

namespace {

std::string Number(double value, int decimals) {
    if (!std::isfinite(value)) return "-";
    char text[64];
    std::snprintf(text, sizeof(text), "%.*f", decimals, value);
    return text;
}

std::string Ratio(double a, double b) {
    if (!std::isfinite(a) || !std::isfinite(b) || b == 0) return "";
    char text[64];
    std::snprintf(text, sizeof(text), "%.2fx", a / b);
    return text;
}

}  // namespace

// Without any value the number part is empty; with only NaN values it is "-". A subject that never
// came up thus reads "- (did not start)", one that was only noted reads "(cannot shape)".
std::string Results::Cell(const RowSpec& row, Kind kind) const {
    std::string cell = Has(row.key, kind) ? Number(Median(row.key, kind), row.decimals) : "";
    const auto notes = m_notes.find(row.key);
    if (notes != m_notes.end() && notes->second.count(kind) != 0) {
        if (!cell.empty()) cell += " ";
        cell += "(";
        cell += notes->second.at(kind);
        cell += ")";
    }
    return cell;
}

void Results::PrintTable(std::FILE* out, const std::vector<RowSpec>& rows, const std::vector<Kind>& kinds) const {
    std::fprintf(out, "| figure |");
    for (Kind kind : kinds) std::fprintf(out, " %s |", KindName(kind));
    std::fprintf(out, " lagwell / tight | lagwell / socat |\n|---|");
    // The two extra columns are the ratios, which are printed whichever kinds are asked for; a
    // baseline without values leaves its ratio empty.
    for (std::size_t i = 0; i < kinds.size() + 2; ++i) std::fprintf(out, "---:|");
    std::fprintf(out, "\n");
    for (const RowSpec& row : rows) {
        std::fprintf(out, "| %s |", row.label.c_str());
        for (Kind kind : kinds) std::fprintf(out, " %s |", Cell(row, kind).c_str());
        const double lagwell = Median(row.key, Kind::kLagwell);
        std::fprintf(out, " %s | %s |\n", Ratio(lagwell, Median(row.key, Kind::kTight)).c_str(),
                     Ratio(lagwell, Median(row.key, Kind::kSocat)).c_str());
    }
}

void Results::PrintRuns(std::FILE* out, const std::vector<RowSpec>& rows, const std::vector<Kind>& kinds) const {
    std::fprintf(out, "| figure, every run |");
    for (Kind kind : kinds) std::fprintf(out, " %s |", KindName(kind));
    std::fprintf(out, "\n|---|");
    for (std::size_t i = 0; i < kinds.size(); ++i) std::fprintf(out, "---:|");
    std::fprintf(out, "\n");
    for (const RowSpec& row : rows) {
        std::fprintf(out, "| %s |", row.label.c_str());
        for (Kind kind : kinds) {
            std::string cell;
            if (Has(row.key, kind)) {
                // Runs appear in the order they were added, with "-" for a run that gave no
                // figure, so positions match between rows that got a value from each run.
                for (double v : m_values.at(row.key).at(kind)) {
                    if (!cell.empty()) cell += " / ";
                    cell += Number(v, row.decimals);
                }
            }
            std::fprintf(out, " %s |", cell.c_str());
        }
        std::fprintf(out, "\n");
    }
}

double Percentile(std::vector<double> values, double percent) {
    if (values.empty()) return NAN;
    std::sort(values.begin(), values.end());
    // With 5 values, 50 percent gives ceil(2.5) = 3, the third smallest, at index 2. The clamp
    // below lifts the rank 0 of percent 0 to 1, so 0 yields the minimum and 100 the maximum.
    const double rank = std::ceil(percent / 100.0 * static_cast<double>(values.size()));
    const std::size_t index = static_cast<std::size_t>(std::clamp(rank, 1.0, static_cast<double>(values.size()))) - 1;
    return values[index];
}

double MedianOf(std::vector<double> values) {
    if (values.empty()) return NAN;
    std::sort(values.begin(), values.end());
    const std::size_t half = values.size() / 2;
    // An even count takes the mean of the two middle values: 1, 2, 4, 9 gives 3.
    return values.size() % 2 == 1 ? values[half] : (values[half - 1] + values[half]) / 2;
}

// transitNs is indexed by sequence number, with kNotArrived for a lost datagram. The integer
// division drops an unfinished last block: 2500 entries make 2 blocks of 1000.
LossPattern AnalyseLoss(const std::vector<std::int64_t>& transitNs, int drop) {
    LossPattern pattern;
    pattern.blocks = static_cast<int>(transitNs.size() / kDropMapSlots);
    if (pattern.blocks == 0) return pattern;
    std::vector<std::uint8_t> first(kDropMapSlots, 0);
    pattern.samePositions = true;
    // Starts at the largest possible loss so that the first block's count replaces it.
    pattern.fewest = kDropMapSlots;
    for (int block = 0; block < pattern.blocks; ++block) {
        int lost = 0;
        for (int slot = 0; slot < kDropMapSlots; ++slot) {
            const bool gone = transitNs[static_cast<std::size_t>(block * kDropMapSlots + slot)] == kNotArrived;
            lost += gone ? 1 : 0;
            if (block == 0) {
                first[static_cast<std::size_t>(slot)] = gone ? 1 : 0;
            } else if (first[static_cast<std::size_t>(slot)] != (gone ? 1 : 0)) {
                pattern.samePositions = false;
            }
        }
        pattern.fewest = std::min(pattern.fewest, lost);
        pattern.most = std::max(pattern.most, lost);
    }
    // The subject's map starts counting at the datagrams it read before the
    // step (the probes), so the step's blocks see the map turned.
    DropMap map{};
    FillDropMap(map, drop);
    // Tries each rotation of the map against the first block and stops at the first that fits. The
    // index wraps: at offset 3, slot 998 is compared with map entry 1.
    for (int offset = 0; offset < kDropMapSlots && !pattern.dropMapShape; ++offset) {
        bool same = true;
        for (int slot = 0; slot < kDropMapSlots && same; ++slot) {
            same =
                first[static_cast<std::size_t>(slot)] == map[static_cast<std::size_t>((slot + offset) % kDropMapSlots)];
        }
        pattern.dropMapShape = same;
    }
    // Only the first block was compared with the map, so the match speaks for the whole step only
    // if the other blocks lost the same positions.
    pattern.dropMapShape = pattern.dropMapShape && pattern.samePositions;
    return pattern;
}

}  // namespace lagwell
