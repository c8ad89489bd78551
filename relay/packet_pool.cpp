// The packet pool. Every member holds m_mutex for its list operations only;
// no socket call, sleep or text formatting happens under it.
#include "relay/packet_pool.h"

#include <algorithm>

namespace lagwell {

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
    if (!m_free.empty()) {
        into.splice(into.end(), m_free, m_free.begin());
        return true;
    }
    sizesWhenEmpty.localToRemote = static_cast<int>(m_localToRemote.size());
    sizesWhenEmpty.remoteToLocal = static_cast<int>(m_remoteToLocal.size());
    sizesWhenEmpty.free = 0;
    return false;
}

// A packet due no sooner than the last one queued goes to the end at once;
// only one due sooner (a reordered one) looks for its place, from the head,
// where a reordered packet usually goes.
void PacketPool::InsertInOrder(PacketList& to, PacketList& from, std::int64_t& latestDueUs, bool& newHead,
                               bool& overtook) {
    while (!from.empty()) {
        const std::int64_t dueUs = from.front()->dueUs;
        overtook = overtook || dueUs < latestDueUs;
        latestDueUs = std::max(latestDueUs, dueUs);
        auto place = to.end();
        if (!to.empty() && to.back()->dueUs > dueUs) {
            place = to.begin();
            while (place->get()->dueUs <= dueUs) ++place;
        }
        newHead = newHead || place == to.begin();
        to.splice(place, from, from.begin());
    }
}

bool PacketPool::Append(Queue queue, PacketList& from) {
    MutexLock lock(m_mutex);
    bool newHead = false;
    bool overtook = false;
    InsertInOrder(QueueList(queue), from, m_latestDueUs[static_cast<int>(queue)], newHead, overtook);
    if (overtook) m_overtaken[static_cast<int>(queue)].store(true);
    return newHead;
}

void PacketPool::Release(PacketList& from) {
    MutexLock lock(m_mutex);
    m_free.splice(m_free.end(), from);
}

bool PacketPool::TakeHead(Queue queue, PacketList& into) {
    MutexLock lock(m_mutex);
    PacketList& from = QueueList(queue);
    if (from.empty()) return false;
    into.splice(into.end(), from, from.begin());
    return true;
}

bool PacketPool::TakeSooner(Queue queue, PacketList& held) {
    std::atomic<bool>& overtaken = m_overtaken[static_cast<int>(queue)];
    // The plain load first: without overtaking, no write to the flag's line.
    if (!overtaken.load() || !overtaken.exchange(false)) return false;
    MutexLock lock(m_mutex);
    PacketList& from = QueueList(queue);
    if (from.empty() || from.front()->dueUs >= held.front()->dueUs) return false;
    PacketList sooner;
    sooner.splice(sooner.end(), from, from.begin());
    // Back in at its place; it overtakes nothing it was not ahead of before.
    bool newHead = false;
    bool overtook = false;
    std::int64_t unchanged = held.front()->dueUs;
    InsertInOrder(from, held, unchanged, newHead, overtook);
    held.splice(held.end(), sooner);
    return true;
}

QueueSizes PacketPool::Sizes() const {
    MutexLock lock(m_mutex);
    QueueSizes sizes;
    sizes.localToRemote = static_cast<int>(m_localToRemote.size());
    sizes.remoteToLocal = static_cast<int>(m_remoteToLocal.size());
    sizes.free = static_cast<int>(m_free.size());
    return sizes;
}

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

PacketList& PacketPool::QueueList(Queue queue) {
    return queue == Queue::kLocalToRemote ? m_localToRemote : m_remoteToLocal;
}

}  // namespace lagwell
