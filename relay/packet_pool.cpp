// The fixed pool of packets and the bulk moves between its lists. Window
// thread only; the bulk moves run while no worker exists (before the first
// run, after StopRelay has joined both workers, in OnDestroy), so their one
// long hold of m_mutexLists contends with nobody.
#include "app/LagwellDlg.h"

namespace {
constexpr int kPoolPackets = 1000;
}

void CLagwellDlg::CreatePacketPool() {
    std::lock_guard<std::mutex> lock(m_mutexLists);
    for (int i = 0; i < kPoolPackets; ++i) {
        // make_shared value-initialises the record (zero-filled) and puts it
        // and its count in one allocation.
        m_listFree.push_back(std::make_shared<CSrtPacket>());
    }
}

void CLagwellDlg::ReturnQueuedPackets() {
    std::lock_guard<std::mutex> lock(m_mutexLists);
    m_listFree.splice(m_listFree.end(), m_listLocalToRemote);
    m_listFree.splice(m_listFree.end(), m_listRemoteToLocal);
}

void CLagwellDlg::ClearPacketLists() {
    std::lock_guard<std::mutex> lock(m_mutexLists);
    m_listLocalToRemote.clear();
    m_listRemoteToLocal.clear();
    m_listFree.clear();
}
