#include "bench/targets.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace lagwell {

namespace {

// Shared by Rows and DelayTargets, so a rate added here is both listed and judged. The target
// texts spell the rates out, and the comparison with the tight forwarder asks for 1000 directly;
// both need changing by hand.
constexpr long kDelayRates[] = {50, 1000, 10000};
// Keep these to whole multiples of 1000, since Mbit divides as integers: 10000 reads "10 Mbit/s",
// but 1500 would read "1 Mbit/s".
constexpr int kBottlenecksKbit[] = {1000, 10000, 100000};

// The verdict goes to standard output only; it is not returned, so a missed target changes nothing
// for the caller.
void Target(const char* what, bool met, const std::string& measured) {
    std::printf("- %s: %s (%s)\n", what, met ? "met" : "NOT met", measured.c_str());
}

// Every argument reaches snprintf as a double, so a format may use only floating conversions, with
// %.0f for whole numbers. Arguments the format does not name are ignored, and text past 255
// characters is cut.
std::string Fmt(const char* format, double a, double b = 0, double c = 0, double d = 0, double e = 0) {
    char text[256];
    std::snprintf(text, sizeof(text), format, a, b, c, d, e);
    return text;
}

// DelayKey(100, 1000, "p99") gives "lat.100.1000.p99".
std::string DelayKey(int delayMs, long rate, const char* stat) {
    return "lat." + std::to_string(delayMs) + "." + std::to_string(rate) + "." + stat;
}

// ShapeKey(10000, "under.max") gives "shape.10000.under.max".
std::string ShapeKey(int rateKbit, const char* figure) { return "shape." + std::to_string(rateKbit) + "." + figure; }

std::string Mbit(int rateKbit) { return std::to_string(rateKbit / 1000) + " Mbit/s"; }

void DropAndRateTargets(const Results& r) {
    const Kind l = Kind::kLagwell;
    const double fewest = r.Median("drop.fewest", l);
    const double most = r.Median("drop.most", l);
    const double same = r.Lowest("drop.same", l);
    Target("drop 10 at 20,000/s: exactly 10 lost in every block, same positions",
           fewest == 10 && most == 10 && same == 1,
           Fmt("%.0f..%.0f per block, same positions in every run %.0f", fewest, most, same));
    const double rate = r.Median("rate.1316", l);
    const double socat = r.Median("rate.1316", Kind::kSocat);
    const double tight = r.Median("rate.1316", Kind::kTight);
    Target("loss-free rate at 1316 B at least 4x socat's", rate >= 4 * socat, Fmt("%.2fx", rate / socat));
    Target("loss-free rate at 1316 B at least 0.3x the tight forwarder's", rate >= 0.3 * tight,
           Fmt("%.2fx", rate / tight));
    const struct {
        const char* key;
        const char* what;
        double least;
    } ratios[] = {
        {"rate.1316", "loss-free rate at 1316 B, delay 0, at least 0.9x the tight forwarder's", 0.9},
        {"rate.64", "loss-free rate at 64 B, delay 0, at least 0.9x the tight forwarder's", 0.9},
        {"rate.1316.d100",
         "loss-free rate at 1316 B, delay 100, a pool that holds it, at least 0.8x the tight "
         "forwarder's",
         0.8},
    };
    for (const auto& ratio : ratios) {
        const double ours = r.Median(ratio.key, l);
        const double theirs = r.Median(ratio.key, Kind::kTight);
        Target(ratio.what, ours >= ratio.least * theirs,
               Fmt("%.0f against %.0f/s, %.2fx", ours, theirs, ours / theirs));
    }
}

void DelayTargets(const Results& r) {
    const Kind l = Kind::kLagwell;
    // The flags start true and are and-ed over the rates, so one miss fails the whole target,
    // while the strings gather the figures of all rates for the line's brackets.
    bool delay0 = true;
    bool delay100 = true;
    bool never = true;
    std::string zero;
    std::string hundred;
    std::string least;
    for (long rate : kDelayRates) {
        const double p50 = r.Median(DelayKey(0, rate, "p50"), l);
        const double p50d = r.Median(DelayKey(100, rate, "p50"), l);
        const double p99d = r.Median(DelayKey(100, rate, "p99"), l);
        // The limits are strict: a median of exactly 0.5 ms misses.
        delay0 = delay0 && p50 < 0.5;
        delay100 = delay100 && p50d < 1 && p99d < 3;
        zero += Fmt("%.0f/s %.2f; ", static_cast<double>(rate), p50);
        hundred += Fmt("%.0f/s %.2f/%.2f; ", static_cast<double>(rate), p50d, p99d);
        for (int delayMs : {0, 100}) {
            // Taken as the lowest run, not the median, because a single datagram released early in
            // one run already breaks the promise.
            const double added = r.Lowest(DelayKey(delayMs, rate, "least"), l);
            never = never && added >= 0;  // false for NaN: a run that gave none
            least += Fmt("%.0f/%.0f/s %.2f; ", delayMs, static_cast<double>(rate), added);
        }
    }
    Target("delay 0: added p50 under 0.5 ms at 50, 1,000, 10,000/s", delay0, zero + "ms");
    Target("delay 100: added p50 under 1 ms and p99 under 3 ms", delay100, hundred + "p50/p99 ms");
    Target("never early: least added at least 0.00 ms at delay 0 and 100, every rate, every run", never,
           least + "delay/rate, ms, lowest of the runs");
    // Judged at one rate against the reference on the same machine: 0.50 ms against 0.40 ms is
    // within the limit of 0.60 and prints 1.25x.
    const double p99 = r.Median(DelayKey(100, 1000, "p99"), l);
    const double tight = r.Median(DelayKey(100, 1000, "p99"), Kind::kTight);
    Target("delay 100 at 1,000/s: added p99 at most 1.5x the tight forwarder's", p99 <= 1.5 * tight,
           Fmt("%.2f against %.2f ms, %.2fx", p99, tight, p99 / tight));
}

void CpuTargets(const Results& r) {
    // Both CPU targets use this median, once against a fixed limit and once against socat. The
    // wake-up figures are printed to help explain the ratio and do not enter the verdict.
    const double idle = r.Median("cpu.idle", Kind::kLagwell);
    const double socat = r.Median("cpu.idle", Kind::kSocat);
    Target("under 1 % of a core at 50 datagrams/s", idle < 1, Fmt("%.2f %%", idle));
    Target("CPU at 50 datagrams/s at most 1.2x socat's", idle <= 1.2 * socat,
           Fmt("%.2f against %.2f %% of a core, %.2fx; wake-ups per datagram %.2f against %.2f", idle, socat,
               idle / socat, r.Median("cpu.wakes", Kind::kLagwell), r.Median("cpu.wakes", Kind::kSocat)));
}

// Each as a ratio to the tight forwarder in the same runs.
void CostTargets(const Results& r) {
    const struct {
        const char* key;
        const char* what;
        double most;
    } costs[] = {
        {"cpu.per", "CPU per datagram at 10,000/s at most 1.1x the tight forwarder's", 1.1},
        {"cpu.per100k", "CPU per datagram at 100,000/s at most 1.1x the tight forwarder's", 1.1},
        {"cpu.shaped", "CPU per datagram at 10,000/s, every stage of the link on, at most 1.3x the tight forwarder's",
         1.3},
    };
    for (const auto& cost : costs) {
        const double ours = r.Median(cost.key, Kind::kLagwell);
        const double theirs = r.Median(cost.key, Kind::kTight);
        Target(cost.what, ours <= cost.most * theirs, Fmt("%.2f against %.2f us, %.2fx", ours, theirs, ours / theirs));
    }
    const double wakes = r.Median("cpu.wakes", Kind::kLagwell);
    Target("wake-ups per datagram at 50/s at most 1.1", wakes <= 1.1, Fmt("%.2f", wakes));
}

void ShapeTargets(const Results& r) {
    const Kind l = Kind::kLagwell;
    for (int rateKbit : kBottlenecksKbit) {
        const std::string at = "bottleneck " + Mbit(rateKbit);
        // Already a percentage of the bottleneck rate, hence the distance from 100: 98.5 is met,
        // 97.5 is not. The lowest and highest runs are shown but not judged.
        const double delivered = r.Median(ShapeKey(rateKbit, "over.delivered"), l);
        Target((at + ", offered twice the rate: delivered within 2 % of the rate").c_str(),
               std::fabs(delivered - 100) <= 2,
               Fmt("%.2f %% of the rate; runs %.2f..%.2f", delivered, r.Lowest(ShapeKey(rateKbit, "over.delivered"), l),
                   r.Highest(ShapeKey(rateKbit, "over.delivered"), l)));
        // The highest run is used, so one queue drop in one run misses the target; the time limit
        // beside it is judged on the median of the runs' maxima.
        const double drops = r.Highest(ShapeKey(rateKbit, "under.qdrops"), l);
        const double most = r.Median(ShapeKey(rateKbit, "under.max"), l);
        Target((at + ", offered half: no queue drop, at most 0.5 ms beyond a datagram's own time").c_str(),
               drops == 0 && most <= 0.5,
               Fmt("queue drops %.0f in the worst run; beyond the own time most %.2f ms, p99 %.2f", drops, most,
                   r.Median(ShapeKey(rateKbit, "under.p99"), l)));
    }
    // Lowest of the least and highest of the most bound the holds of all runs. The 0.5 ms of slack
    // is on the upper side only, so a hold of 49.9 ms fails.
    const double least = r.Lowest("jitter.least", l);
    const double most = r.Highest("jitter.most", l);
    Target("jitter 20 at delay 50, 50/s: every hold within 50..70 ms (+0.5)", least >= 50 && most <= 70.5,
           Fmt("%.2f..%.2f ms in all runs", least, most));
    // Shows that the holds really spread over the range: even spreading over 50..70 ms would put
    // p5 near 51 and p95 near 69, while a constant 60 ms would fail both limits.
    const double p5 = r.Median("jitter.p5", l);
    const double p95 = r.Median("jitter.p95", l);
    Target("jitter: p5 below 54 ms and p95 above 66 ms", p5 < 54 && p95 > 66, Fmt("p5 %.2f, p95 %.2f ms", p5, p95));
    Target("jitter: order kept", r.Lowest("jitter.order", l) == 1, "in every run");
    const double apart = r.Highest("jitter.apart", l);
    Target("jitter: two sessions with one seed hold each datagram alike within 0.5 ms", apart <= 0.5,
           Fmt("at most %.3f ms apart in any run; %.1f %% of the datagrams within 0.5 ms, the median run", apart,
               r.Median("jitter.alike", l)));
}

}  // namespace

