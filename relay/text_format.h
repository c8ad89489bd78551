// printf-style formatting into a std::string, for the relay's user texts,
// debug lines and report.
#pragma once

#include <string>

namespace lagwell {

#if defined(__GNUC__)
#define LAGWELL_PRINTF_FORMAT(f, a) __attribute__((format(printf, f, a)))
#else
#define LAGWELL_PRINTF_FORMAT(f, a)
#endif

std::string FormatText(const char* format, ...) LAGWELL_PRINTF_FORMAT(1, 2);

}  // namespace lagwell
