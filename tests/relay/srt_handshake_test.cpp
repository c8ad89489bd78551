// The latency an SRT handshake agrees: read from its HSREQ or HSRSP
// extension, wherever it stands among the extensions, never past the
// datagram's end.
#include "relay/srt_handshake.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "srt_datagrams.h"

namespace lagwell {
namespace {

using namespace srttest;

// Builds handshake datagrams in memory and checks which delays, if any, ReadHandshakeDelays takes
// from them. Each row pairs a datagram with the expected optional, where nullopt means no delays
// could be read. In an expected value the flag is true for a response, then come the receive delay
// and the send delay.
TEST(SrtHandshake, ReadsTheAgreedDelays) {
    const std::uint32_t both = kTsbpdSend | kTsbpdReceive;
    Datagram version4 = Conclusion({{kHsRsp, Delays(both, 120, 120)}});
    // The version is the first big-endian word after the header, so its low byte is at offset 3.
    // The extension stays intact, so the version alone must rule it out.
    version4[kSrtHeaderSize + 3] = 4;
    Datagram cut = Conclusion({{kHsRsp, Delays(both, 120, 120)}});
    // One byte less leaves the extension's last word incomplete while its length field still
    // counts it.
    cut.pop_back();
    struct Case {
        std::string name;
        Datagram datagram;
        std::optional<SrtHandshakeDelays> delays;
    };
    const std::vector<Case> cases = {
        {"answer", Conclusion({{kHsRsp, Delays(both, 120, 80)}}), SrtHandshakeDelays{true, 120, 80}},
        {"request", Conclusion({{kHsReq, Delays(both, 200, 300)}}), SrtHandshakeDelays{false, 200, 300}},
        {"only sending with TSBPD", Conclusion({{kHsRsp, Delays(kTsbpdSend, 120, 80)}}),
         SrtHandshakeDelays{true, std::nullopt, 80}},
        {"largest delays", Conclusion({{kHsRsp, Delays(both, 65535, 65535)}}), SrtHandshakeDelays{true, 65535, 65535}},
        {"after a key exchange", Conclusion({{kKmReq, {1, 2, 3, 4}}, {kHsRsp, Delays(both, 400, 400)}}),
         SrtHandshakeDelays{true, 400, 400}},
        {"no extension", Conclusion({}), std::nullopt},
        {"extension too short", Conclusion({{kHsRsp, {0x010501, both}}}), std::nullopt},
        {"extension cut by the datagram's end", cut, std::nullopt},
        {"version 4", version4, std::nullopt},
        {"not a handshake", Control(1, {5, 0, 0}), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ReadHandshakeDelays(Read(c.datagram)), c.delays) << c.name;

    // An extension that claims more words than the datagram holds.
    Datagram overlong = Conclusion({{kKmReq, {1}}});
    // This is the low byte of the first extension's length, counted in words: it now claims 200
    // where one follows.
    overlong[kSrtHeaderSize + kSrtHandshakeCifSize + 3] = 200;
    EXPECT_EQ(ReadHandshakeDelays(Read(overlong)), std::nullopt);
}

TEST(SrtHandshake, EveryPacketsTimestampIsRead) {
    // The top bit is set, so a timestamp masked to 31 bits like a sequence number would fail here.
    EXPECT_EQ(Read(WithTimestamp(Data(5), 0xFEDCBA98u)).timestamp, 0xFEDCBA98u);
    EXPECT_EQ(Read(WithTimestamp(Conclusion({}), 7)).timestamp, 7u);
}

}  // namespace
}  // namespace lagwell
