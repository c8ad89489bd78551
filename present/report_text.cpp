#include "present/report_text.h"

#include <utility>

#include "relay/text_format.h"
#include "relay/text_rows.h"

namespace lagwell {

namespace {

// The rows added with the stages of a real network, which the way back's
// line tells only where they differ.
bool Disturbing(const ImpairmentRow& row) { return IndexOf(row) >= IndexOf(RowOf(&LinkValues::lossPct)); }

// The eighth line, only when a direction's link has a shape beyond the
// delay: the way out's values and the datagrams each way's queue dropped
// since the capture.
// With a stage of loss, reordering, duplication or corruption set, or an
// outage commanded, in either direction, the line is there too and tells
// what each of those stages did each way.
std::string LinkLine(const Figures& figures) {
    const LinkValues& out = figures.impairments.l2r;
    const bool disturbed = Disturbed(out) || Disturbed(figures.impairments.r2l);
    if (!Shaped(out) && !Shaped(figures.impairments.r2l) && !disturbed) return {};
    // The distribution only when it is not the uniform one of before.
    const std::string distribution = out.jitterDist == JitterDistribution::kUniform
                                         ? std::string()
                                         : std::string(" ") + JitterDistributionName(out.jitterDist);
    std::string line = FormatText("Link: jitter %d ms%s, rate %d kbit/s, queue %d ms; queue drops L->R %lld, R->L %lld",
                                  out.jitterMs, distribution.c_str(), out.rateKbit, out.queueMs,
                                  static_cast<long long>(figures.total.l2r.queueDrops),
                                  static_cast<long long>(figures.total.r2l.queueDrops));
    if (disturbed) {
        for (const auto& [name, member] : {std::pair{"loss drops", &DirectionFigures::lossDrops},
                                           std::pair{"outage drops", &DirectionFigures::outageDrops},
                                           std::pair{"reordered", &DirectionFigures::reordered},
                                           std::pair{"duplicated", &DirectionFigures::duplicated},
                                           std::pair{"corrupted", &DirectionFigures::corrupted}}) {
            line += FormatText("; %s L->R %lld, R->L %lld", name, static_cast<long long>(figures.total.l2r.*member),
                               static_cast<long long>(figures.total.r2l.*member));
        }
    }
    return line + "\r\n";
}

// Only when the directions differ: every value of the way back.
std::string BackLine(const Figures& figures) {
    if (figures.impairments.Alike()) return {};
    const LinkValues& back = figures.impairments.r2l;
    std::string line = FormatText("R->L link: drop %d per 1000, delay %d ms, jitter %d ms, rate %d kbit/s, queue %d ms",
                                  DropsPerCycle(back), back.delayMs, back.jitterMs, back.rateKbit, back.queueMs);
    const LinkValues& out = figures.impairments.l2r;
    if (back.seed != out.seed) line += FormatText(", seed %d", back.seed);
    // The stages of a real network, where the way back's differ.
    for (const ImpairmentRow& row : kImpairmentRows) {
        if (row.field == &LinkValues::seed || !Disturbing(row) || back.*row.field == out.*row.field) continue;
        line +=
            ", " + std::string(row.name) + " " + RowValueText(row, back.*row.field) + (row.decimals > 0 ? " %" : " ms");
    }
    for (const TextRow& row : kTextRows) {
        if (row.text(back) != row.text(out)) line += ", " + std::string(row.name) + " " + row.text(back);
    }
    return line + "\r\n";
}

}  // namespace

std::string ReportText(const Figures& figures) {
    const TrafficFigures& last = figures.last;
    const TrafficFigures& total = figures.total;
    return FormatText(
               "Drop %d packets per 1000 packets\r\n"
               "Delay %d ms\r\n"
               "FIFO: Local->Remote %d, Remote->Local %d, Free %d.\r\n"
               "Last L->R rd/wr %lld/%lld bytes in %lld/%lld packs\r\n"
               "Last R->L rd/wr %lld/%lld bytes in %lld/%lld packs\r\n"
               "Total L->R rd/wr %lld/%lld bytes in %lld/%lld packs\r\n"
               "Total R->L rd/wr %lld/%lld bytes in %lld/%lld packs\r\n",
               DropsPerCycle(figures.impairments.l2r), figures.impairments.l2r.delayMs, figures.fifo.localToRemote,
               figures.fifo.remoteToLocal, figures.fifo.free, static_cast<long long>(last.l2r.rdBytes),
               static_cast<long long>(last.l2r.wrBytes), static_cast<long long>(last.l2r.rdPacks),
               static_cast<long long>(last.l2r.wrPacks), static_cast<long long>(last.r2l.rdBytes),
               static_cast<long long>(last.r2l.wrBytes), static_cast<long long>(last.r2l.rdPacks),
               static_cast<long long>(last.r2l.wrPacks), static_cast<long long>(total.l2r.rdBytes),
               static_cast<long long>(total.l2r.wrBytes), static_cast<long long>(total.l2r.rdPacks),
               static_cast<long long>(total.l2r.wrPacks), static_cast<long long>(total.r2l.rdBytes),
               static_cast<long long>(total.r2l.wrBytes), static_cast<long long>(total.r2l.rdPacks),
               static_cast<long long>(total.r2l.wrPacks)) +
           LinkLine(figures) + BackLine(figures);
}

}  // namespace lagwell
