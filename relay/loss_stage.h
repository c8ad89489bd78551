// The loss stage: random loss (each datagram lost with lossPct on its own
// draw) or, in its place, the bursty loss of the Gilbert-Elliott model
// (relay/loss_model.h). A change applies from the next datagram; a new or
// changed model starts in its good state. Its draws are its own (stage
// number 1 of the direction's seed).
#pragma once

#include "relay/stage.h"
#include "relay/stage_source.h"

namespace lagwell {

class LossStage : public Stage {
public:
    LossStage(Direction direction, const LinkValues& values);

    bool DecidesLoss() const override { return true; }
    CaptureFate DropFate() const override { return CaptureFate::kDroppedLoss; }
    void Follow(const LinkValues& values) override;
    bool Drops(Passage& passage) override;
    void CountDrop(AtomicDirectionCounters& counters, int length) const override;

private:
    StageSource m_source;
    int m_lossPct = 0;
    std::optional<GilbertElliott> m_model;
    bool m_bad = false;  // the model's state: bad, else good
};

}  // namespace lagwell
