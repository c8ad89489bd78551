// A relay driven as a front end drives it, on the test's thread (the control
// thread), between a client and a remote endpoint on 127.0.0.1, over a seam
// that records the sockets it opens and closes.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>

#include "relay/relay.h"
#include "support/udp_endpoint.h"
#include "test_system.h"

namespace lagwell {

namespace relaytest {

using testsupport::Bytes;
using testsupport::Numbered;
using testsupport::NumberOf;
using testsupport::Payload;
using testsupport::PortOf;
using testsupport::UdpEndpoint;

// True once fd has something to read; false after timeoutMs.
inline bool WaitReadable(int fd, int timeoutMs = 2000) {
    pollfd pfd{fd, POLLIN, 0};
    return fd >= 0 && ::poll(&pfd, 1, timeoutMs) > 0;
}

// True when a plain socket (no address reuse) can bind the port on
// 127.0.0.1: nothing else holds it.
inline bool PortBinds(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = testsupport::Loopback(port);
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return bound;
}

// One impairment changed, the others kept as they are in force.
inline void SetDelay(Relay& relay, int milliseconds) {
    Impairments impairments = relay.InForce();
    impairments.l2r.delayMs = milliseconds;
    impairments.r2l.delayMs = milliseconds;
    relay.SetImpairments(impairments);
}

inline void SetDrop(Relay& relay, int perThousand) {
    Impairments impairments = relay.InForce();
    impairments.l2r.drop = perThousand;
    impairments.r2l.drop = perThousand;
    relay.SetImpairments(impairments);
}

inline bool SameSizes(const QueueSizes& a, const QueueSizes& b) {
    return a.localToRemote == b.localToRemote && a.remoteToLocal == b.remoteToLocal && a.free == b.free;
}

class RelayTest : public ::testing::Test {
protected:
    RelayEndpoints Endpoints() const { return {"127.0.0.1", localPort, "127.0.0.1", peer.Port()}; }

    // START, then the client's first datagram and its capture once the
    // local socket has it. Notes the port of the remote socket on the way.
    StepResult StartAndCapture(const Bytes& first) {
        const StepResult started = relay.Start(Endpoints());
        EXPECT_TRUE(started.ok()) << started.text;
        for (int fd : system.OpenSockets()) {
            if (fd != relay.LocalSocket()) remoteSocketPort = PortOf(fd);
        }
        client.SendTo(localPort, first);
        EXPECT_TRUE(WaitReadable(relay.LocalSocket())) << "the first datagram did not come";
        return relay.CaptureClient();
    }

    // The state every stop leaves: nothing open, nothing running, the whole
    // pool free.
    void ExpectIdle(const Relay& which) {
        EXPECT_FALSE(which.IsArmed());
        EXPECT_FALSE(which.IsRunning());
        EXPECT_EQ(which.LocalSocket(), -1);
        EXPECT_TRUE(SameSizes(which.PoolSizes(), {0, 0, which.PoolPackets()}))
            << "L->R " << which.PoolSizes().localToRemote << ", R->L " << which.PoolSizes().remoteToLocal << ", free "
            << which.PoolSizes().free;
        EXPECT_TRUE(system.OpenSockets().empty()) << "a socket is left open";
        EXPECT_TRUE(system.StrayCloses().empty()) << "a socket was closed twice";
    }
    void ExpectIdle() { ExpectIdle(relay); }

    TestSystem system;
    RecordingEvents events;
    Relay relay{system, events};
    UdpEndpoint peer;    // the remote endpoint
    UdpEndpoint client;  // the SRT client
    std::uint16_t localPort = UdpEndpoint::FreePort();
    std::uint16_t remoteSocketPort = 0;  // where the peer answers
};

}  // namespace relaytest

}  // namespace lagwell
