// The text of a box as a number: white space trimmed from both ends, then the
// value of the leading decimal digits; 0 when there are none (so "-5" is 0).
// Saturates at INT_MAX instead of wrapping.
#pragma once

#include <QString>

int StrToNumber(const QString& text);
