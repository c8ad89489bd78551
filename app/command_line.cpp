#include "app/command_line.h"

#include <QStringList>

namespace lagwell {

QString SectionFromCommandLine(int argc, const char* const* argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    const QString tail = arguments.join(QLatin1Char(' '));
    qsizetype skip = 0;
    while (skip < tail.size() && tail[skip].unicode() >= 1 && tail[skip].unicode() <= 0x20) ++skip;
    const QString section = tail.mid(skip);
    return section.isEmpty() ? QString::fromLatin1(kFirstSection) : section;
}

}  // namespace lagwell
