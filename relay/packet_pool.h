// The fixed pool of packets and its three lists: free, local to remote and
// remote to local. One mutex guards the three lists and nothing else; it is
// held for one list operation, never across a socket call, a sleep, a join
// or a message. Any thread may call every member; Create, ReturnQueued and
// Clear hold the lock longer and are meant for when no worker runs.
//
// A direction's queue holds the datagrams its worker has read and holds for
// their due times, behind the one that worker holds out of the lists (the
// next to leave): the worker that reads a direction is the only one that
// appends to its queue and takes from it while the workers run.
#pragma once

#include <cstddef>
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
    // (appended at the end, as always) and one due sooner (a reordered one)
    // overtakes.
    void Append(Queue queue, PacketList& from) EXCLUDES(m_mutex);
    // Append, then TakeFree into the same list, under one hold of the lock:
    // the sizes when the free list is empty count what was just queued.
    bool AppendAndTakeFree(Queue queue, PacketList& list, QueueSizes& sizesWhenEmpty) EXCLUDES(m_mutex);
    // Moves every packet of from to the front of the queue, in their order:
    // a worker's next to leave goes back before those queued behind it.
    void PutBack(Queue queue, PacketList& from) EXCLUDES(m_mutex);
    // Moves every packet of from to the end of the free list.
    void Release(PacketList& from) EXCLUDES(m_mutex);
    // Moves the head of the queue to the end of into; false when it is empty.
    bool TakeHead(Queue queue, PacketList& into) EXCLUDES(m_mutex);
    // Moves from the front of the queue the packets due by nowUs (dueUs at
    // most nowUs), at most most of them, to the end of due, and then, when
    // next is empty, the new head to next: under one hold of the lock.
    void TakeDue(Queue queue, std::int64_t nowUs, std::size_t most, PacketList& due, PacketList& next)
        EXCLUDES(m_mutex);
    QueueSizes Sizes() const EXCLUDES(m_mutex);
    // Both queues back to the free list.
    void ReturnQueued() EXCLUDES(m_mutex);
    // Frees every packet.
    void Clear() EXCLUDES(m_mutex);

private:
    PacketList& QueueList(Queue queue) REQUIRES(m_mutex);
    bool TakeFreeLocked(PacketList& into, QueueSizes& sizesWhenEmpty) REQUIRES(m_mutex);
    // Moves the packets of from into `to` in the order of the due times.
    static void InsertInOrder(PacketList& to, PacketList& from);

    mutable Mutex m_mutex;
    PacketList m_free GUARDED_BY(m_mutex);
    PacketList m_localToRemote GUARDED_BY(m_mutex);
    PacketList m_remoteToLocal GUARDED_BY(m_mutex);
};

}  // namespace lagwell
