// Impairments: every impairment the relay applies, as one value, and the
// table that gives each one its name, limits, default, settings key and
// command-line flag. The relay takes the whole value in one call and limits
// it there (Limited); the settings store, lagwell-cli's flags and help, the
// window's controls and the report read the same rows, so a new impairment
// is one member and one row here, its rule in the worker, and its control in
// each front end.
#pragma once

#include <array>

namespace lagwell {

struct Impairments {
    int delayMs = 100;  // every datagram is held this long
    int drop = 0;       // datagrams dropped per 1000, in the drop map's bursts

    bool operator==(const Impairments&) const = default;
};

// One impairment that is a whole number.
struct ImpairmentRow {
    int Impairments::*field;
    const char* name;       // in reports and texts: "delay"
    const char* flag;       // lagwell-cli's flag, without the dashes: "delay"
    const char* valueName;  // the flag's value in the help: "MS"
    const char* key;        // the settings key: "DelayMS"
    int low;
    int high;
    // Stored at every save, as the first release did; the others only when
    // they are not at their default (and removed when they are set back).
    bool alwaysStored;
    const char* unit;  // for the flag's usage error: "a whole number of milliseconds"
    const char* help;  // the help's text after the flag, its lines ending in "\n"
};

inline constexpr std::array<ImpairmentRow, 2> kImpairmentRows{{
    {&Impairments::delayMs, "delay", "delay", "MS", "DelayMS", 0, 1000, true, "a whole number of milliseconds",
     "delay in milliseconds, 0..1000\n"},
    {&Impairments::drop, "drop", "drop", "N", "Drop1000", 0, 1000, true, "a whole number of datagrams per 1000",
     "datagrams dropped per 1000, 0..1000\n"},
}};

// The row's default: the member's value in a default Impairments.
int DefaultOf(const ImpairmentRow& row);

// Each value held to its row's limits: the one place where they are limited.
Impairments Limited(Impairments impairments);

}  // namespace lagwell
