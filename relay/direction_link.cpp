#include "relay/direction_link.h"

#include "relay/drop_map_stage.h"
#include "relay/link_shape.h"
#include "relay/loss_stage.h"
#include "relay/marking_stages.h"
#include "relay/outage_stage.h"

namespace lagwell {

namespace {

// The number each direction's random sources mix into the seed.
std::uint64_t SourceNumber(Direction direction) { return direction == Direction::kL2r ? 0 : 1; }

}  // namespace

DirectionLink::DirectionLink(Direction direction, const LinkValues& values) {
    m_stages.push_back(std::make_unique<DropMapStage>());
    m_stages.push_back(std::make_unique<OutageStage>(values));
    m_stages.push_back(std::make_unique<LossStage>(direction, values));
    m_stages.push_back(std::make_unique<LinkShape>(static_cast<std::uint64_t>(values.seed), SourceNumber(direction)));
    m_stages.push_back(std::make_unique<ReorderStage>(direction, values));
    m_stages.push_back(std::make_unique<CorruptStage>(direction, values));
    m_stages.push_back(std::make_unique<DuplicateStage>(direction, values));
    Follow(values);
}

void DirectionLink::Follow(const LinkValues& values) {
    for (const auto& stage : m_stages) stage->Follow(values);
}

void DirectionLink::CountKept(AtomicDirectionCounters& counters, const Passage& passage) const {
    for (const auto& stage : m_stages) stage->CountKept(counters, passage);
}

const Stage* DirectionLink::Pass(Passage& passage) {
    for (const auto& stage : m_stages) {
        if (stage->Drops(passage)) return stage.get();
    }
    return nullptr;
}

std::int64_t DirectionLink::DueOfFirst(Passage& passage) {
    for (const auto& stage : m_stages) {
        if (!stage->DecidesLoss()) stage->Drops(passage);
    }
    return passage.dueUs;
}

}  // namespace lagwell
