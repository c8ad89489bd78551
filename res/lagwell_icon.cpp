/*
 * Builds one multi-size icon by adding a PNG per size from Qt's resources.
 */
#include "res/lagwell_icon.h"

namespace lagwell {

QIcon LagwellIcon() {
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 256})
        icon.addFile(QStringLiteral(":/res/icons/lagwell-%1.png").arg(size), QSize(size, size));
    return icon;
}

}  // namespace lagwell
