// The stages of a real network over 1,000,000 datagrams of one direction's
// link, without sockets: each stage's share against the one set, the bursty
// model's loss rate and mean burst length against the model's formulas, and
// the link's own time per datagram with every stage on against none. The
// decisions are seeded, so the shares are the same on every run; the times
// are this machine's.
//
//   stage_figures [datagrams, default 1000000]
//
// Links against lagwell_relay only.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "relay/direction_link.h"

using namespace lagwell;

namespace {

struct Outcome {
    DirectionFigures counts;
    std::int64_t bursts = 0;   // runs of consecutive losses
    double nsPerDatagram = 0;  // the link's decisions alone
};

Outcome PassAll(const LinkValues& values, int count) {
    DirectionLink link(Direction::kL2r, values);
    AtomicDirectionCounters counters;
    std::vector<std::uint8_t> bytes(1316, 0x5a);
    Outcome outcome;
    bool lastLost = false;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        Passage passage;
        passage.arrivalUs = 1'000'000 + static_cast<std::int64_t>(i) * 20;  // 50,000 a second
        passage.length = static_cast<int>(bytes.size());
        passage.data = bytes.data();
        passage.protectedBytes = 16;
        const Stage* dropper = link.Pass(passage);
        if (dropper != nullptr) {
            dropper->CountDrop(counters, passage.length);
        } else {
            link.CountKept(counters, passage);
        }
        outcome.bursts += dropper != nullptr && !lastLost;
        lastLost = dropper != nullptr;
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    outcome.counts = counters.Load();
    outcome.nsPerDatagram = std::chrono::duration<double, std::nano>(elapsed).count() / count;
    return outcome;
}

void Share(const char* name, std::int64_t counted, int count, double expected) {
    const double share = static_cast<double>(counted) / count;
    std::printf("%-28s %9lld  %8.4f %%  set %8.4f %%  off by %6.2f %% of it\n", name, static_cast<long long>(counted),
                share * 100, expected * 100, (share - expected) / expected * 100);
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 1000000;
    LinkValues plain;
    plain.delayMs = 100;

    LinkValues loss = plain;
    loss.lossPct = 1000;
    Share("--loss 1", PassAll(loss, count).counts.lossDrops, count, 0.01);

    for (const GilbertElliott model : {GilbertElliott{1000, 25000, 100000, 0}, GilbertElliott{500, 10000, 100000, 0}}) {
        LinkValues bursty = plain;
        bursty.lossGemodel = model;
        const Outcome o = PassAll(bursty, count);
        const double p = model.goodToBad / 1e5;
        const double r = model.badToGood / 1e5;
        std::printf("--loss-gemodel %s: loss rate P/(P+R)\n", model.Text().c_str());
        Share("  loss rate", o.counts.lossDrops, count, p / (p + r));
        const double burst = static_cast<double>(o.counts.lossDrops) / static_cast<double>(o.bursts);
        std::printf("  mean burst %.3f, 1/R %.3f, off by %.2f %%\n", burst, 1 / r, (burst * r - 1) * 100);
    }

    LinkValues reorder = plain;
    reorder.reorderPct = 5000;
    Share("--reorder 5", PassAll(reorder, count).counts.reordered, count, 0.05);
    LinkValues duplicate = plain;
    duplicate.duplicatePct = 2000;
    Share("--duplicate 2", PassAll(duplicate, count).counts.duplicated, count, 0.02);
    LinkValues corrupt = plain;
    corrupt.corruptPct = 2000;
    Share("--corrupt 2", PassAll(corrupt, count).counts.corrupted, count, 0.02);

    LinkValues all = plain;
    all.jitterMs = 5;
    all.lossPct = 1000;
    all.reorderPct = 5000;
    all.duplicatePct = 2000;
    all.corruptPct = 2000;
    PassAll(all, count);  // warms the caches and the branch predictors for both
    const double none = PassAll(plain, count).nsPerDatagram;
    const double every = PassAll(all, count).nsPerDatagram;
    std::printf("link time per datagram: none set %.1f ns, every stage and jitter %.1f ns\n", none, every);
    return 0;
}
