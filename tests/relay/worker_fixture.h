// The two direction workers on sockets the test made: client <-> local
// socket and remote socket <-> peer, all connected on 127.0.0.1, each worker
// on a thread of its own as the relay starts them, sharing a pool, counters,
// error text and settings that the test owns and watches.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include "relay/direction_worker.h"
#include "support/impairments_of.h"
#include "support/udp_endpoint.h"
#include "test_system.h"

namespace lagwell {

namespace relaytest {

using testsupport::Bytes;
using testsupport::Numbered;
using testsupport::NumberOf;
using testsupport::Payload;
using testsupport::UdpEndpoint;

class WorkerTest : public ::testing::Test {
protected:
    void SetUp() override {
        impairments.Set(DelayAndDrop(0, 0));
        UdpEndpoint local;
        UdpEndpoint remote;
        client.ConnectTo(local.Port());
        local.ConnectTo(client.Port());
        peer.ConnectTo(remote.Port());
        remote.ConnectTo(peer.Port());
        localSocket = local.Release();
        remoteSocket = remote.Release();
        // As the relay leaves them.
        ASSERT_EQ(system.SetNonBlocking(localSocket), 0);
        ASSERT_EQ(system.SetNonBlocking(remoteSocket), 0);
        clientWake = system.OpenEvent();
        remoteWake = system.OpenEvent();
        ASSERT_GE(clientWake, 0);
        ASSERT_GE(remoteWake, 0);
    }

    void TearDown() override {
        StopWorkers();
        for (int fd : {localSocket, remoteSocket}) ::close(fd);
        for (int event : {clientWake, remoteWake}) system.CloseEvent(event);
    }

    void StartWorkers(int poolPackets = 1000) {
        pool.Create(poolPackets);
        running.store(true);
        // As after a capture: the client side relays only the client's
        // datagrams. Read here, as a test may close the client meanwhile.
        const sockaddr_in clientAddress = testsupport::Loopback(client.Port());
        localWorker = std::thread([this, clientAddress] {
            DirectionWorker(Shared(), Side::kClient, localSocket, remoteSocket, clientAddress, l2rLink, nullptr).Run();
        });
        remoteWorker = std::thread([this] {
            DirectionWorker(Shared(), Side::kRemote, remoteSocket, localSocket, std::nullopt, r2lLink, nullptr).Run();
        });
    }

    // As the relay stops them: the flag, the wake-up events, the joins, then the queues back to
    // the free list.
    void StopWorkers() {
        running.store(false);
        system.SignalEvent(clientWake);
        system.SignalEvent(remoteWake);
        if (localWorker.joinable()) localWorker.join();
        if (remoteWorker.joinable()) remoteWorker.join();
        pool.ReturnQueued();
    }

    WorkerShared Shared() {
        return {.system = system,
                .pool = pool,
                .counters = counters,
                .error = error,
                .events = events,
                .running = running,
                .impairments = impairments,
                .strangers = strangers,
                .clientWake = clientWake,
                .remoteWake = remoteWake};
    }

    // One impairment changed both ways, the others kept.
    void Set(int LinkValues::*field, int value) {
        Impairments changed = impairments.Get();
        changed.l2r.*field = value;
        changed.r2l.*field = value;
        impairments.Set(changed);
    }

    int FreeCount() const { return pool.Sizes().free; }

    TestSystem system;
    PacketPool pool;
    TrafficCounters counters;
    ErrorText error;
    RecordingEvents events;
    std::atomic<bool> running{false};
    ImpairmentsInForce impairments;
    StrangerCounts strangers;
    // Each worker's link follows the values in force from its start.
    DirectionLink l2rLink{Direction::kL2r, LinkValues{}};
    DirectionLink r2lLink{Direction::kR2l, LinkValues{}};

    UdpEndpoint client;  // the SRT client, talking to the local socket
    UdpEndpoint peer;    // the remote endpoint, talking to the remote socket
    int localSocket = -1;
    int remoteSocket = -1;
    int clientWake = -1;  // the workers' wake-up events, as the relay opens them
    int remoteWake = -1;
    std::thread localWorker;
    std::thread remoteWorker;
};

// A datagram carrying a sequence number and the tick it was sent at.
inline Bytes Stamped(System& system, std::uint32_t seq) {
    Bytes bytes = Numbered(seq, 16);
    const Bytes tick = Numbered(system.Now());
    std::copy(tick.begin(), tick.begin() + 4, bytes.begin() + 4);
    return bytes;
}
inline Tick SentTickOf(const Bytes& bytes) { return NumberOf(Bytes(bytes.begin() + 4, bytes.begin() + 8)); }

struct Arrival {
    std::uint32_t seq;
    Tick sentTick;
    Tick arrivalTick;
};

// Collects count stamped datagrams on its own thread, stamping each with the
// tick at which it arrived. Gives up after timeoutMs.
class ArrivalRecorder {
public:
    ArrivalRecorder(System& system, const UdpEndpoint& endpoint, size_t count, int timeoutMs)
        : m_thread([this, &system, &endpoint, count, timeoutMs] {
              const Tick start = system.Now();
              Bytes bytes;
              while (m_arrivals.size() < count && TickDiff(system.Now(), start) < timeoutMs) {
                  if (endpoint.Receive(bytes, 20))
                      m_arrivals.push_back({NumberOf(bytes), SentTickOf(bytes), system.Now()});
              }
          }) {}
    ~ArrivalRecorder() {
        if (m_thread.joinable()) m_thread.join();
    }
    ArrivalRecorder(const ArrivalRecorder&) = delete;
    ArrivalRecorder& operator=(const ArrivalRecorder&) = delete;

    std::vector<Arrival> Wait() {
        m_thread.join();
        return m_arrivals;
    }

private:
    std::vector<Arrival> m_arrivals;
    std::thread m_thread;
};

}  // namespace relaytest

}  // namespace lagwell
