// The direction worker: the whole body of one worker thread, one per socket.
//
// A worker reads the datagrams arriving on its socket into packets taken
// from the free list, counts them, queues the ones its drop map keeps for
// the other worker, and sends on its socket what the other worker queued for
// it once each packet is due (its receive tick plus the delay in force when
// it is taken from the queue). When a pass finds nothing to do it waits for
// work: a datagram on its socket, a packet the other worker queued for it
// (the other worker signals its wake-up event), or the due tick of the
// packet it holds, and never longer than 10 ms. Given a sender, it relays
// only that sender's datagrams and skips the others (not counted, not
// queued, no drop-map slot used). It ends when `running` is cleared, within one pass, or by itself on
// an error (no free packet, a lost connection on read, a failed send, three
// seconds without data): then it writes one debug line, sets the error text
// and calls RelayEvents::WorkerFailed. Either way it returns the packets it
// held before Run returns.
//
// Everything it is given is shared with the control thread and the other
// worker and must outlive Run; the socket is its own until Run returns.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

#include "relay/drop_map.h"
#include "relay/error_text.h"
#include "relay/impairments_in_force.h"
#include "relay/packet_pool.h"
#include "relay/relay_events.h"
#include "relay/traffic_counters.h"
#include "sys/system.h"

namespace lagwell {

enum class Side { kClient, kRemote };

struct WorkerShared {
    System& system;
    PacketPool& pool;
    TrafficCounters& counters;
    ErrorText& error;
    RelayEvents& events;
    const std::atomic<bool>& running;
    const ImpairmentsInForce& impairments;
    // The workers' wake-up events (System::OpenEvent), owned by whoever
    // starts the workers and open until both have returned. Each worker
    // waits on its own and signals the other's when it queues a packet for
    // the other. -1: no event, that worker waits for its socket or the time.
    int clientWake = -1;
    int remoteWake = -1;
};

class DirectionWorker {
public:
    // sender: the only address and port whose datagrams are relayed (the
    // captured client, on the client side); std::nullopt takes every
    // datagram the socket gives.
    DirectionWorker(const WorkerShared& shared, Side side, int socket, std::optional<sockaddr_in> sender);
    // Returns at once, holding nothing, when `running` is already false.
    void Run();

private:
    bool Pass();
    bool ReadWaiting(std::uint32_t& waitCap);
    bool FromSender(const sockaddr_in& address, socklen_t length) const;
    bool TakeFreePacket();
    void TakeQueuedPacket();
    void OnDatagramRead(int length);
    void StopOnReadError(int error);
    void StopOnWriteError(int sent, int error);
    void StopOnNoData();
    void Fail(const std::string& debugLine, std::string text);
    void ReturnHeld();

    WorkerShared m_shared;
    const Side m_side;
    const int m_socket;
    const std::optional<sockaddr_in> m_sender;
    const Queue m_fills;   // the queue this worker's reads go to
    const Queue m_drains;  // the queue this worker sends from
    AtomicDirectionCounters& m_readCounters;
    AtomicDirectionCounters& m_writeCounters;
    const char* const m_sideName;       // side word of the user texts
    const char* const m_sideShortName;  // side word of the write and no-data debug lines
    const int m_ownWake;                // waited on
    const int m_otherWake;              // signalled when a packet goes to the other worker's empty queue

    PacketList m_receive;   // 0 or 1 packet, ready for the next read
    PacketList m_send;      // 0 or 1 packet, taken from m_drains, waiting to be due
    Impairments m_inForce;  // followed once a pass
    std::uint64_t m_seenGeneration = 0;
    DropMap m_map{};
    int m_mapDrop = 0;  // the count m_map was built for
    int m_cycle = 0;    // slot of m_map the next datagram read consults
    Tick m_lastData = 0;
};

}  // namespace lagwell
