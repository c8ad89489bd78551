// Highest rate the relay forwards without loss, client to remote endpoint,
// on 127.0.0.1. Each step is a fresh run of the two direction workers on
// loopback sockets: a sender paces N datagrams over one second, a receiver
// counts what reaches the remote endpoint. Steps climb until one loses
// datagrams.
//
//   relay_rate [payload bytes, default 1316] [delay ms, default 0] [one rate]
//
// With a rate given, only that step runs (for counting system calls, say).
// Links against lagwell_relay only.
//
// With a delay of d ms at most 1000 datagrams can be held at once, so no rate
// above 1000 * 1000 / d per second can pass whole: the pool bounds it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "relay/direction_worker.h"
#include "relay/relay.h"

using namespace lagwell;

namespace {

int BoundSocket() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    const int buffer = 4 * 1024 * 1024;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof(buffer));
    return fd;
}

void Connect(int fd, int to) {
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    ::getsockname(to, reinterpret_cast<sockaddr*>(&address), &length);
    ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
}

// A worker that stops on an error only leaves its text; the step reads it.
class QuietEvents : public RelayEvents {
public:
    void WorkerFailed() override {}
};

// What the workers share, as a Relay would hold it.
struct Engine {
    System system;
    QuietEvents events;
    PacketPool pool;
    TrafficCounters counters;
    ErrorText error;
    std::atomic<bool> running{false};
    ImpairmentsInForce impairments;
    StrangerCounts strangers;
    // The workers' wake-up events, as the relay opens them.
    const int clientWake = system.OpenEvent();
    const int remoteWake = system.OpenEvent();

    ~Engine() {
        system.CloseEvent(clientWake);
        system.CloseEvent(remoteWake);
    }
    WorkerShared Shared() {
        return WorkerShared{.system = system,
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
};

struct RateResult {
    long sent;
    long received;
    bool stopped;  // a worker stopped on an error
};

RateResult RunStep(Engine& engine, long rate, size_t payload) {
    const int client = BoundSocket();
    const int local = BoundSocket();
    const int remote = BoundSocket();
    const int peer = BoundSocket();
    Connect(client, local);
    Connect(local, client);
    Connect(remote, peer);
    Connect(peer, remote);
    engine.system.SetNonBlocking(local);
    engine.system.SetNonBlocking(remote);
    engine.error.Set(std::string());
    engine.running.store(true);
    const WorkerShared shared = engine.Shared();
    // As after a capture: the client side relays only the client's datagrams.
    sockaddr_in clientAddress{};
    socklen_t clientAddressLength = sizeof(clientAddress);
    ::getsockname(client, reinterpret_cast<sockaddr*>(&clientAddress), &clientAddressLength);
    const Impairments inForce = engine.impairments.Get();
    DirectionLink l2rLink(Direction::kL2r, inForce.l2r);
    DirectionLink r2lLink(Direction::kR2l, inForce.r2l);
    std::thread localWorker([shared, local, remote, clientAddress, &l2rLink] {
        DirectionWorker(shared, Side::kClient, local, remote, clientAddress, l2rLink, nullptr).Run();
    });
    std::thread remoteWorker([shared, local, remote, &r2lLink] {
        DirectionWorker(shared, Side::kRemote, remote, local, std::nullopt, r2lLink, nullptr).Run();
    });

    std::atomic<long> received{0};
    std::thread receiver([&] {
        std::vector<char> buffer(2048);
        pollfd watched{peer, POLLIN, 0};
        // Ends when the remote endpoint has been quiet for half a second.
        while (::poll(&watched, 1, 500) > 0) {
            if (::recv(peer, buffer.data(), buffer.size(), 0) > 0) {
                received.fetch_add(1, std::memory_order_relaxed);
            }
        }
    });

    std::vector<char> datagram(payload, 'x');
    const auto start = std::chrono::steady_clock::now();
    const auto interval = std::chrono::nanoseconds(1000000000L / rate);
    for (long i = 0; i < rate; ++i) {
        std::this_thread::sleep_until(start + i * interval);
        ::send(client, datagram.data(), datagram.size(), 0);
    }
    receiver.join();

    engine.running.store(false);
    engine.system.SignalEvent(engine.clientWake);
    engine.system.SignalEvent(engine.remoteWake);
    localWorker.join();
    remoteWorker.join();
    engine.system.Close(local);
    engine.system.Close(remote);
    engine.pool.ReturnQueued();
    const bool stopped = !engine.error.Get().empty();
    ::close(client);
    ::close(peer);
    return {rate, received.load(), stopped};
}

}  // namespace

int main(int argc, char** argv) {
    const size_t payload = argc > 1 ? static_cast<size_t>(std::atoi(argv[1])) : 1316;
    const int delay = argc > 2 ? std::atoi(argv[2]) : 0;

    Engine engine;
    engine.pool.Create(Relay::kDefaultPoolPackets);
    LinkValues values;
    values.delayMs = delay;
    values.drop = 0;
    engine.impairments.Set(Impairments::Both(values));

    std::printf("payload %zu bytes, delay %d ms\n", payload, delay);
    std::vector<long> rates = {5000,  10000, 15000, 20000,  25000,  30000,  35000, 40000,
                               50000, 60000, 80000, 100000, 150000, 200000, 300000};
    if (argc > 3) {
        rates = {std::atol(argv[3])};
    }
    long best = 0;
    for (long rate : rates) {
        const RateResult r = RunStep(engine, rate, payload);
        std::printf("%7ld/s sent %7ld received %7ld lost %6ld%s\n", rate, r.sent, r.received, r.sent - r.received,
                    r.stopped ? " (a worker stopped on an error)" : "");
        if (r.received != r.sent) {
            break;
        }
        best = rate;
    }
    std::printf("highest rate without loss: %ld datagrams/s (%.1f Mbit/s of payload)\n", best,
                best * payload * 8 / 1e6);
    engine.pool.Clear();
    return 0;
}
