#include "relay/marking_stages.h"

#include <algorithm>

namespace lagwell {

namespace {

// Each stage's source; the loss stage's is 1.
constexpr int kReorderStageNumber = 2;
constexpr int kCorruptStageNumber = 3;
constexpr int kDuplicateStageNumber = 4;

}  // namespace

ReorderStage::ReorderStage(Direction direction, const LinkValues& values)
    : m_source(direction, kReorderStageNumber, values.seed) {}

void ReorderStage::Follow(const LinkValues& values) {
    m_source.FollowSeed(values.seed);
    m_values = values;
}

bool ReorderStage::Drops(Passage& passage) {
    m_chosen = m_source.Chance(m_values.reorderPct);
    passage.reordered = m_chosen;
    if (m_chosen) {
        const int sooner = m_values.reorderMs > 0 ? m_values.reorderMs : m_values.delayMs;
        passage.dueUs = std::max(passage.arrivalUs, passage.dueUs - static_cast<std::int64_t>(sooner) * 1000);
    }
    return false;
}

void ReorderStage::CountKept(AtomicDirectionCounters& counters, const Passage& passage) const {
    (void)passage;
    if (m_chosen) counters.Add(&DirectionFigures::reordered, 1);
}

CorruptStage::CorruptStage(Direction direction, const LinkValues& values)
    : m_source(direction, kCorruptStageNumber, values.seed) {}

void CorruptStage::Follow(const LinkValues& values) {
    m_source.FollowSeed(values.seed);
    m_share = values.corruptPct;
}

bool CorruptStage::Drops(Passage& passage) {
    m_chosen = false;
    if (!m_source.Chance(m_share)) return false;
    const int open = passage.length - passage.protectedBytes;
    if (passage.data == nullptr || open <= 0) return false;
    const std::uint64_t bit = m_source.Below(static_cast<std::uint64_t>(open) * 8);
    passage.flippedByte = passage.protectedBytes + static_cast<int>(bit / 8);
    passage.flippedMask = static_cast<std::uint8_t>(1U << (bit % 8));
    passage.data[static_cast<std::size_t>(passage.flippedByte)] ^= passage.flippedMask;
    m_chosen = true;
    return false;
}

void CorruptStage::CountKept(AtomicDirectionCounters& counters, const Passage& passage) const {
    (void)passage;
    if (m_chosen) counters.Add(&DirectionFigures::corrupted, 1);
}

DuplicateStage::DuplicateStage(Direction direction, const LinkValues& values)
    : m_source(direction, kDuplicateStageNumber, values.seed) {}

void DuplicateStage::Follow(const LinkValues& values) {
    m_source.FollowSeed(values.seed);
    m_share = values.duplicatePct;
}

bool DuplicateStage::Drops(Passage& passage) {
    passage.duplicate = m_source.Chance(m_share);
    return false;
}

// The worker clears passage.duplicate when it found no packet for the copy.
void DuplicateStage::CountKept(AtomicDirectionCounters& counters, const Passage& passage) const {
    if (passage.duplicate) counters.Add(&DirectionFigures::duplicated, 1);
}

}  // namespace lagwell
