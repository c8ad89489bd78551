// START and STOP through Idle, Armed, Running and back, and after a failed
// START or capture.
#include <sys/socket.h>

#include "settings/section_store.h"
#include "support/dialog_fixture.h"
#include "support/impairments_of.h"
#include "support/udp_endpoint.h"

namespace lagwell {

namespace {

using testsupport::UdpEndpoint;

struct Buttons {
    bool start, stop;
    bool operator==(const Buttons&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Buttons& b) {
    return os << "START " << (b.start ? "on" : "off") << ", STOP " << (b.stop ? "on" : "off");
}

constexpr Buttons kIdle{true, false};
constexpr Buttons kRun{false, true};

// True when nothing holds the port any more: a socket without address reuse
// binds to it only then.
bool PortIsFree(int port) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = testsupport::Loopback(static_cast<std::uint16_t>(port));
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return bound;
}

class ButtonStatesTest : public testsupport::DialogFixture {
protected:
    Buttons State() const { return {Enabled("start"), Enabled("stop")}; }
};

TEST_F(ButtonStatesTest, ThroughARun) {
    UdpEndpoint echo;
    UdpEndpoint client;
    const int localPort = UdpEndpoint::FreePort();
    Open();
    EXPECT_EQ(State(), kIdle);
    UseLoopback(localPort, echo.Port());
    Click("start");
    EXPECT_EQ(State(), kRun);
    EXPECT_TRUE(window->Engine().IsArmed());

    client.SendTo(static_cast<std::uint16_t>(localPort), "x");
    ASSERT_TRUE(WaitFor([&] { return window->Engine().IsRunning(); }, 3000));
    EXPECT_EQ(State(), kRun);
    Click("stop");
    EXPECT_EQ(State(), kIdle);
    EXPECT_FALSE(window->Engine().IsRunning());
    Click("stop");  // disabled: the click does nothing
    EXPECT_EQ(State(), kIdle);
    EXPECT_TRUE(PortIsFree(localPort));
}

TEST_F(ButtonStatesTest, AFailedStartShowsItsStepAndClosesWhatItOpened) {
    const int localPort = UdpEndpoint::FreePort();
    Open();
    UseLoopback(localPort, 9);
    SetText("localAddress", QStringLiteral("192.0.2.1"));  // not on this host: the bind fails
    Click("start");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "START");
    EXPECT_EQ(boxes[0].text, "ERROR on step 14 !!!\r\nCan't bind socket to local port\r\nerr=99.");
    EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
    EXPECT_EQ(State(), kIdle);
    EXPECT_EQ(window->Engine().LocalSocket(), -1);
    EXPECT_FALSE(window->Engine().IsArmed());
}

// Stored values no socket can take: START fails at their step with err=22
// and is left Idle, and saves the port as it read it, so that the next START
// refuses it again (a stored -1 was bound as port 0, and "999.1.1.1" as
// 255.255.255.255).
TEST_F(ButtonStatesTest, StoredAddressOrPortThatCannotBeOneFailsStart) {
    UdpEndpoint echo;
    const int localPort = UdpEndpoint::FreePort();
    const std::string loopback = "127.0.0.1";
    const char* const bindStep = "ERROR on step 14 !!!\r\nCan't bind socket to local port\r\nerr=22.";
    const char* const connectStep = "ERROR on step 22 !!!\r\nCan't connect socket to remote server\r\nerr=22.";
    const struct {
        const char* name;
        SectionValues stored;
        const char* box;
    } cases[] = {
        {"LocalPortMinusOne", {loopback, -1, loopback, echo.Port(), DelayAndDrop(0, 0)}, bindStep},
        {"LocalPort65536", {loopback, 65536 + localPort, loopback, echo.Port(), DelayAndDrop(0, 0)}, bindStep},
        {"LocalNoAddress", {"999.1.1.1", localPort, loopback, echo.Port(), DelayAndDrop(0, 0)}, bindStep},
        {"LocalHostName", {"localhost", localPort, loopback, echo.Port(), DelayAndDrop(0, 0)}, bindStep},
        {"RemotePortMinusOne", {loopback, localPort, loopback, -1, DelayAndDrop(0, 0)}, connectStep},
        {"RemoteNoAddress", {loopback, localPort, "999.1.1.1", echo.Port(), DelayAndDrop(0, 0)}, connectStep},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        ASSERT_TRUE(SectionStore().Save("odd", c.stored));
        Open(QStringLiteral("odd"));
        Click("start");
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, "START");
        EXPECT_EQ(boxes[0].text, c.box);
        EXPECT_EQ(State(), kIdle);
        EXPECT_FALSE(window->Engine().IsArmed());
        const SectionValues saved = SectionStore().Load("odd");
        EXPECT_EQ(saved.localPort, c.stored.localPort);
        EXPECT_EQ(saved.remotePort, c.stored.remotePort);
    }
}

// A first datagram longer than a packet holds cannot be read: the capture
// fails on its read step.
TEST_F(ButtonStatesTest, AFailedCaptureKeepsTheRunButtonsUntilStop) {
    UdpEndpoint echo;
    UdpEndpoint client;
    const int localPort = UdpEndpoint::FreePort();
    Open();
    UseLoopback(localPort, echo.Port());
    Click("start");
    client.SendTo(static_cast<std::uint16_t>(localPort), testsupport::Payload(4000, 1));
    ASSERT_TRUE(WaitFor([&] { return !boxes.empty(); }, 3000));
    EXPECT_EQ(boxes[0].caption, "Init SRT client connection");
    EXPECT_EQ(boxes[0].text, "ERROR on step 2 !!!\r\nError on read first packet from client\r\nerr=90.");
    EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
    EXPECT_FALSE(window->Engine().IsRunning());
    EXPECT_TRUE(PortIsFree(localPort));
    EXPECT_EQ(State(), kRun);
    Click("stop");
    EXPECT_EQ(State(), kIdle);
    EXPECT_EQ(boxes.size(), 1u);
}

}  // namespace

}  // namespace lagwell
