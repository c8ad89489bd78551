// The pool of 1000 packets and the bulk moves between its lists.
#include <set>

#include "relay_fixture.h"

namespace relaytest {
namespace {

using PacketPoolTest = RelayDialogTest;

TEST_F(PacketPoolTest, DialogStartsWithThousandZeroFilledPacketsEachWithOneOwner) {
    std::lock_guard<std::mutex> lock(dlg->m_mutexLists);
    ASSERT_EQ(dlg->m_listFree.size(), 1000u);
    EXPECT_TRUE(dlg->m_listLocalToRemote.empty());
    EXPECT_TRUE(dlg->m_listRemoteToLocal.empty());
    std::set<const CSrtPacket*> distinct;
    for (const CSrtPacketPtr& packet : dlg->m_listFree) {
        distinct.insert(packet.get());
        EXPECT_EQ(packet.use_count(), 1);
        EXPECT_EQ(packet->m_dwTick, 0u);
        EXPECT_EQ(packet->m_nLength, 0);
        for (std::uint8_t byte : packet->m_data) {
            ASSERT_EQ(byte, 0);
        }
    }
    EXPECT_EQ(distinct.size(), 1000u);
}

TEST_F(PacketPoolTest, QueuedPacketsReturnBehindTheFreeOnesInQueueOrder) {
    std::vector<const CSrtPacket*> expected;
    {
        std::lock_guard<std::mutex> lock(dlg->m_mutexLists);
        CPacketList& free = dlg->m_listFree;
        auto take = [&free](CPacketList& to, int count) {
            for (int i = 0; i < count; ++i) {
                to.splice(to.end(), free, free.begin());
            }
        };
        take(dlg->m_listRemoteToLocal, 3);
        take(dlg->m_listLocalToRemote, 5);
        for (const CPacketList* list : {&dlg->m_listFree, &dlg->m_listLocalToRemote, &dlg->m_listRemoteToLocal}) {
            for (const CSrtPacketPtr& packet : *list) {
                expected.push_back(packet.get());
            }
        }
    }

    dlg->ReturnQueuedPackets();

    std::lock_guard<std::mutex> lock(dlg->m_mutexLists);
    EXPECT_TRUE(dlg->m_listLocalToRemote.empty());
    EXPECT_TRUE(dlg->m_listRemoteToLocal.empty());
    std::vector<const CSrtPacket*> actual;
    for (const CSrtPacketPtr& packet : dlg->m_listFree) {
        actual.push_back(packet.get());
    }
    EXPECT_EQ(actual, expected);
}

TEST_F(PacketPoolTest, ClearingFreesEveryPacketOfEveryList) {
    std::weak_ptr<CSrtPacket> queued;
    std::weak_ptr<CSrtPacket> free;
    {
        std::lock_guard<std::mutex> lock(dlg->m_mutexLists);
        dlg->m_listLocalToRemote.splice(dlg->m_listLocalToRemote.end(), dlg->m_listFree, dlg->m_listFree.begin());
        dlg->m_listRemoteToLocal.splice(dlg->m_listRemoteToLocal.end(), dlg->m_listFree, dlg->m_listFree.begin());
        queued = dlg->m_listRemoteToLocal.front();
        free = dlg->m_listFree.front();
    }

    dlg->ClearPacketLists();

    EXPECT_TRUE(queued.expired());
    EXPECT_TRUE(free.expired());
    EXPECT_EQ(FreeCount(), 0u);
    EXPECT_EQ(QueuedCount(true), 0u);
    EXPECT_EQ(QueuedCount(false), 0u);
}

}  // namespace
}  // namespace relaytest
