/*
 * Turns one set of figures into the report's text. The first format string gives the seven lines
 * that are there in every report; LinkLine gives the eighth or an empty string, so the two are
 * joined without a test. Nothing is kept between calls: the split into last and total comes ready
 * in the figures.
 */
#include "relay/report_text.h"

#include "relay/text_format.h"

namespace lagwell {

namespace {

// The eighth line, only when the link has a shape beyond the delay: its
// values and the datagrams its queue dropped each way since the capture.
std::string LinkLine(const Figures& figures) {
    const Impairments& i = figures.impairments;
    if (!Shaped(i)) return {};
    // The drops are taken from the totals, so unlike the Last lines they do not start again with
    // each report.
    return FormatText("Link: jitter %d ms, rate %d kbit/s, queue %d ms; queue drops L->R %lld, R->L %lld\r\n",
                      i.jitterMs, i.rateKbit, i.queueMs, static_cast<long long>(figures.total.l2r.queueDrops),
                      static_cast<long long>(figures.total.r2l.queueDrops));
}

}  // namespace

std::string ReportText(const Figures& figures) {
    const TrafficFigures& last = figures.last;
    const TrafficFigures& total = figures.total;
    // Arguments match the text by position alone: bytes read, bytes written, packets read, packets
    // written, L->R before R->L and last before total. A format line and its arguments must change
    // together. The casts give %lld the long long it reads, whatever integer type the counters
    // have.
    return FormatText(
               "Drop %d packets per 1000 packets\r\n"
               "Delay %d ms\r\n"
               "FIFO: Local->Remote %d, Remote->Local %d, Free %d.\r\n"
               "Last L->R rd/wr %lld/%lld bytes in %lld/%lld packs\r\n"
               "Last R->L rd/wr %lld/%lld bytes in %lld/%lld packs\r\n"
               "Total L->R rd/wr %lld/%lld bytes in %lld/%lld packs\r\n"
               "Total R->L rd/wr %lld/%lld bytes in %lld/%lld packs\r\n",
               DropsPerCycle(figures.impairments), figures.impairments.delayMs, figures.fifo.localToRemote,
               figures.fifo.remoteToLocal, figures.fifo.free, static_cast<long long>(last.l2r.rdBytes),
               static_cast<long long>(last.l2r.wrBytes), static_cast<long long>(last.l2r.rdPacks),
               static_cast<long long>(last.l2r.wrPacks), static_cast<long long>(last.r2l.rdBytes),
               static_cast<long long>(last.r2l.wrBytes), static_cast<long long>(last.r2l.rdPacks),
               static_cast<long long>(last.r2l.wrPacks), static_cast<long long>(total.l2r.rdBytes),
               static_cast<long long>(total.l2r.wrBytes), static_cast<long long>(total.l2r.rdPacks),
               static_cast<long long>(total.l2r.wrPacks), static_cast<long long>(total.r2l.rdBytes),
               static_cast<long long>(total.r2l.wrBytes), static_cast<long long>(total.r2l.rdPacks),
               static_cast<long long>(total.r2l.wrPacks)) +
           LinkLine(figures);
}

}  // namespace lagwell
