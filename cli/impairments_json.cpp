#include "cli/impairments_json.h"

#include <QJsonArray>

namespace lagwell {

QJsonObject LinkValuesJson(const LinkValues& values) {
    QJsonObject object;
    for (const ImpairmentRow& row : kImpairmentRows) object.insert(QLatin1String(row.name), values.*row.field);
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
