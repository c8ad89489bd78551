// START and STOP before any client: the steps a failed START names, what it
// leaves open until STOP, and the sockets a successful one opens.
#include <arpa/inet.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "relay_fixture.h"

namespace relaytest {
namespace {

std::string WithError(const char* format, int error) {
    char text[160];
    std::snprintf(text, sizeof(text), format, error);
    return text;
}

// The error a connect to ip gives on this host.
int ConnectError(const char* ip, std::uint16_t port) {
    UdpEndpoint probe;
    sockaddr_in address = testsupport::Loopback(port);
    address.sin_addr.s_addr = ::inet_addr(ip);
    return ::connect(probe.Fd(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 ? 0 : errno;
}

// What a failed START gives back: its step, and its text with the error.
void ExpectFailedStart(const StepResult& result, Step step, int error, const std::string& text) {
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(static_cast<int>(result.step), static_cast<int>(step));
    EXPECT_EQ(result.error, error);
    EXPECT_EQ(result.text, text);
}

using StartTest = RelayTest;

// Failed STARTs that Linux really produces. Text that is no dotted address
// becomes 255.255.255.255, which a connect refuses (which error depends on
// the host's routes, so it is asked).
TEST_F(StartTest, FailedStartThatLinuxProducesNamesItsStep) {
    UdpEndpoint holder;  // holds a port without address reuse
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
        {"RemoteNotAnAddress", "127.0.0.1", localPort, "not.an.ip", Step::kConnectRemote,
         ConnectError("255.255.255.255", peer.Port()), "Can't connect socket to remote server\r\nerr=%d.", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.error, 0);
        const int closesBefore = system.Closes();

        const StepResult result = relay.Start({c.localAddress, c.localPort, c.remoteAddress, peer.Port()});

        const std::string text = WithError(c.format, c.error);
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
        {Call::kReuse, 1, ENOPROTOOPT, Step::kReuseAddress, "Can't set socket option 'REUSEADDR'\r\nerr=%d.", 1},
        {Call::kBind, 1, EACCES, Step::kBindLocal, "Can't bind socket to local port\r\nerr=%d.", 1},
        {Call::kOpen, 2, ENFILE, Step::kCreateRemoteSocket, "Can't create socket for remote server\r\nerr=%d.", 1},
        {Call::kConnect, 1, ENETUNREACH, Step::kConnectRemote, "Can't connect socket to remote server\r\nerr=%d.", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.step));
        system.FailCall(c.call, c.nth, c.error);

        const StepResult result = relay.Start(Endpoints());

        const std::string text = WithError(c.format, c.error);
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

// Only the low 16 bits of a port number reach the address.
TEST_F(StartTest, PortsTakeTheirLowSixteenBits) {
    ASSERT_TRUE(relay.Start({"127.0.0.1", localPort + 65536, "127.0.0.1", peer.Port() + 3 * 65536}).ok());
    EXPECT_EQ(PortOf(relay.LocalSocket()), localPort);
    client.SendTo(localPort, Payload(10, 1));
    ASSERT_TRUE(WaitReadable(relay.LocalSocket()));
    ASSERT_TRUE(relay.CaptureClient().ok());
    Bytes got;
    ASSERT_TRUE(peer.Receive(got));
    EXPECT_EQ(got, Payload(10, 1));
    relay.Stop();
    ExpectIdle();
}

}  // namespace
}  // namespace relaytest
