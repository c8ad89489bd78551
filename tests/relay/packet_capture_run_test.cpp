// A relay's run into the packet capture, on real sockets: the client's first
// datagram, each datagram as a worker read it with the fate the stage that
// dropped it names, and each as it was sent, with its delay and the
// conversation's own addresses and ports.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "pcap/packet_capture.h"
#include "pcap/pcapng_reader.h"
#include "relay_fixture.h"

namespace lagwell {

namespace relaytest {
namespace {

struct Seen {
    std::string interface;
    std::uint16_t sourcePort;
    std::uint16_t destinationPort;
    std::string payload;
    std::string comment;
};

// The packets of the file: interface by name, the UDP ports, the payload
// (whole, as the test's are short) and the comment.
std::vector<Seen> SeenIn(const std::string& path) {
    static const char* const kNames[] = {"from-client", "to-remote", "from-remote", "to-client"};
    std::vector<Seen> seen;
    for (const pcaptest::Packet& p : pcaptest::Packets(path)) {
        seen.push_back({kNames[p.interfaceId], pcaptest::Be16(p.data, 20), pcaptest::Be16(p.data, 22),
                        p.data.substr(28), p.comment});
    }
    return seen;
}

using PacketCaptureRunTest = RelayTest;

TEST_F(PacketCaptureRunTest, EveryDatagramWithWhatTheRelayDidWithIt) {
    const std::string path =
        (std::filesystem::temp_directory_path() / ("lagwell-relay-capture-" + std::to_string(::getpid()) + ".pcapng"))
            .string();
    PacketCapture capture(system);
    std::string why;
    ASSERT_TRUE(capture.Open({path, CaptureOptions::kDefaultSnapLength, CaptureOptions::kBytesPerMb, "test"}, why))
        << why;
    relay.SetCapture(&capture);
    // The way out drops its second read by a chosen slot, the way back all
    // by the drop map.
    Impairments impairments = Impairments::Both(LinkValues{});
    impairments.l2r.delayMs = impairments.r2l.delayMs = 20;
    impairments.l2r.dropSlots = DropSlots::Parse("1", why);
    impairments.r2l.drop = 1000;
    relay.SetImpairments(impairments);

    ASSERT_TRUE(relay.Start(Endpoints()).ok());
    ASSERT_TRUE(capture.Begin(why)) << why;
    for (int fd : system.OpenSockets()) {
        if (fd != relay.LocalSocket()) remoteSocketPort = PortOf(fd);
    }
    client.SendTo(localPort, "first");
    ASSERT_TRUE(WaitReadable(relay.LocalSocket()));
    ASSERT_TRUE(relay.CaptureClient().ok());
    std::string got;
    ASSERT_TRUE(peer.Receive(got));
    for (const char* text : {"kept", "slot", "last"}) client.SendTo(localPort, text);
    ASSERT_TRUE(peer.Receive(got));
    ASSERT_TRUE(peer.Receive(got));
    EXPECT_EQ(got, "last");
    peer.SendTo(remoteSocketPort, "back");
    ASSERT_TRUE(WaitUntil(system, [&] { return relay.TakeFigures().total.r2l.rdPacks == 1; }));
    relay.Stop();
    capture.Close();
    EXPECT_EQ(capture.TakeLines(), std::vector<std::string>());

    const std::uint16_t clientPort = client.Port(), peerPort = peer.Port();
    const std::vector<Seen> seen = SeenIn(path);
    ASSERT_EQ(seen.size(), 8u);
    const struct {
        const char* interface;
        std::uint16_t source;
        std::uint16_t destination;
        const char* payload;
        const char* comment;  // the fate, or for a sent one "relayed"
    } expected[] = {
        {"from-client", clientPort, localPort, "first", ""},
        {"to-remote", remoteSocketPort, peerPort, "first", "relayed"},
        {"from-client", clientPort, localPort, "kept", ""},
        {"from-client", clientPort, localPort, "slot", "dropped: chosen slots"},
        {"from-client", clientPort, localPort, "last", ""},
        {"to-remote", remoteSocketPort, peerPort, "kept", "relayed"},
        {"to-remote", remoteSocketPort, peerPort, "last", "relayed"},
        {"from-remote", peerPort, remoteSocketPort, "back", "dropped: drop map"},
    };
    for (std::size_t i = 0; i < seen.size(); ++i) {
        const auto& e = expected[i];
        EXPECT_EQ(seen[i].interface, e.interface) << i;
        EXPECT_EQ(seen[i].sourcePort, e.source) << i;
        EXPECT_EQ(seen[i].destinationPort, e.destination) << i;
        EXPECT_EQ(seen[i].payload, e.payload) << i;
        if (std::string(e.comment) != "relayed") {
            EXPECT_EQ(seen[i].comment, e.comment) << i;
            continue;
        }
        // Held for the delay, and not much longer.
        ASSERT_EQ(seen[i].comment.rfind("relayed after ", 0), 0u) << seen[i].comment;
        const double ms = std::strtod(seen[i].comment.c_str() + 14, nullptr);
        EXPECT_GE(ms, 20.0) << seen[i].comment;
        EXPECT_LT(ms, 500.0) << seen[i].comment;
    }
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace relaytest

}  // namespace lagwell
