// The report, as the window shows it: seven lines, and an eighth on the
// link's shape when it has one beyond the delay (jitter, a bottleneck).
#pragma once

#include <string>

#include "relay/figures.h"

namespace lagwell {

// Each line ends with "\r\n".
std::string ReportText(const Figures& figures);

}  // namespace lagwell
