// A stage: one impairment of one direction's link, behind the one small
// interface every impairment has (as a link emulator's queue classes do).
// Each datagram a worker reads passes its direction's stages in order
// (relay/direction_link.h) until one drops it; the last ones give it its due
// time.
//
// Not thread-safe: a stage belongs to its direction's link, used only by the
// thread that reads that direction's datagrams. Pure: the time is passed in,
// no system calls.
#pragma once

#include <cstdint>

#include "pcap/capture_record.h"
#include "relay/impairments.h"
#include "relay/traffic_counters.h"

namespace lagwell {

// One datagram on its way through the stages.
struct Passage {
    std::int64_t arrivalUs = 0;  // when it was read, never before the previous one's
    int length = 0;              // its UDP payload, 0..65535
    std::int64_t dueUs = 0;      // when it leaves; set by the due-time stages
    // Its bytes, which only the corruption stage changes; null: the stages
    // that change bytes leave it alone.
    std::uint8_t* data = nullptr;
    int protectedBytes = 0;  // the first bytes no stage changes (the SRT header)
    bool duplicate = false;  // set by the duplication stage: send it twice
    bool reordered = false;  // set by the reordering stage: due sooner
    // The bit the corruption stage flipped: the byte of data, and its mask
    // (0: none), so that a capture can show the datagram as it was read.
    int flippedByte = 0;
    std::uint8_t flippedMask = 0;
};

class Stage {
public:
    virtual ~Stage() = default;

    // Whether the stage decides losses on the wire (the drop map, a loss
    // model) rather than the time a datagram leaves. The client's first
    // datagram, which captures it, passes only the other stages.
    virtual bool DecidesLoss() const = 0;
    // The direction's values in force, limited: before the first datagram
    // and after every change. Each stage's rule says when a change takes
    // effect.
    virtual void Follow(const LinkValues& values) = 0;
    // True when the datagram is dropped here; the stages after this one
    // then do not see it.
    virtual bool Drops(Passage& passage) = 0;
    // Counts a datagram of length bytes that this stage dropped, in the
    // counters of its own; a stage whose drops have none adds nothing.
    virtual void CountDrop(AtomicDirectionCounters& counters, int length) const {
        (void)counters;
        (void)length;
    }
    // Counts what the stage did to a datagram that no stage dropped; a stage
    // that only drops adds nothing.
    virtual void CountKept(AtomicDirectionCounters& counters, const Passage& passage) const {
        (void)counters;
        (void)passage;
    }
    // What the packet capture names as the fate of the datagram this stage
    // dropped last ("dropped: queue"); every stage that drops tells its own.
    virtual CaptureFate DropFate() const = 0;
};

}  // namespace lagwell
