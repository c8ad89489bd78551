// The number in a box's text, as every numeric box of the dialog reads it.
#pragma once

#include "platform/cstring.h"

// White space trimmed from both ends, then the value of the leading ASCII
// digits; 0 when the text does not begin with a digit (so a sign gives 0).
// A run of digits too long for an int gives INT_MAX.
int StrToNumber(CString text);
