// What lagwell-cli --help shows. The impairments' flags come from their
// table (relay/impairments.h); help2man makes the manual page from it.
#pragma once

#include <string>

namespace lagwell {

std::string HelpText();

}  // namespace lagwell
