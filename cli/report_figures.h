// The figures of one statistics report, read back from the report's text,
// so the headless output always says what the window shows.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/cstring.h"

struct DirectionFigures {
    std::int64_t rdBytes = 0;
    std::int64_t wrBytes = 0;
    std::int64_t rdPacks = 0;
    std::int64_t wrPacks = 0;
};

struct ReportFigures {
    int drop = 0;
    int delay = 0;
    int fifoLocalToRemote = 0;
    int fifoRemoteToLocal = 0;
    int fifoFree = 0;
    DirectionFigures lastL2R, lastR2L, totalL2R, totalR2L;
};

// Null when the text is not a whole report.
std::optional<ReportFigures> ParseReport(const CString& report);
