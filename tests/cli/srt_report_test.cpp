// The SRT view in lagwell-cli's reports: each figure under its JSON name,
// and the --srt lines that tell what is out of the ordinary only when it
// happened.
#include "cli/srt_report.h"

#include <gtest/gtest.h>

#include <QJsonObject>
#include <string>

namespace lagwell {

namespace {

// Every count its own value, each direction its own.
SrtFigures DistinctCounts() {
    SrtFigures srt;
    // Counts up from 1 across both directions without starting again, so a figure written under
    // another's name or in the other direction shows as a wrong number, and one left out cannot
    // pass as 0.
    std::int64_t value = 1;
    for (SrtDirectionFigures* d : {&srt.l2r, &srt.r2l}) {
        for (const SrtCountField& field : kSrtCountFields) d->*field.member = value++;
    }
    return srt;
}

QJsonValue CountAt(const QJsonObject& direction, const SrtCountField& field) {
    // A field without a group stands directly in the direction's object; one with a group is a
    // level deeper, in the object of that name.
    if (field.group == nullptr) return direction.value(QLatin1String(field.name));
    return direction.value(QLatin1String(field.group)).toObject().value(QLatin1String(field.name));
}

}  // namespace

TEST(SrtReport, EachCountIsUnderItsName) {
    const SrtFigures srt = DistinctCounts();
    const QJsonObject json = SrtJson(srt).toObject();
    for (const auto& [way, figures] : {std::pair{"l2r", &srt.l2r}, std::pair{"r2l", &srt.r2l}}) {
        const QJsonObject direction = json.value(QLatin1String(way)).toObject();
        for (const SrtCountField& field : kSrtCountFields) {
            // The -1 stands for a key that is missing or no number; the counts start at 1, so it
            // cannot match.
            EXPECT_EQ(CountAt(direction, field).toInteger(-1), figures->*field.member) << way << " " << field.name;
        }
    }
    // The loop takes name and member from the same table; this name is spelled out here, so a
    // change of it in the table is noticed.
    EXPECT_EQ(json.value("l2r").toObject().value("not_followed").toInteger(), srt.l2r.unfollowed)
        << "the drops not followed, so that the JSON's drops add up";
    // No SRT figures give null, not an object full of zeros.
    EXPECT_TRUE(SrtJson(std::nullopt).isNull());
}

TEST(SrtReport, LinesOfEachDirection) {
    SrtFigures srt;
    srt.l2r.filter = 120;
    srt.l2r.filterDropped = 4;
    srt.l2r.rebuilt = 37;
    std::int64_t next = 1;
    // In the order in which the line names them, with values 1 to 7, so two kinds swapped in the
    // output would show.
    for (std::int64_t SrtDirectionFigures::*dropped :
         {&SrtDirectionFigures::droppedAck, &SrtDirectionFigures::droppedNak, &SrtDirectionFigures::droppedAckack,
          &SrtDirectionFigures::droppedKeepalive, &SrtDirectionFigures::droppedHandshake,
          &SrtDirectionFigures::droppedShutdown, &SrtDirectionFigures::droppedOther}) {
        srt.r2l.*dropped = next++;
    }
    srt.r2l.nakLostDelivered = 730;
    const std::string lines = SrtLines(srt);
    // The filter counts are set for L->R alone, yet the R->L line is expected too, with zeros.
    EXPECT_NE(lines.find("SRT L->R filter packets: 120 (dropped 4); rebuilt from them 37\n"), std::string::npos)
        << lines;
    EXPECT_NE(lines.find("SRT R->L filter packets: 0 (dropped 0); rebuilt from them 0\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("SRT R->L control dropped: ack 1, nak 2, ackack 3, keepalive 4, handshake 5, shutdown 6, "
                         "other 7; NAKs delivered listing 730 lost\n"),
              std::string::npos)
        << lines;
}

// Recovery times to the precision they have: exact while there are few,
// to 0.1 ms from then on.
TEST(SrtReport, RecoveryTimesArePrintedToTheirPrecision) {
    SrtFigures srt;
    // Three decimals on this side, so 120.5 is printed as 120.500. The flag recoveryExact is left
    // at its default here and cleared only for R->L.
    srt.l2r.recoveryP50Ms = 80.637;
    srt.l2r.recoveryP99Ms = 120.5;
    srt.l2r.recoveryMaxMs = 120.513;
    srt.r2l = srt.l2r;
    // Once cleared, one decimal is printed: 120.5 and 120.513 both become 120.5.
    srt.r2l.recoveryExact = false;
    srt.r2l.recoveryP50Ms = 80.6;
    const std::string lines = SrtLines(srt);
    EXPECT_NE(lines.find("SRT L->R drops: 0 (again 0, control 0): recovered 0, given up 0, pending 0; "
                         "recovery p50/p99/max 80.637/120.500/120.513 ms\n"),
              std::string::npos)
        << lines;
    EXPECT_NE(lines.find("recovery p50/p99/max 80.6/120.5/120.5 ms\n"), std::string::npos) << lines;
}

TEST(SrtReport, LinesTellDropsNotFollowedAndMalformedNaksWhenThereAreSome) {
    SrtFigures srt;
    // Figures at their defaults must not bring up either line; each then appears for the direction
    // that has the count.
    EXPECT_EQ(SrtLines(srt).find("not followed"), std::string::npos);
    EXPECT_EQ(SrtLines(srt).find("malformed"), std::string::npos);
    srt.r2l.unfollowed = 3;
    srt.l2r.nakMalformed = 2;
    const std::string lines = SrtLines(srt);
    EXPECT_NE(lines.find("SRT R->L drops not followed (too many at once, or the numbers jumped): 3\n"),
              std::string::npos)
        << lines;
    EXPECT_NE(lines.find("SRT L->R NAK entries malformed (counted as no loss): 2\n"), std::string::npos) << lines;
    // Without figures a single line says so, in place of lines of zeros that would look like a
    // quiet SRT run.
    EXPECT_EQ(SrtLines(std::nullopt), "SRT: not an SRT conversation\n");
}

}  // namespace lagwell
