// The benchmark's figures: one value per run for each row and subject, the
// medians and ratios printed as a Markdown table, and the statistics the
// rows are made of.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/subject.h"

namespace lagwell {

struct RowSpec {
    std::string key;
    std::string label;
    int decimals = 1;
};

class Results {
public:
    // A run's value; NaN when the run gave none (then Note tells why).
    void Add(const std::string& key, Kind kind, double value);
    void Note(const std::string& key, Kind kind, const std::string& note);
    // The median of the runs' finite values; NaN when there is none.
    double Median(const std::string& key, Kind kind) const;
    // The lowest of the runs' values; NaN when a run gave none.
    double Lowest(const std::string& key, Kind kind) const;
    // The highest of the runs' values; NaN when a run gave none.
    double Highest(const std::string& key, Kind kind) const;
    bool Has(const std::string& key, Kind kind) const;

    // Medians, with lagwell's ratio to each baseline.
    void PrintTable(std::FILE* out, const std::vector<RowSpec>& rows, const std::vector<Kind>& kinds) const;
    // Every run's value.
    void PrintRuns(std::FILE* out, const std::vector<RowSpec>& rows, const std::vector<Kind>& kinds) const;

private:
    std::string Cell(const RowSpec& row, Kind kind) const;

    std::map<std::string, std::map<Kind, std::vector<double>>> m_values;
    std::map<std::string, std::map<Kind, std::string>> m_notes;
};

// Nearest-rank percentile of values (sorted here); NaN when empty.
double Percentile(std::vector<double> values, double percent);
double MedianOf(std::vector<double> values);

// The datagrams a subject lost, in blocks of 1000 sequence numbers (full
// blocks only).
struct LossPattern {
    int blocks = 0;
    int fewest = 0;              // lost in the block that lost fewest
    int most = 0;                // ... most
    bool samePositions = false;  // every block lost the same positions
    bool dropMapShape = false;   // those positions are the drop map's for `drop`, turned by some offset
};
LossPattern AnalyseLoss(const std::vector<std::int64_t>& transitNs, int drop);

}  // namespace lagwell
