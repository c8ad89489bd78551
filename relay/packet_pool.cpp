// The packet pool. Every member holds m_mutex for its list operations only;
// no socket call, sleep or text formatting happens under it.
#include "relay/packet_pool.h"

#include <algorithm>

namespace lagwell {

// Adds to the packets already there, so a second call enlarges the pool.
void PacketPool::Create(int count) {
    MutexLock lock(m_mutex);
    for (int i = 0; i < count; ++i) {
        // make_shared value-initialises the record (zero-filled) and puts it
        // and its count in one allocation.
        m_free.push_back(std::make_shared<Packet>());
    }
}

bool PacketPool::TakeFree(PacketList& into, QueueSizes& sizesWhenEmpty) {
    MutexLock lock(m_mutex);
    return TakeFreeLocked(into, sizesWhenEmpty);
}

// A packet due no sooner than the last one queued goes to the end at once;
// only one due sooner (a reordered one) looks for its place, from the head,
// where a reordered packet usually goes.
void PacketPool::InsertInOrder(PacketList& to, PacketList& from) {
    while (!from.empty()) {
        const std::int64_t dueUs = from.front()->dueUs;
        auto place = to.end();
        if (!to.empty() && to.back()->dueUs > dueUs) {
            place = to.begin();
            while (place->get()->dueUs <= dueUs) ++place;
        }
        to.splice(place, from, from.begin());
    }
}

void PacketPool::Append(Queue queue, PacketList& from) {
    MutexLock lock(m_mutex);
    InsertInOrder(QueueList(queue), from);
}

bool PacketPool::AppendAndTakeFree(Queue queue, PacketList& list, QueueSizes& sizesWhenEmpty) {
    MutexLock lock(m_mutex);
    InsertInOrder(QueueList(queue), list);
    return TakeFreeLocked(list, sizesWhenEmpty);
}

void PacketPool::PutBack(Queue queue, PacketList& from) {
    MutexLock lock(m_mutex);
    PacketList& to = QueueList(queue);
    to.splice(to.begin(), from);
}

void PacketPool::Release(PacketList& from) {
    MutexLock lock(m_mutex);
    // Packets join the back and are taken from the front, so the one free longest is reused first.
    m_free.splice(m_free.end(), from);
}

bool PacketPool::TakeHead(Queue queue, PacketList& into) {
    MutexLock lock(m_mutex);
    PacketList& from = QueueList(queue);
    // Without this check, splicing begin() of an empty list would be undefined behaviour.
    if (from.empty()) return false;
    into.splice(into.end(), from, from.begin());
    return true;
}

void PacketPool::TakeDue(Queue queue, std::int64_t nowUs, std::size_t most, PacketList& due, PacketList& next) {
    MutexLock lock(m_mutex);
    PacketList& from = QueueList(queue);
    auto end = from.begin();
    std::size_t count = 0;
    while (end != from.end() && count < most && (*end)->dueUs <= nowUs) {
        ++end;
        ++count;
    }
    due.splice(due.end(), from, from.begin(), end);
    if (next.empty() && !from.empty()) next.splice(next.end(), from, from.begin());
}

QueueSizes PacketPool::Sizes() const {
    MutexLock lock(m_mutex);
    QueueSizes sizes;
    sizes.localToRemote = static_cast<int>(m_localToRemote.size());
    sizes.remoteToLocal = static_cast<int>(m_remoteToLocal.size());
    sizes.free = static_cast<int>(m_free.size());
    return sizes;
}

// Reaches only packets in the two queues; those a worker still holds in its own list must come
// back through Release.
void PacketPool::ReturnQueued() {
    MutexLock lock(m_mutex);
    m_free.splice(m_free.end(), m_localToRemote);
    m_free.splice(m_free.end(), m_remoteToLocal);
}

void PacketPool::Clear() {
    MutexLock lock(m_mutex);
    m_localToRemote.clear();
    m_remoteToLocal.clear();
    m_free.clear();
}

bool PacketPool::TakeFreeLocked(PacketList& into, QueueSizes& sizesWhenEmpty) {
    if (!m_free.empty()) {
        into.splice(into.end(), m_free, m_free.begin());
        return true;
    }
    sizesWhenEmpty.localToRemote = static_cast<int>(m_localToRemote.size());
    sizesWhenEmpty.remoteToLocal = static_cast<int>(m_remoteToLocal.size());
    sizesWhenEmpty.free = 0;
    return false;
}

PacketList& PacketPool::QueueList(Queue queue) {
    return queue == Queue::kLocalToRemote ? m_localToRemote : m_remoteToLocal;
}

}  // namespace lagwell
