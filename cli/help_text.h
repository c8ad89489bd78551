// What lagwell-cli --help shows.
#pragma once

namespace lagwell {

extern const char* const kHelpText;

}  // namespace lagwell
