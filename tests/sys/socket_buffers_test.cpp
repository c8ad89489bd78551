// The socket buffers the relay asks for at START.
#include <gtest/gtest.h>

#include "support/udp_endpoint.h"
#include "sys/system.h"

namespace lagwell {

namespace {

using testsupport::UdpEndpoint;

// The kernel grants what it was asked up to its limit and reports it
// doubled; it never grants less than a fresh socket has.
TEST(SocketBuffers, AskedBuffersAreGrantedUpToTheKernelsLimit) {
    System system;
    UdpEndpoint fresh;
    UdpEndpoint asked;
    int freshReceive = 0;
    int freshSend = 0;
    ASSERT_EQ(system.SocketBuffers(fresh.Fd(), freshReceive, freshSend), 0);
    ASSERT_EQ(system.SetSocketBuffers(asked.Fd(), 4 * 1024 * 1024), 0);
    int receive = 0;
    int send = 0;
    ASSERT_EQ(system.SocketBuffers(asked.Fd(), receive, send), 0);
    EXPECT_GT(receive, freshReceive);
    EXPECT_GT(send, freshSend);
    EXPECT_LE(receive, 2 * 4 * 1024 * 1024);
    EXPECT_LE(send, 2 * 4 * 1024 * 1024);
}

}  // namespace

}  // namespace lagwell
