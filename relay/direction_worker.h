// The direction worker: the whole body of one worker thread, one per socket.
//
// A worker reads the datagrams arriving on its socket into packets taken
// from the free list, counts them, and passes each through its direction's
// link (relay/direction_link.h: the stages of that direction's values alone,
// the drop map first, then the due-time rule), which gives it a due time on
// the seam's microsecond clock or drops it; it queues the ones kept for the
// other worker. It sends on its socket what the other worker queued
// for it, each packet once its due time has come, never before. When a pass
// finds nothing to do it waits for exactly what comes next: a datagram on
// its socket, a packet the other worker queued for it (the other worker
// signals its wake-up event), the due time of the packet it holds, the
// no-data limit (three seconds after the last data), or STOP (the relay
// signals the event after clearing `running`). Given a sender, it relays
// only that sender's datagrams and skips the others (not counted, not
// queued, no drop-map slot used). It ends when `running` is cleared, or by
// itself on an error (no free packet, a lost connection on read, a failed
// send, three seconds without data): then it writes one debug line, sets the
// error text and calls RelayEvents::WorkerFailed. Either way it returns the
// packets it held before Run returns. With a packet capture it hands over
// each datagram it reads, once the link decided its fate, and each it sends
// (relay/worker_capture.h).
//
// Everything in WorkerShared is shared with the control thread and the other
// worker and must outlive Run; the socket and the direction's link are this
// worker's own until Run returns.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

#include "relay/direction_link.h"
#include "relay/error_text.h"
#include "relay/impairments_in_force.h"
#include "relay/packet_pool.h"
#include "relay/relay_events.h"
#include "relay/srt_counters.h"
#include "relay/srt_direction_view.h"
#include "relay/traffic_counters.h"
#include "relay/worker_capture.h"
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
    // the other. -1: no event; that worker then looks at `running` at least
    // every 10 ms.
    int clientWake;
    int remoteWake;
    // The packet capture, null when off; it outlives both workers. Each
    // side's ends are those of a datagram it reads: the peer's address to
    // Lagwell's socket's.
    PacketCapture* capture = nullptr;
    UdpEnds clientEnds{};
    UdpEnds remoteEnds{};
};

class DirectionWorker {
public:
    // sender: the only address and port whose datagrams are relayed (the
    // captured client, on the client side); std::nullopt takes every
    // datagram the socket gives. link: the link of the direction this worker
    // reads; srtView: that direction's SRT view when the conversation is
    // SRT, else null. Both are this worker's own until Run returns.
    DirectionWorker(const WorkerShared& shared, Side side, int socket, std::optional<sockaddr_in> sender,
                    DirectionLink& link, SrtDirectionView* srtView);
    // Returns at once, holding nothing, when `running` is already false.
    void Run();

private:
    bool Pass();
    bool ReadWaiting(bool& worked);
    bool SendDue(std::int64_t& dueUs, bool& worked);
    bool FromSender(const sockaddr_in& address, socklen_t length) const;
    bool TakeFreePacket();
    void OnDatagramRead(int length);
    void FollowValues();
    void StopOnReadError(int error);
    void StopOnWriteError(int sent, int error);
    void StopOnNoData();
    void Fail(const std::string& debugLine, std::string text);
    void ReturnHeld();

    WorkerShared m_shared;
    const Side m_side;
    const int m_socket;
    const std::optional<sockaddr_in> m_sender;
    const Direction m_direction;  // the one this worker reads
    DirectionLink& m_link;
    SrtDirectionView* const m_srtView;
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
    LinkValues m_followed;  // m_direction's values in force, followed once a pass
    std::uint64_t m_seenGeneration = 0;
    Tick m_lastData = 0;
    SrtHeader m_srtHeader;  // of the datagram being read; points into its packet
    WorkerCapture m_capture;
};

}  // namespace lagwell