std::vector<RowSpec> Rows() {
    std::vector<RowSpec> rows = {
        {"rate.1316", "highest loss-free rate, 1316 B (datagrams/s)", 0},
        {"rate.64", "highest loss-free rate, 64 B (datagrams/s)", 0},
        {"rate.1316.d100", "highest loss-free rate, 1316 B, delay 100, pool 100,000 (datagrams/s)", 0},
    };
    for (int delay : {0, 100}) {
        for (long rate : kDelayRates) {
            const std::string at = "delay " + std::to_string(delay) + ", " + std::to_string(rate) + "/s";
            rows.push_back({DelayKey(delay, rate, "p50"), at + ": added p50 (ms)", 2});
            rows.push_back({DelayKey(delay, rate, "p99"), at + ": added p99 (ms)", 2});
            rows.push_back({DelayKey(delay, rate, "max"), at + ": added max (ms)", 2});
            rows.push_back({DelayKey(delay, rate, "least"), at + ": least added (ms; below 0 is early)", 2});
            rows.push_back({DelayKey(delay, rate, "lost"), at + ": lost (%)", 2});
        }
    }
    rows.push_back({"drop.fewest", "drop 10, 20,000/s: fewest lost in a block of 1000", 0});
    rows.push_back({"drop.most", "drop 10, 20,000/s: most lost in a block of 1000", 0});
    rows.push_back({"drop.same", "drop 10, 20,000/s: same positions every block (1 yes)", 0});
    rows.push_back({"drop.map", "drop 10, 20,000/s: positions are the drop map's (1 yes)", 0});
    rows.push_back({"cpu.idle", "CPU at 50/s, delay 0 (% of a core)", 2});
    rows.push_back({"cpu.wakes", "wake-ups per relayed datagram at 50/s, delay 0 (both ways counted)", 2});
    rows.push_back({"cpu.per", "CPU per relayed datagram at 10,000/s (us)", 2});
    rows.push_back({"cpu.per100k", "CPU per relayed datagram at 100,000/s (us)", 2});
    rows.push_back(
        {"cpu.shaped", "CPU per relayed datagram at 10,000/s, delay 20, jitter 5, drop 10, 1 Gbit/s (us)", 2});
    rows.push_back({"mem.peak", "peak memory, VmHWM (MB)", 1});
    for (int rateKbit : kBottlenecksKbit) {
        const std::string at = "bottleneck " + Mbit(rateKbit);
        rows.push_back({ShapeKey(rateKbit, "over.delivered"), at + ", offered 2x: delivered (% of the rate)", 2});
        rows.push_back({ShapeKey(rateKbit, "over.qdrops"), at + ", offered 2x: queue drops (% of offered)", 1});
        rows.push_back({ShapeKey(rateKbit, "under.qdrops"), at + ", offered 1/2: queue drops", 0});
        rows.push_back({ShapeKey(rateKbit, "under.lost"), at + ", offered 1/2: lost", 0});
        rows.push_back({ShapeKey(rateKbit, "under.p50"), at + ", offered 1/2: beyond own time p50 (ms)", 2});
        rows.push_back({ShapeKey(rateKbit, "under.p99"), at + ", offered 1/2: beyond own time p99 (ms)", 2});
        rows.push_back({ShapeKey(rateKbit, "under.max"), at + ", offered 1/2: beyond own time max (ms)", 2});
    }
    rows.push_back({"jitter.least", "jitter 20, delay 50, 50/s: least hold (ms)", 2});
    rows.push_back({"jitter.p5", "jitter: hold p5 (ms)", 2});
    rows.push_back({"jitter.p95", "jitter: hold p95 (ms)", 2});
    rows.push_back({"jitter.most", "jitter: most hold (ms)", 2});
    rows.push_back({"jitter.order", "jitter: order kept (1 yes)", 0});
    rows.push_back({"jitter.apart", "jitter: one seed twice, most apart (ms)", 3});
    rows.push_back({"jitter.alike", "jitter: one seed twice, within 0.5 ms (% of datagrams)", 1});
    rows.push_back({"jitter.lost", "jitter: lost", 0});
    return rows;
}

void PrintTargets(const Results& results) {
    std::printf("\nTargets (medians unless told):\n");
    DropAndRateTargets(results);
    DelayTargets(results);
    CpuTargets(results);
    CostTargets(results);
    ShapeTargets(results);
}

}  // namespace lagwell
