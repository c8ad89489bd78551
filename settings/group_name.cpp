/*
 * Maps section names to QSettings group names and back by percent escapes. SectionText makes the
 * text that GroupName escapes, and SectionName decodes a group again. Comparing a group with
 * GroupName(SectionName(group)) shows whether a section name yields it, as the store does when it
 * lists sections.
 */
#include "settings/group_name.h"

#include <QStringDecoder>

namespace lagwell {

namespace {

QString Escaped(QChar c) {
    return QLatin1Char('%') + QString::number(c.unicode(), 16).toUpper().rightJustified(2, u'0');
}

// As QSettings tests the name it is about to write: ASCII letters, any case.
bool IsGeneralInAnyCase(const QString& name) {
    return name.size() == 7 && name.toLatin1().toLower() == QByteArrayLiteral("general");
}

// The value of a hexadecimal digit, either case; -1 for any other character.
int HexValue(QChar c) {
    if (c >= u'0' && c <= u'9') return c.unicode() - u'0';
    if (c >= u'A' && c <= u'F') return c.unicode() - u'A' + 10;
    if (c >= u'a' && c <= u'f') return c.unicode() - u'a' + 10;
    return -1;
}

}  // namespace

QString SectionName(const QString& group) {
    QString out;
    out.reserve(group.size());
    for (qsizetype i = 0; i < group.size(); ++i) {
        const int high = i + 2 < group.size() && group[i] == u'%' ? HexValue(group[i + 1]) : -1;
        const int low = high >= 0 ? HexValue(group[i + 2]) : -1;
        // Needs both digits, so "100%" and "%zz" stay as written. Decoded text is not read again:
        // "%252F" gives "%2F", not "/".
        if (low >= 0) {
            out += QChar(high * 16 + low);
            i += 2;
        } else {
            out += group[i];
        }
    }
    return out;
}

QString GroupName(const QString& section) {
    // Returning early skips no escape, as these seven letters hold none of the three characters
    // below: "GENERAL" becomes "%47ENERAL".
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

QString SectionText(std::string_view name) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    // The length is passed along, so name needs no terminating null.
    return decoder(QByteArrayView(name.data(), static_cast<qsizetype>(name.size())));
}

}  // namespace lagwell
