#include "relay/loss_stage.h"

namespace lagwell {

namespace {

constexpr int kLossStageNumber = 1;

}  // namespace

LossStage::LossStage(Direction direction, const LinkValues& values)
    : m_source(direction, kLossStageNumber, values.seed) {}

void LossStage::Follow(const LinkValues& values) {
    m_source.FollowSeed(values.seed);
    m_lossPct = values.lossPct;
    if (values.lossGemodel != m_model) m_bad = false;
    m_model = values.lossGemodel;
}

// As the kernel's emulator draws: the move between the states first, then
// the loss, with the share of the state the datagram found.
bool LossStage::Drops(Passage& passage) {
    (void)passage;
    if (!m_model) return m_source.Chance(m_lossPct);
    const bool wasBad = m_bad;
    if (m_source.Chance(wasBad ? m_model->badToGood : m_model->goodToBad)) m_bad = !wasBad;
    return m_source.Chance(wasBad ? m_model->lossInBad : m_model->lossInGood);
}

void LossStage::CountDrop(AtomicDirectionCounters& counters, int length) const {
    (void)length;
    counters.Add(&DirectionFigures::lossDrops, 1);
}

}  // namespace lagwell
