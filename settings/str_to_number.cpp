#include "settings/str_to_number.h"

#include <climits>

int StrToNumber(const QString& text) {
    const QString trimmed = text.trimmed();
    long long value = 0;
    for (const QChar c : trimmed) {
        // ASCII digits only: other scripts' digits end the number.
        if (c < u'0' || c > u'9') break;
        value = value * 10 + (c.unicode() - u'0');
        // Nothing the boxes need comes near this; saturate instead of wrapping.
        if (value > INT_MAX) return INT_MAX;
    }
    return static_cast<int>(value);
}

int PortFromText(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.size() >= 2 && trimmed[0] == u'-' && trimmed[1] >= u'0' && trimmed[1] <= u'9') return -1;
    return StrToNumber(trimmed);
}
