#include "app/str_to_number.h"

#include <climits>

int StrToNumber(CString text) {
    text.Trim();
    long long value = 0;
    for (int i = 0; i < text.GetLength(); ++i) {
        const wchar_t c = text[i];
        if (c < L'0' || c > L'9') break;
        value = value * 10 + (c - L'0');
        // Nothing the boxes need comes near this; saturate instead of wrapping.
        if (value > INT_MAX) return INT_MAX;
    }
    return static_cast<int>(value);
}
