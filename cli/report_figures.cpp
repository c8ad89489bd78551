/*
 * Splits a report into lines and scans the first seven, each against its own fixed pattern, so a
 * figure is found by its line's position. One line that doesn't yield all its numbers makes the
 * whole result null; lines after the seventh are ignored.
 */
#include "cli/report_figures.h"

#include <cwchar>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::wstring> SplitLines(const std::wstring& text) {
    std::vector<std::wstring> lines;
    std::wstringstream stream(text);
    std::wstring line;
    while (std::getline(stream, line)) {
        // getline cuts at \n only, so a \r\n ending leaves its \r here. Empty lines are kept, as
        // they count towards the positions.
        if (!line.empty() && line.back() == L'\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

bool ParseDirection(const std::wstring& line, const wchar_t* format, DirectionFigures& out) {
    // Scanned into locals, so out stays untouched unless all four numbers convert.
    long long rdBytes = 0, wrBytes = 0, rdPacks = 0, wrPacks = 0;
    if (std::swscanf(line.c_str(), format, &rdBytes, &wrBytes, &rdPacks, &wrPacks) != 4) return false;
    out = {rdBytes, wrBytes, rdPacks, wrPacks};
    return true;
}

}  // namespace

std::optional<ReportFigures> ParseReport(const CString& report) {
    const auto lines = SplitLines(report.str());
    if (lines.size() < 7) return std::nullopt;
    ReportFigures f;
    // swscanf counts converted numbers only: "Drop 20" alone gives 1 and passes, the words after
    // the number unchecked.
    if (std::swscanf(lines[0].c_str(), L"Drop %d packets per 1000 packets", &f.drop) != 1) return std::nullopt;
    if (std::swscanf(lines[1].c_str(), L"Delay %d ms", &f.delay) != 1) return std::nullopt;
    if (std::swscanf(lines[2].c_str(), L"FIFO: Local->Remote %d, Remote->Local %d, Free %d.", &f.fifoLocalToRemote,
                     &f.fifoRemoteToLocal, &f.fifoFree) != 3)
        return std::nullopt;
    const bool ok = ParseDirection(lines[3], L"Last L->R rd/wr %lld/%lld bytes in %lld/%lld packs", f.lastL2R) &&
                    ParseDirection(lines[4], L"Last R->L rd/wr %lld/%lld bytes in %lld/%lld packs", f.lastR2L) &&
                    ParseDirection(lines[5], L"Total L->R rd/wr %lld/%lld bytes in %lld/%lld packs", f.totalL2R) &&
                    ParseDirection(lines[6], L"Total R->L rd/wr %lld/%lld bytes in %lld/%lld packs", f.totalR2L);
    if (!ok) return std::nullopt;
    return f;
}
