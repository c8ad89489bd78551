// lagwell-cli --list: the saved sections with their six values and the pool
// each gives the relay, as a table or, with --json, one JSON object a line.
#pragma once

#include <QString>
#include <string>
#include <vector>

#include "settings/section_store.h"

namespace lagwell {

struct NamedSection {
    QString name;
    SectionValues settings;  // the impairments as a run uses them, limited
    int poolPackets;         // the section's PoolPackets held to the relay's range, or the default
    // The stored values not used as stored (SectionStore::HeldValues): their
    // cells are marked "*" in the table, and the JSON lists them as held.
    std::vector<HeldValue> held = {};
};

// A header line, then one line a section in the order given, columns
// aligned on a terminal: SECTION, LOCAL and REMOTE (address:port), DELAY
// (ms), DROP (per 1000), POOL (packets), and LINK (the link's values not
// at their default: "jitter 20, rate 1000, slots 0,5-9") when a section has
// one. Names and addresses are shown as
// cli/terminal_text.h tells (control characters escaped, wide characters
// counted as two columns), cut at 40 columns (an address keeps its port).
// Only the header when there is no section. A marked cell is followed, after
// the table, by a line that tells what the mark means.
std::string SectionTable(const std::vector<NamedSection>& sections);

// One compact object a line: section, local_address, local_port,
// remote_address, remote_port, delay, drop (the chosen slots' count when
// there are, as in the table), pool, the other impairments by their names
// (jitter, seed, rate, queue) and drop_slots (the chosen slots, or null);
// the texts exactly as stored, in JSON's escapes; and, only when a stored
// value is not the one used, held: [{key, stored, used}].
std::string SectionJsonLines(const std::vector<NamedSection>& sections);

// --list: the store's sections, sorted by name, each with its values as the
// window would load them. Returns the exit status (cli/exit_status.h); a
// settings file that cannot be read is told on standard error.
int ListSections(const SectionStore& store, bool json);

}  // namespace lagwell
