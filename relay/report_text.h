// The seven-line report, as the window shows it.
#pragma once

#include <string>

#include "relay/figures.h"

namespace lagwell {

// Each line ends with "\r\n".
std::string ReportText(const Figures& figures);

}  // namespace lagwell
