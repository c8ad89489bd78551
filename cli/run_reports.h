// A run's reports read back from what lagwell-cli --json wrote: one JSON
// object a line (cli/report_output.h has the keys).
#pragma once

#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "relay/figures.h"

namespace lagwell {

struct RunReport {
    double seconds = 0;  // since the client was captured
    Figures figures;
};

// Every report, in the order written; empty lines are skipped. A line that
// is not a report fails the whole read: nullopt, and error says which line
// and why ("line 3: not a JSON object").
std::optional<std::vector<RunReport>> ReadRunReports(std::istream& in, std::string& error);

}  // namespace lagwell
