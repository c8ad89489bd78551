// START and STOP before any client: the steps a failed START names, what it
// leaves open until STOP, and the sockets a successful one opens.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "relay/text_format.h"
#include "relay_fixture.h"

namespace lagwell {

namespace relaytest {
namespace {

bool IsConnected(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    return ::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
}

// What a failed START gives back: its step, and its text with the error.
void ExpectFailedStart(const StepResult& result, Step step, int error, const std::string& text) {
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(static_cast<int>(result.step), static_cast<int>(step));
    EXPECT_EQ(result.error, error);
    EXPECT_EQ(result.text, text);
}

using StartTest = RelayTest;

// Failed STARTs that Linux really produces.
TEST_F(StartTest, FailedStartThatLinuxProducesNamesItsStep) {
    UdpEndpoint holder;  // holds a port
    struct Case {
        const char* name;
        const char* localAddress;
        int localPort;
        const char* remoteAddress;
        Step step;
        int error;
        const char* format;
        size_t leftOpen;
    };
    const Case cases[] = {
        {"AddressNotOfThisHost", "192.0.2.1", localPort, "127.0.0.1", Step::kBindLocal, EADDRNOTAVAIL,
         "Can't bind socket to local port\r\nerr=%d.", 1},
        {"PortInUse", "127.0.0.1", holder.Port(), "127.0.0.1", Step::kBindLocal, EADDRINUSE,
         "Can't bind socket to local port\r\nerr=%d.", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.error, 0);
        const int closesBefore = system.Closes();

        const StepResult result = relay.Start({c.localAddress, c.localPort, c.remoteAddress, peer.Port()});

        const std::string text = FormatText(c.format, c.error);
        ExpectFailedStart(result, c.step, c.error, text);
        EXPECT_EQ(StepFailureMessage(result),
                  "ERROR on step " + std::to_string(static_cast<int>(c.step)) + " !!!\r\n" + text);
        EXPECT_EQ(relay.ErrorText(), text);
        EXPECT_FALSE(relay.IsArmed());
        EXPECT_EQ(relay.LocalSocket(), -1);
        EXPECT_EQ(system.OpenSockets().size(), c.leftOpen) << "what was opened stays open until STOP";
        EXPECT_EQ(system.Closes(), closesBefore);

        relay.Stop();
        ExpectIdle();
    }
}

// Each call of START failing in turn, through the seam.
TEST_F(StartTest, EachFailingCallNamesItsStep) {
    struct Case {
        Call call;
        int nth;
        int error;
        Step step;
        const char* format;
        size_t leftOpen;
    };
    const Case cases[] = {
        {Call::kOpen, 1, EMFILE, Step::kCreateLocalSocket, "Can't create socket for local port\r\nerr=%d.", 0},
        {Call::kBind, 1, EACCES, Step::kBindLocal, "Can't bind socket to local port\r\nerr=%d.", 1},
        {Call::kOpen, 2, ENFILE, Step::kCreateRemoteSocket, "Can't create socket for remote server\r\nerr=%d.", 1},
        {Call::kConnect, 1, ENETUNREACH, Step::kConnectRemote, "Can't connect socket to remote server\r\nerr=%d.", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.step));
        system.FailCall(c.call, c.nth, c.error);

        const StepResult result = relay.Start(Endpoints());

        const std::string text = FormatText(c.format, c.error);
        ExpectFailedStart(result, c.step, c.error, text);
        EXPECT_EQ(relay.ErrorText(), text);
        EXPECT_FALSE(relay.IsArmed());
        EXPECT_EQ(system.OpenSockets().size(), c.leftOpen);

        relay.Stop();
        ExpectIdle();
    }
}

TEST_F(StartTest, StartClearsTheLastErrorText) {
    ASSERT_FALSE(relay.Start({"192.0.2.1", localPort, "127.0.0.1", peer.Port()}).ok());
    ASSERT_FALSE(relay.ErrorText().empty());
    relay.Stop();
    EXPECT_FALSE(relay.ErrorText().empty()) << "STOP leaves the text for the box";

    const StepResult result = relay.Start(Endpoints());
    EXPECT_TRUE(result.ok());
    EXPECT_EQ(static_cast<int>(result.step), static_cast<int>(Step::kDone));
    EXPECT_EQ(result.error, 0);
    EXPECT_EQ(relay.ErrorText(), "");
}

TEST_F(StartTest, StopWhileArmedClosesBothSocketsAndThePortBindsAgain) {
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(relay.Start(Endpoints()).ok());
        EXPECT_TRUE(relay.IsArmed());
        EXPECT_FALSE(relay.IsRunning());
        ASSERT_NE(relay.LocalSocket(), -1);
        EXPECT_EQ(PortOf(relay.LocalSocket()), localPort);
        EXPECT_EQ(system.OpenSockets().size(), 2u);
        EXPECT_FALSE(PortBinds(localPort));

        relay.Stop();
        ExpectIdle();
        EXPECT_TRUE(PortBinds(localPort));
    }
    relay.Stop();
    relay.Stop();
    ExpectIdle();
    // A capture reaching an idle relay finds no socket to capture from.
    relay.CaptureClient();
    ExpectIdle();
    EXPECT_EQ(events.Failures(), 0);
}

// The port another relay holds is its own: a second relay's START fails at
// the bind, and the client's datagrams keep reaching the first.
TEST_F(StartTest, ASecondRelayOnTheSamePortFailsAtTheBind) {
    Relay second(system, events);
    ASSERT_TRUE(relay.Start(Endpoints()).ok());

    const StepResult result = second.Start(Endpoints());

    ExpectFailedStart(result, Step::kBindLocal, EADDRINUSE,
                      FormatText("Can't bind socket to local port\r\nerr=%d.", EADDRINUSE));
    EXPECT_EQ(StepFailureMessage(result), "ERROR on step 14 !!!\r\nCan't bind socket to local port\r\nerr=98.");
    second.Stop();
    client.SendTo(localPort, Payload(10, 2));
    ASSERT_TRUE(WaitReadable(relay.LocalSocket(), 1000)) << "the first relay lost the client's datagram";
    relay.Stop();
    ExpectIdle();
    ExpectIdle(second);
}

// Text that is no address and ports outside 0..65535 fail the step that
// would use them with EINVAL, before anything is bound or connected: no
// other address or port is taken in their place ("999.1.1.1" is not read as
// 255.255.255.255, which binds, nor 65536 + n as port n). An address is
// exactly four decimal parts 0..255: the shortened, octal, hex and
// one-number forms of 127.0.0.1 (or 127.0.0.8, for "010") and an address
// with anything after it are refused on either side, not read as an
// address of this host.
TEST_F(StartTest, AddressOrPortThatCannotBeOneFailsItsStepWithEinval) {
    const std::string longText(1 << 20, '7');
    struct Case {
        std::string name;
        std::string localAddress;
        int localPort;
        std::string remoteAddress;
        int remotePort;
        Step step;
        size_t leftOpen;
    };
    const int remotePort = peer.Port();
    std::vector<Case> cases = {
        {"LocalNoAddress", "999.1.1.1", localPort, "127.0.0.1", remotePort, Step::kBindLocal, 1},
        {"LocalHostName", "localhost", localPort, "127.0.0.1", remotePort, Step::kBindLocal, 1},
        {"LocalMegabyteOfText", longText, localPort, "127.0.0.1", remotePort, Step::kBindLocal, 1},
        {"LocalEmpty", "", localPort, "127.0.0.1", remotePort, Step::kBindLocal, 1},
        {"LocalZeroByteInside", std::string("127.0.0.1\0junk", 14), localPort, "127.0.0.1", remotePort,
         Step::kBindLocal, 1},
        {"LocalPortMinusOne", "127.0.0.1", -1, "127.0.0.1", remotePort, Step::kBindLocal, 1},
        {"LocalPort65536", "127.0.0.1", 65536, "127.0.0.1", remotePort, Step::kBindLocal, 1},
        {"LocalPort70000", "127.0.0.1", 70000, "127.0.0.1", remotePort, Step::kBindLocal, 1},
        {"LocalPortIntMax", "127.0.0.1", INT_MAX, "127.0.0.1", remotePort, Step::kBindLocal, 1},
        {"LocalPortIntMin", "127.0.0.1", INT_MIN, "127.0.0.1", remotePort, Step::kBindLocal, 1},
        {"RemoteNoAddress", "127.0.0.1", localPort, "not.an.ip", remotePort, Step::kConnectRemote, 2},
        {"RemoteOutOfRangePart", "127.0.0.1", localPort, "127.0.0.256", remotePort, Step::kConnectRemote, 2},
        {"RemotePortMinusOne", "127.0.0.1", localPort, "127.0.0.1", -1, Step::kConnectRemote, 2},
        {"RemotePort65536", "127.0.0.1", localPort, "127.0.0.1", 65536 + remotePort, Step::kConnectRemote, 2},
        {"RemotePortIntMax", "127.0.0.1", localPort, "127.0.0.1", INT_MAX, Step::kConnectRemote, 2},
    };
    for (const char* odd : {"127.0.0.1 junk", "127.0.0.1\t", "127.0.0.1\n", "127.1", "0x7f.1", "0x7f.0.0.1",
                            "2130706433", "017700000001", "127.0.0.010", " 127.0.0.1"}) {
        cases.push_back({std::string("Local ") + odd, odd, localPort, "127.0.0.1", remotePort, Step::kBindLocal, 1});
        cases.push_back(
            {std::string("Remote ") + odd, "127.0.0.1", localPort, odd, remotePort, Step::kConnectRemote, 2});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StepResult result = relay.Start({c.localAddress, c.localPort, c.remoteAddress, c.remotePort});

        const char* format = c.step == Step::kBindLocal ? "Can't bind socket to local port\r\nerr=%d."
                                                        : "Can't connect socket to remote server\r\nerr=%d.";
        ExpectFailedStart(result, c.step, EINVAL, FormatText(format, EINVAL));
        const std::set<int> open = system.OpenSockets();
        ASSERT_EQ(open.size(), c.leftOpen);
        // Opened first, with nothing closed since, the local socket has the
        // lower number.
        EXPECT_EQ(PortOf(*open.begin()), c.step == Step::kBindLocal ? 0 : localPort) << "the local socket";
        if (c.step == Step::kConnectRemote) {
            EXPECT_FALSE(IsConnected(*open.rbegin())) << "the remote socket";
        }
        relay.Stop();
        ExpectIdle();
    }
}

// The ends of the port range are ports: 0 is one the system chooses, and
// 65535 is taken on both sides (the local one when nothing here holds it).
TEST_F(StartTest, PortsZeroAnd65535AreTaken) {
    ASSERT_TRUE(relay.Start({"127.0.0.1", 0, "127.0.0.1", peer.Port()}).ok());
    EXPECT_NE(PortOf(relay.LocalSocket()), 0);
    relay.Stop();
    ExpectIdle();
    if (PortBinds(65535)) {
        const StepResult result = relay.Start({"127.0.0.1", 65535, "127.0.0.1", 65535});
        EXPECT_TRUE(result.ok()) << result.text;
        EXPECT_EQ(PortOf(relay.LocalSocket()), 65535);
        relay.Stop();
        ExpectIdle();
    }
}

}  // namespace
}  // namespace relaytest

}  // namespace lagwell
