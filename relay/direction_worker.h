// The direction worker: the whole body of one worker thread, one per
// direction, named by the socket it reads.
//
// A worker reads the datagrams arriving on its socket, in batches, counts
// them, and passes each through its direction's link (relay/direction_link.h:
// the stages of that direction's values alone, the losses first, then the
// due-time rule, then the stages that keep every datagram), which gives it a
// due time on the seam's microsecond clock or drops it. It sends what it
// keeps on the other socket itself, each datagram once its due time has
// come, never before, in the order of the due times (the order read, but for
// a reordered one, which may overtake), a duplicate's copy right behind it:
// one due at once with nothing held ahead of it leaves in the same pass,
// from the buffer it was read into; the others wait in a packet of the pool,
// in the direction's queue. So no datagram passes from one worker to the other
// and neither wakes the other. When a pass finds nothing to do it waits for
// exactly what comes next: a datagram on its socket, the due time of the
// next packet it holds, the no-data limit (three seconds after the last
// data), or STOP (the relay signals the worker's event after clearing
// `running`). Given a sender, it relays only that sender's datagrams and
// counts the others as strangers (never queued, no drop-map slot used). It
// ends when `running` is cleared, or by itself on an error (no free packet,
// a failed send, three seconds without data): then it writes one debug
// line, sets the error text and calls RelayEvents::WorkerFailed. A lost
// connection on read is told the same way, but the worker reads no more and
// ends once what it holds has left (or at STOP). Either way it returns the packets it held
// before Run returns: the datagrams still to leave to its direction's
// queue, the rest to the free list. With a packet capture it hands over
// each datagram it reads, once the link decided its fate, and each it sends
// (relay/worker_capture.h).
//
// Everything in WorkerShared is shared with the control thread and the other
// worker and must outlive Run; the direction's link and view are this
// worker's own until Run returns. Of the sockets, this worker is the only
// one that reads its own and the only one that sends on the other.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

#include "relay/direction_link.h"
#include "relay/error_text.h"
#include "relay/impairments_in_force.h"
#include "relay/packet_pool.h"
#include "relay/relay_events.h"
#include "relay/srt_counters.h"
#include "relay/srt_direction_view.h"
#include "relay/stranger_counts.h"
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
    StrangerCounts& strangers;
    // The workers' wake-up events (System::OpenEvent), owned by whoever
    // starts the workers and open until both have returned. Each worker
    // waits on its own; only STOP signals them. -1: no event; that worker
    // then looks at `running` at least every 10 ms.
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
    // readSocket: the side's socket, read here; sendSocket: the other
    // side's, where this direction's datagrams leave. sender: the only
    // address and port whose datagrams are relayed (the captured client, on
    // the client side); std::nullopt takes every datagram the socket gives.
    // link: the link of the direction this worker reads; srtView: that
    // direction's SRT view when the conversation is SRT, else null. Both are
    // this worker's own until Run returns.
    DirectionWorker(const WorkerShared& shared, Side side, int readSocket, int sendSocket,
                    std::optional<sockaddr_in> sender, DirectionLink& link, SrtDirectionView* srtView);
    // Returns at once, holding nothing, when `running` is already false.
    void Run();

private:
    // What a read gave: nothing, a batch that emptied the socket, or a full
    // batch (more may wait).
    enum class Read { kNothing, kDrained, kFull };

    bool Pass();
    bool SendDue(bool& moreDue);
    bool ReadWaiting(Read& read);
    bool FromSender(const System::Datagram& datagram) const;
    void OnStranger(const sockaddr_in& address);
    bool TakeFreePacket();
    bool OnDatagramRead(Packet& buffer, int length, std::int64_t arrivalUs);
    bool Hold(const Packet& buffer, int length, const Passage& passage, bool srtCopy, std::uint8_t marks);
    void RecordRead(const Passage& passage, const Stage* droppedBy);
    bool SendAtOnce();
    bool SendCounted(const System::Datagram* datagrams, int count);
    void FollowValues();
    void StopOnNoFreePacket(const QueueSizes& sizes);
    void StopOnReadError(int error);
    bool DrainHeld(bool moreDue);
    void StopOnWriteError(int sent, int error);
    void StopOnNoData();
    void Fail(const std::string& debugLine, std::string text);
    void ReturnHeld();

    WorkerShared m_shared;
    const Side m_side;
    const int m_readSocket;
    const int m_sendSocket;
    const std::optional<sockaddr_in> m_sender;
    const Direction m_direction;  // the one this worker reads and sends
    DirectionLink& m_link;
    SrtDirectionView* const m_srtView;
    const Queue m_queue;  // this direction's: the packets held after m_next
    AtomicDirectionCounters& m_counters;
    const char* const m_sideName;           // side word of the user texts
    const char* const m_sideShortName;      // side word of the no-data debug line
    const char* const m_sendSideName;       // the sending socket's, in the write error's text
    const char* const m_sendSideShortName;  // and in its debug line
    const int m_ownWake;                    // waited on
    WorkerCapture m_capture;

    PacketList m_receive;  // 0 or 1 packet, ready for the next datagram held
    PacketList m_next;     // 0 or 1 packet: the next to leave, when any is held
    PacketList m_sending;  // the due packets of one send, empty between sends
    // The buffers of one batch read, this worker's own (not the pool's).
    std::vector<Packet> m_batch;
    std::vector<System::Datagram> m_reads;
    // The datagrams of this batch due at once, sent from m_batch.
    std::vector<System::Datagram> m_atOnce;
    // Which of m_atOnce are copies the SRT view waits for, and what the
    // capture tells of each when it is sent.
    std::vector<std::size_t> m_atOnceCopies;
    struct AtOnceSent {
        std::int64_t readUs;
        std::uint8_t marks;
    };
    std::vector<AtOnceSent> m_atOnceSent;
    LinkValues m_followed;        // m_direction's values in force, followed once a pass
    bool m_mayBeReadable = true;  // false after a wait that ended at its deadline
    std::uint64_t m_seenGeneration = 0;
    bool m_readLost = false;  // a lost connection on read: told, and only the held ones are sent
    Tick m_lastData = 0;
};

}  // namespace lagwell
