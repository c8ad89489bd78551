// The report, as the window shows it: seven lines, an eighth on the link's
// shape when it has one beyond the delay (jitter, a bottleneck), and one on
// the way back's link when the two directions differ. The first lines show
// the way out's values (client to remote), as the flat keys of the JSON do.
#pragma once

#include <string>

#include "relay/figures.h"

namespace lagwell {

// Each line ends with "\r\n".
std::string ReportText(const Figures& figures);

}  // namespace lagwell
