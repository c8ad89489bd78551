// Reading SRT headers, NAK loss lists and the first datagram of a
// conversation, and the sequence-number arithmetic across the wrap.
#include "relay/srt_header.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "srt_datagrams.h"

namespace lagwell {
namespace {

using srttest::Control;
using srttest::Data;
using srttest::Datagram;
using srttest::DataWith;
using srttest::FullAck;
using srttest::kNakType;
using srttest::kRangeStart;
using srttest::LightAck;
using srttest::Read;
using srttest::SmallAck;

// Checks the arithmetic on 31-bit sequence numbers first, then what is read from a datagram: its
// kind and type, an ACK's fields, a NAK's losses, and whether it opens an SRT conversation. Most
// tests walk a table of named cases whose datagrams come from the srttest builders and pass
// through Read before the check. This constant is the highest sequence number, the one before 0,
// and the tables use it to put values on both sides of the wrap.
constexpr std::uint32_t kLastSeq = 0x7FFFFFFFu;

TEST(SrtSeq, ComparesTheShortWayRoundAcrossTheWrap) {
    struct Case {
        std::uint32_t from, to;
        std::int32_t offset;
    };
    // Offsets run from -2^30 to 2^30 - 1. From kLastSeq - 9 it takes 9 steps to kLastSeq, one more
    // to 0 and 10 more to 10, hence 20.
    const Case cases[] = {
        {0, 1, 1},
        {1, 0, -1},
        {kLastSeq, 0, 1},
        {0, kLastSeq, -1},
        {kLastSeq - 9, 10, 20},
        {5, 5 + (1u << 30) - 1, (1 << 30) - 1},
        {5, 5 + (1u << 30), -(1 << 30)},  // half the space away: behind
        {77, 77, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SeqOffset(c.from, c.to), c.offset) << c.from << " -> " << c.to;
        // Only a positive offset counts as less, so equal numbers and numbers half the space apart
        // both give false.
        EXPECT_EQ(SeqLess(c.from, c.to), c.offset > 0) << c.from << " -> " << c.to;
    }
    // The successor must wrap to 0; a plain increment would give 2^31, which does not fit in 31
    // bits.
    EXPECT_EQ(SeqNext(kLastSeq), 0u);
    EXPECT_EQ(SeqNext(41), 42u);
}

// A copy in a buffer of exactly length bytes, so that a read past its end
// shows under the address sanitizer.
Datagram Truncated(const Datagram& datagram, std::size_t length) {
    // The length must not exceed the datagram's size, or the end iterator would lie outside the
    // source.
    return Datagram(datagram.begin(), datagram.begin() + static_cast<std::ptrdiff_t>(length));
}

// A control word 0 with every subtype bit set, which must not leak into the
// type.
Datagram WithSubtype(Datagram datagram) {
    // Bytes 2 and 3 are the low half of the first big-endian word; the control bit and the type
    // lie in bytes 0 and 1 and stay as they were.
    datagram[2] = 0xFF;
    datagram[3] = 0xFF;
    return datagram;
}

TEST(SrtHeader, ReadsDataAndControlTypes) {
    using T = SrtControlType;
    // The defaults are what a header without these fields must show, so a row names only what
    // differs. A kNotSrt row therefore also checks that seq stays 0 and retransmitted false.
    struct Case {
        std::string name;
        Datagram datagram;
        SrtKind kind;
        std::uint32_t seq = 0;
        bool retransmitted = false;
        T type = T::kOther;
    };
    // In a data packet's second word bit 26 is the R flag and the 26 bits below it are the message
    // number. 0xC3FFFFFF has all 26 set and R clear, so it is ordinary data; 0xC0000000 has none
    // set, which marks a filter packet, whose sequence number is still read.
    const std::vector<Case> cases = {
        {"data", Data(1000), SrtKind::kData, 1000},
        {"data, last number", Data(kLastSeq), SrtKind::kData, kLastSeq},
        {"data, every flag but R", DataWith(7, ~(1u << 26)), SrtKind::kData, 7, false},
        {"retransmitted data", DataWith(7, 1u << 26 | 1), SrtKind::kData, 7, true},
        {"data, last message number", DataWith(7, 0xC3FFFFFFu), SrtKind::kData, 7},
        {"filter packet (FEC): message number 0", DataWith(7, 0xC0000000u), SrtKind::kFilter, 7},
        {"handshake", Control(0), SrtKind::kControl, 0, false, T::kHandshake},
        {"keepalive", Control(1), SrtKind::kControl, 0, false, T::kKeepalive},
        {"ACK", LightAck(5), SrtKind::kControl, 0, false, T::kAck},
        {"NAK", Control(kNakType, {5}), SrtKind::kControl, 0, false, T::kNak},
        {"congestion warning", Control(4), SrtKind::kControl, 0, false, T::kOther},
        {"shutdown", Control(5), SrtKind::kControl, 0, false, T::kShutdown},
        {"ackack", WithSubtype(Control(6)), SrtKind::kControl, 0, false, T::kAckAck},
        {"drop request", Control(7, {10, 20}), SrtKind::kControl, 0, false, T::kDropRequest},
        {"peer error", Control(8), SrtKind::kControl, 0, false, T::kOther},
        {"user-defined", WithSubtype(Control(0x7FFF)), SrtKind::kControl, 0, false, T::kOther},
        {"15 bytes", Truncated(Data(1000), 15), SrtKind::kNotSrt},
        {"empty", Datagram{}, SrtKind::kNotSrt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SrtHeader header = Read(c.datagram);
        EXPECT_EQ(header.kind, c.kind);
        EXPECT_EQ(header.seq, c.seq);
        EXPECT_EQ(header.retransmitted, c.retransmitted);
        // The type is compared for control packets only; for the other kinds this test leaves it
        // open.
        if (c.kind == SrtKind::kControl) {
            EXPECT_EQ(header.type, c.type);
        }
    }
    // A null pointer must be refused even when the length given is large enough for a header.
    EXPECT_EQ(ReadSrtHeader(nullptr, 64).kind, SrtKind::kNotSrt);
}

TEST(SrtHeader, ReadsAnAcksPositionAndRoundTripTime) {
    struct Case {
        std::string name;
        Datagram datagram;
        std::optional<std::uint32_t> ackSeq;
        std::optional<std::uint32_t> rttUs;
    };
    // The position is the first word after the 16-byte header and the round-trip time the second.
    // A light ACK ends after the first, so it has no time, and 19 bytes hold only three bytes of
    // that word, so neither is read. The last row carries a full set of words under type 6, so
    // only the type can rule them out.
    const std::vector<Case> cases = {
        {"full", FullAck(5000, 25000), 5000, 25000},
        {"small", SmallAck(kLastSeq, 800), kLastSeq, 800},
        {"light", LightAck(6000), 6000, std::nullopt},
        {"cut inside its first word", Truncated(LightAck(6000), 19), std::nullopt, std::nullopt},
        {"not an ACK", Control(6, {5000, 25000, 0, 0}), std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SrtHeader header = Read(c.datagram);
        EXPECT_EQ(header.ackSeq, c.ackSeq);
        EXPECT_EQ(header.rttUs, c.rttUs);
    }
}

// A range counts in one step whatever its length; one that does not run
// forward from its start, the short way round, is malformed and adds
// nothing, as SRT refuses it (it once counted 2^31 numbers).
TEST(SrtHeader, CountsTheNumbersANakListsAndItsMalformedEntries) {
    constexpr std::int64_t kHalfSpace = std::int64_t{1} << 30;
    struct Case {
        std::string name;
        Datagram datagram;
        std::int64_t lost;
        std::int64_t malformed;
    };
    // Both ends of a range count: 10 to 19 is 10 numbers, and the single 30 makes 11. Across the
    // wrap the four are kLastSeq - 1, kLastSeq, 0 and 1. Reading goes on after a malformed entry:
    // with 7 to 6 refused, 30 still counts. A range start where an end was due makes the first
    // start malformed and opens a new range, so 10 to 12 gives 3.
    const std::vector<Case> cases = {
        {"singles", Control(kNakType, {5, 9, 12}), 3, 0},
        {"range and single", Control(kNakType, {kRangeStart | 10, 19, 30}), 11, 0},
        {"range of one", Control(kNakType, {kRangeStart | 10, 10}), 1, 0},
        {"range across the wrap", Control(kNakType, {kRangeStart | (kLastSeq - 1), 1}), 4, 0},
        {"longest range", Control(kNakType, {kRangeStart | 7, 7 + kHalfSpace - 1}), kHalfSpace, 0},
        {"range start after its end", Control(kNakType, {kRangeStart | 7, 6, 30}), 1, 1},
        {"range half the space long", Control(kNakType, {kRangeStart | 7, 7 + kHalfSpace}), 0, 1},
        {"range without its end", Control(kNakType, {3, kRangeStart | 10}), 1, 1},
        {"range start after a range start", Control(kNakType, {kRangeStart | 1, kRangeStart | 10, 12}), 3, 1},
        {"last word cut", Truncated(Control(kNakType, {3, 4}), 22), 1, 1},
        {"empty", Control(kNakType), 0, 0},
        {"not a NAK", Control(7, {5, 9}), 0, 0},
    };
    for (const Case& c : cases) {
        const NakList list = ReadNakList(Read(c.datagram));
        EXPECT_EQ(list.lost, c.lost) << c.name;
        EXPECT_EQ(list.malformed, c.malformed) << c.name;
    }
}

TEST(SrtHeader, VisitsNakEntriesInOrderWithRangeEnds) {
    // The last word opens a range that never ends, so it must not reach the visitor.
    const Datagram nak = Control(kNakType, {4, kRangeStart | (kLastSeq - 2), 3, 9, kRangeStart | 20});
    std::vector<std::pair<std::uint32_t, std::uint32_t>> entries;
    ForEachNakEntry(Read(nak), [&](std::uint32_t first, std::uint32_t last) { entries.emplace_back(first, last); });
    // A single number arrives with first equal to last. A range across the wrap arrives whole,
    // with last numerically below first, so a visitor cannot loop over it with a plain comparison.
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> expected = {{4, 4}, {kLastSeq - 2, 3}, {9, 9}};
    EXPECT_EQ(entries, expected);
}

TEST(SrtHeader, TellsAnSrtConversationByItsFirstDatagram) {
    struct Case {
        std::string name;
        Datagram datagram;
        bool srt;
    };
    Datagram text(64, 'x');
    // A handshake needs 64 bytes, the 16-byte header and 48 of body, so 63 fail. The keepalive has
    // the full length and a 5 where the version stands, which leaves its type as the only reason
    // to refuse it. The text's first byte has its top bit clear, so it looks like data, while all
    // ones looks like a control packet of another type.
    const std::vector<Case> cases = {
        {"induction, version 4", srttest::Handshake(4), true},
        {"version 5", srttest::Handshake(5), true},
        {"version 3", srttest::Handshake(3), false},
        {"handshake one byte short", Truncated(srttest::Handshake(5), 63), false},
        {"keepalive", Control(1, {5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), false},
        {"data", Data(5, false), false},
        {"plain text", text, false},
        {"all ones", Datagram(64, 0xFF), false},
        {"empty", Datagram{}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsSrtHandshake(c.datagram.data(), static_cast<int>(c.datagram.size())), c.srt) << c.name;
    }
}

}  // namespace
}  // namespace lagwell
