// The text of a box as a number: white space trimmed from both ends, then the
// value of the leading decimal digits; 0 when there are none (so "-5" is 0).
// Saturates at INT_MAX instead of wrapping.
#pragma once

#include <QString>

int StrToNumber(const QString& text);

// The text of a port box: as StrToNumber, except that a minus sign right
// before the digits gives -1, so that START refuses the port instead of
// binding the port the digits after it (or 0) would name.
int PortFromText(const QString& text);
