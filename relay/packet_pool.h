// The fixed pool of packets and its three lists: free, local to remote and
// remote to local. One mutex guards the three lists and nothing else; it is
// held for one list operation, never across a socket call, a sleep, a join
// or a message. Any thread may call every member; Create, ReturnQueued and
// Clear hold the lock longer and are meant for when no worker runs.
#pragma once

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
    // Moves every packet of from to the end of the queue; true when the
    // queue was empty before (its drainer may be waiting for work).
    bool Append(Queue queue, PacketList& from) EXCLUDES(m_mutex);
    // Moves every packet of from to the end of the free list.
    void Release(PacketList& from) EXCLUDES(m_mutex);
    // Moves the head of the queue to the end of into; false when it is empty.
    bool TakeHead(Queue queue, PacketList& into) EXCLUDES(m_mutex);
    QueueSizes Sizes() const EXCLUDES(m_mutex);
    // Both queues back to the free list.
    void ReturnQueued() EXCLUDES(m_mutex);
    // Frees every packet.
    void Clear() EXCLUDES(m_mutex);

private:
    PacketList& QueueList(Queue queue) REQUIRES(m_mutex);

    mutable Mutex m_mutex;
    PacketList m_free GUARDED_BY(m_mutex);
    PacketList m_localToRemote GUARDED_BY(m_mutex);
    PacketList m_remoteToLocal GUARDED_BY(m_mutex);
};

}  // namespace lagwell
