// The fixed pool of packets and its three lists: free, local to remote and
// remote to local. One mutex guards the three lists and nothing else; it is
// held for one list operation, never across a socket call, a sleep, a join
// or a message. Any thread may call every member; Create, ReturnQueued and
// Clear hold the lock longer and are meant for when no worker runs.
#pragma once

#include <atomic>
#include <cstdint>

#include "relay/figures.h"
#include "relay/packet.h"
#include "sys/mutex.h"

namespace lagwell {

enum class Queue { kLocalToRemote, kRemoteToLocal };

class PacketPool {
public:
    // Adds count zero-filled packets to the free list.
    void Create(int count) EXCLUDES(m_mutex);
    // Moves the front free packet to the end of into. False, with the sizes
    // at that moment, when the free list is empty.
    bool TakeFree(PacketList& into, QueueSizes& sizesWhenEmpty) EXCLUDES(m_mutex);
    // Moves every packet of from, in its order, into the queue, which is
    // kept in the order of the due times: each goes behind the last one due
    // no later than it, so packets due in the order they come keep it
    // (appended at the end, as always) and one due sooner overtakes. True
    // when a packet became the queue's head (its drainer may be waiting for
    // another time, or for work).
    bool Append(Queue queue, PacketList& from) EXCLUDES(m_mutex);
    // Moves every packet of from to the end of the free list.
    void Release(PacketList& from) EXCLUDES(m_mutex);
    // Moves the head of the queue to the end of into; false when it is empty.
    bool TakeHead(Queue queue, PacketList& into) EXCLUDES(m_mutex);
    // held: one packet its drainer took from the queue's head. When a packet
    // overtook others in the queue since the last call and the head is now
    // due sooner than held, the two change places (held back into the
    // queue, in its order) and true. Without any overtaking since, one
    // atomic load and no lock.
    bool TakeSooner(Queue queue, PacketList& held) EXCLUDES(m_mutex);
    QueueSizes Sizes() const EXCLUDES(m_mutex);
    // Both queues back to the free list.
    void ReturnQueued() EXCLUDES(m_mutex);
    // Frees every packet.
    void Clear() EXCLUDES(m_mutex);

private:
    PacketList& QueueList(Queue queue) REQUIRES(m_mutex);
    // overtook: set when a packet is due sooner than one put in before it,
    // queued or already taken (latestDueUs: the latest due time put in).
    void InsertInOrder(PacketList& to, PacketList& from, std::int64_t& latestDueUs, bool& newHead, bool& overtook)
        REQUIRES(m_mutex);

    mutable Mutex m_mutex;
    PacketList m_free GUARDED_BY(m_mutex);
    PacketList m_localToRemote GUARDED_BY(m_mutex);
    PacketList m_remoteToLocal GUARDED_BY(m_mutex);
    std::int64_t m_latestDueUs[2] GUARDED_BY(m_mutex) = {0, 0};
    // For each queue: a packet due sooner than one put in before it came
    // since its drainer's last TakeSooner.
    std::atomic<bool> m_overtaken[2] = {false, false};
};

}  // namespace lagwell
