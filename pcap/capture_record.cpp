/*
 * Turns a record's fate and mark bits into the text PacketCapture attaches to its packet, reading
 * only the record it is given and keeping no state.
 */
#include "pcap/capture_record.h"

#include <algorithm>
#include <cstdio>

namespace lagwell {

namespace {

std::string FateText(const CaptureRecord& record) {
    switch (record.fate) {
        case CaptureFate::kNone:
            return {};
        case CaptureFate::kRelayed: {
            // A negative delay counts as 0, so neither part below can carry a minus sign. 50012 us
            // splits into 50 and 012.
            const std::int64_t us = std::max<std::int64_t>(record.delayUs, 0);
            char text[48];
            std::snprintf(text, sizeof(text), "relayed after %lld.%03lld ms", static_cast<long long>(us / 1000),
                          static_cast<long long>(us % 1000));
            return text;
        }
        case CaptureFate::kDroppedDropMap:
            return "dropped: drop map";
        case CaptureFate::kDroppedChosenSlots:
            return "dropped: chosen slots";
        case CaptureFate::kDroppedQueue:
            return "dropped: queue";
        case CaptureFate::kDroppedLoss:
            return "dropped: loss";
        case CaptureFate::kDroppedOutage:
            return "dropped: outage";
    }
    // Only a value that is none of the enumerators gets here, and it reads as no fate.
    return {};
}

}  // namespace

std::string CaptureComment(const CaptureRecord& record) {
    std::string comment = FateText(record);
    static constexpr struct {
        CaptureMark mark;
        const char* text;
    } kMarks[] = {{kMarkDuplicate, "duplicate"}, {kMarkReordered, "reordered"}, {kMarkCorrupted, "corrupted"}};
    // The table's order sets the order of the words, whatever the fate: marks 5 without a fate
    // gives "duplicate, corrupted", with no leading comma.
    for (const auto& m : kMarks) {
        if ((record.marks & m.mark) == 0) continue;
        if (!comment.empty()) comment += ", ";
        comment += m.text;
    }
    return comment;
}

}  // namespace lagwell
