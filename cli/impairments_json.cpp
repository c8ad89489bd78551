#include "cli/impairments_json.h"

#include <QJsonArray>
#include <cmath>

#include "relay/text_rows.h"

namespace lagwell {

QString JsonName(const char* name) { return QString::fromLatin1(name).replace(u'-', u'_'); }

QJsonObject LinkValuesJson(const LinkValues& values) {
    QJsonObject object;
    for (const ImpairmentRow& row : kImpairmentRows) {
        const int value = values.*row.field;
        if (row.decimals == 0) {
            object.insert(JsonName(row.name), value);
        } else {
            object.insert(JsonName(row.name), value / std::pow(10.0, row.decimals));
        }
    }
    for (const TextRow& row : kTextRows) {
        const std::string text = row.text(values);
        const bool nullWhenOff = std::string(row.off) == "none";
        object.insert(JsonName(row.name),
                      nullWhenOff && text == row.off ? QJsonValue() : QJsonValue(QString::fromStdString(text)));
    }
    object.insert(QLatin1String("drop"), DropsPerCycle(values));
    QJsonValue chosen;
    if (values.dropSlots) {
        QJsonArray list;
        for (const int slot : values.dropSlots->Slots()) list.append(slot);
        chosen = list;
    }
    object.insert(QLatin1String("drop_slots"), chosen);
    return object;
}

void InsertImpairments(QJsonObject& object, const Impairments& impairments) {
    const QJsonObject out = LinkValuesJson(impairments.l2r);
    for (auto it = out.begin(); it != out.end(); ++it) object.insert(it.key(), it.value());
    if (impairments.Alike()) return;
    object.insert(QLatin1String("link"), QJsonObject{{"l2r", out}, {"r2l", LinkValuesJson(impairments.r2l)}});
}

}  // namespace lagwell
