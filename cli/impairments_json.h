// The impairments as the JSON of the reports and of --list give them: the
// way out's values under the flat keys of the first reports (delay, drop,
// jitter, seed, rate, queue, drop_slots; and the later knobs, by their
// names with "_" for "-": loss in percent, reorder_ms, loss_gemodel as its
// text or null when off, jitter_dist), and, only when the directions
// differ, every value of each direction under "link": {"l2r": {...},
// "r2l": {...}}, by the same names. Without "link" both directions have the
// flat keys' values, and the object is what it was before there were two.
#pragma once

#include <QJsonObject>

#include "relay/impairments.h"

namespace lagwell {

// drop counts the chosen slots when there are; drop_slots lists them, or is
// null for the burst map of the drop count.
QJsonObject LinkValuesJson(const LinkValues& values);

// A row's name as a JSON key: "reorder-ms" is "reorder_ms".
QString JsonName(const char* name);

// Adds the flat keys, and "link" when the directions differ, to object.
void InsertImpairments(QJsonObject& object, const Impairments& impairments);

}  // namespace lagwell
