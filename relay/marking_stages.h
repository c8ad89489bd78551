// The stages that keep every datagram but change how it leaves, after the
// due-time rule: reordering (a chosen datagram leaves reorderMs sooner than
// its due time, never before it arrived, and may overtake the ones ahead;
// the due-time rule's order of the others is as it was), corruption (one
// bit of a chosen datagram flipped at a drawn place past its protected
// bytes; one no longer than those is left whole and not counted) and
// duplication (a chosen datagram is sent twice, the copy right after it;
// the worker makes the copy and counts it). Each draws from a source of its
// own and only while its share is set; a change applies from the next
// datagram.
#pragma once

#include "relay/stage.h"
#include "relay/stage_source.h"

namespace lagwell {

class ReorderStage : public Stage {
public:
    ReorderStage(Direction direction, const LinkValues& values);
    bool DecidesLoss() const override { return false; }
    CaptureFate DropFate() const override { return CaptureFate::kNone; }  // never drops
    void Follow(const LinkValues& values) override;
    bool Drops(Passage& passage) override;
    void CountKept(AtomicDirectionCounters& counters, const Passage& passage) const override;

private:
    StageSource m_source;
    LinkValues m_values;
    bool m_chosen = false;  // the last datagram passed was reordered
};

class CorruptStage : public Stage {
public:
    CorruptStage(Direction direction, const LinkValues& values);
    bool DecidesLoss() const override { return false; }
    CaptureFate DropFate() const override { return CaptureFate::kNone; }  // never drops
    void Follow(const LinkValues& values) override;
    bool Drops(Passage& passage) override;
    void CountKept(AtomicDirectionCounters& counters, const Passage& passage) const override;

private:
    StageSource m_source;
    int m_share = 0;
    bool m_chosen = false;  // the last datagram passed had a bit flipped
};

class DuplicateStage : public Stage {
public:
    DuplicateStage(Direction direction, const LinkValues& values);
    bool DecidesLoss() const override { return false; }
    CaptureFate DropFate() const override { return CaptureFate::kNone; }  // never drops
    void Follow(const LinkValues& values) override;
    bool Drops(Passage& passage) override;
    void CountKept(AtomicDirectionCounters& counters, const Passage& passage) const override;

private:
    StageSource m_source;
    int m_share = 0;
};

}  // namespace lagwell
