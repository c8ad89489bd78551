// The text of a box as a number, as the window reads its delay, drop and
// port boxes. Texts are UTF-8.
#pragma once

#include <string_view>

namespace lagwell {

// White space (every Unicode space separator, line and paragraph separator,
// tab, line feed and the other C0 spacing controls, and NEL) trimmed from
// both ends, then the value of the leading ASCII decimal digits; 0 when there
// are none (so "-5" is 0). Saturates at INT_MAX instead of wrapping.
int StrToNumber(std::string_view text);

// The text of a port box: as StrToNumber, except that a minus sign right
// before the digits gives -1, so that START refuses the port instead of
// binding the port the digits after it (or 0) would name.
int PortFromText(std::string_view text);

}  // namespace lagwell
