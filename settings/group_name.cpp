#include "settings/group_name.h"

namespace {

QString Escaped(QChar c) {
    return QLatin1Char('%') + QString::number(c.unicode(), 16).toUpper().rightJustified(2, u'0');
}

// As QSettings tests the name it is about to write: ASCII letters, any case.
bool IsGeneralInAnyCase(const QString& name) {
    return name.size() == 7 && name.toLatin1().toLower() == QByteArrayLiteral("general");
}

}  // namespace

QString GroupName(const QString& section) {
    if (IsGeneralInAnyCase(section) && section != QLatin1String("General")) {
        return Escaped(section.at(0)) + section.mid(1);
    }
    QString out;
    out.reserve(section.size());
    for (const QChar c : section) {
        if (c == u'%' || c == u'/' || c == u'\\') {
            out += Escaped(c);
        } else {
            out += c;
        }
    }
    return out;
}
