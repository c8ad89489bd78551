// The capture from the workers' records to the file: a run of both sides
// written whole and in time order under its interfaces, START and STOP
// again; what full rings could not take counted and told; the byte limit
// and a failed write each stopping the capture with one line and a file
// that still reads; a path that cannot take a capture refused with nothing
// left behind.
#include "pcap/packet_capture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include "pcap/pcapng_reader.h"

namespace lagwell {

namespace {

namespace fs = std::filesystem;
using pcaptest::Blocks;
using pcaptest::FileBytes;
using pcaptest::Packets;

// A real seam whose file writes fail with ENOSPC from the nth on.
class FullDiskSystem : public System {
public:
    explicit FullDiskSystem(int failFrom) : m_failFrom(failFrom) {}
    int WriteFile(int fd, const void* data, std::size_t length) override {
        if (++m_writes >= m_failFrom) {
            errno = ENOSPC;
            return -1;
        }
        return System::WriteFile(fd, data, length);
    }

private:
    const int m_failFrom;
    std::atomic<int> m_writes{0};
};

class Capture : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = fs::temp_directory_path() / ("lagwell-packet-capture-" + std::to_string(::getpid()));
        fs::create_directories(m_folder);
        m_options.path = (m_folder / "run.pcapng").string();
        m_options.application = "lagwell tests";
    }
    void TearDown() override { fs::remove_all(m_folder); }

    // A record of length bytes (each its index's low byte) at timeUs.
    static void Put(PacketCapture& capture, CaptureSide side, CaptureInterface interface, std::int64_t timeUs,
                    std::size_t length = 100) {
        CaptureRecord record;
        record.timeUs = timeUs;
        record.interface = interface;
        record.length = length;
        std::vector<std::uint8_t> datagram(length);
        for (std::size_t i = 0; i < length; ++i) datagram[i] = static_cast<std::uint8_t>(i);
        capture.Record(side, record, datagram.data(), datagram.size());
    }

    System m_system;
    fs::path m_folder;
    CaptureOptions m_options;
};

TEST_F(Capture, ARunOfBothSidesIsWrittenWholeInTimeOrderAndAgainAtTheNextStart) {
    constexpr int kEach = 5000;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        PacketCapture capture(m_system);
        std::string why;
        ASSERT_TRUE(capture.Open(m_options, why)) << why;
        // Handed over before the writer runs, so the file's order is the
        // rings' merge: times 1, 2, 3, 4 from the two sides.
        const std::int64_t startUs = m_system.NowUs();
        Put(capture, CaptureSide::kClient, CaptureInterface::kFromClient, startUs + 1);
        Put(capture, CaptureSide::kRemote, CaptureInterface::kFromRemote, startUs + 2);
        Put(capture, CaptureSide::kClient, CaptureInterface::kToClient, startUs + 3, 10);
        Put(capture, CaptureSide::kRemote, CaptureInterface::kToRemote, startUs + 4);
        ASSERT_TRUE(capture.Begin(why)) << why;
        // Then the two workers at once, while the writer drains.
        auto worker = [&](CaptureSide side, CaptureInterface interface) {
            for (int i = 0; i < kEach; ++i) Put(capture, side, interface, m_system.NowUs());
        };
        std::thread client(worker, CaptureSide::kClient, CaptureInterface::kFromClient);
        std::thread remote(worker, CaptureSide::kRemote, CaptureInterface::kFromRemote);
        client.join();
        remote.join();
        capture.Close();
        EXPECT_EQ(capture.TakeLines(), std::vector<std::string>());

        const auto blocks = Blocks(FileBytes(m_options.path));
        ASSERT_GE(blocks.size(), 5u);
        EXPECT_EQ(blocks[0].type, 0x0A0D0D0Au);
        for (int i = 1; i <= 4; ++i) EXPECT_EQ(blocks[i].type, 1u);
        const auto packets = Packets(m_options.path);
        ASSERT_EQ(packets.size(), 4u + 2 * kEach);
        const CaptureTotals totals = capture.Totals();
        EXPECT_EQ(totals.packets, packets.size());
        EXPECT_EQ(totals.bytes, fs::file_size(m_options.path));
        EXPECT_EQ(totals.notKept, 0u);

        const std::uint32_t interfaces[] = {0, 2, 3, 1};
        for (int i = 0; i < 4; ++i) EXPECT_EQ(packets[i].interfaceId, interfaces[i]) << i;
        for (int i = 1; i < 4; ++i) EXPECT_EQ(packets[i].timeUs, packets[0].timeUs + i) << i;
        // Times on the wall clock: the first record was made just now.
        const auto nowUs =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
        EXPECT_NEAR(static_cast<double>(packets[0].timeUs), static_cast<double>(nowUs), 10e6);
        // 64 of 100 bytes kept; all 10 of a shorter one.
        EXPECT_EQ(packets[0].captured, 28u + 64);
        EXPECT_EQ(packets[0].original, 28u + 100);
        EXPECT_EQ(packets[0].data[28 + 63], 63);
        EXPECT_EQ(packets[2].captured, 28u + 10);
        // Each side's records keep their order.
        std::uint64_t last[4] = {};
        for (const auto& packet : packets) {
            EXPECT_GE(packet.timeUs, last[packet.interfaceId]);
            last[packet.interfaceId] = packet.timeUs;
        }
    }
}

// Before Begin nothing drains the rings: those a ring cannot hold are
// counted, and told once the capture is closed.
TEST_F(Capture, WhatFullRingsCouldNotTakeIsCountedAndTold) {
    m_options.snapLength = kMaxUdpPayload;  // the fewest records a ring holds
    constexpr std::uint64_t kPushed = 1000;
    PacketCapture capture(m_system);
    std::string why;
    ASSERT_TRUE(capture.Open(m_options, why)) << why;
    for (std::uint64_t i = 0; i < kPushed; ++i) {
        Put(capture, CaptureSide::kClient, CaptureInterface::kFromClient, static_cast<std::int64_t>(i), 10);
    }
    ASSERT_TRUE(capture.Begin(why)) << why;
    capture.Close();
    const CaptureTotals totals = capture.Totals();
    EXPECT_GT(totals.notKept, 0u);
    EXPECT_EQ(totals.packets + totals.notKept, kPushed);
    EXPECT_EQ(Packets(m_options.path).size(), totals.packets);
    EXPECT_EQ(capture.TakeLines(),
              std::vector<std::string>({"Capture to " + m_options.path + ": " + std::to_string(totals.notKept) +
                                        " datagrams not kept, the writer fell behind"}));
}

TEST_F(Capture, AtItsLimitTheCaptureStopsWithOneLine) {
    const struct {
        std::uint64_t limitBytes;
        int records;
        std::string limitText;
    } cases[] = {
        {1000, 20, "1000 bytes"},
        {1000000, 10000, "1 MB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limitText);
        m_options.limitBytes = c.limitBytes;
        PacketCapture capture(m_system);
        std::string why;
        ASSERT_TRUE(capture.Open(m_options, why)) << why;
        for (int i = 0; i < c.records; ++i) Put(capture, CaptureSide::kRemote, CaptureInterface::kToRemote, i);
        ASSERT_TRUE(capture.Begin(why)) << why;
        // Handed over after the stop: let go, counted nowhere.
        for (int i = 0; i < 100; ++i) Put(capture, CaptureSide::kClient, CaptureInterface::kFromClient, i);
        capture.Close();
        EXPECT_EQ(capture.TakeLines(), std::vector<std::string>({"Capture to " + m_options.path +
                                                                 " stopped at its limit of " + c.limitText}));
        const std::uint64_t size = fs::file_size(m_options.path);
        EXPECT_LE(size, c.limitBytes);
        // Another packet would not have fitted (each is 124 bytes here).
        EXPECT_GT(size + 124, c.limitBytes);
        const auto packets = Packets(m_options.path);  // whole blocks only
        EXPECT_EQ(packets.size(), capture.Totals().packets);
        EXPECT_LT(packets.size(), static_cast<std::size_t>(c.records));
        EXPECT_EQ(capture.Totals().notKept, 0u);
    }
}

TEST_F(Capture, AFailedWriteStopsTheCaptureWithOneLine) {
    FullDiskSystem fullDisk(2);  // the first write, the file's first blocks, goes through
    PacketCapture capture(fullDisk);
    std::string why;
    ASSERT_TRUE(capture.Open(m_options, why)) << why;
    ASSERT_TRUE(capture.Begin(why)) << why;
    for (int i = 0; i < 10; ++i) Put(capture, CaptureSide::kClient, CaptureInterface::kFromClient, i);
    capture.Close();
    EXPECT_EQ(capture.TakeLines(),
              std::vector<std::string>({"Capture to " + m_options.path + " stopped: No space left on device"}));
    EXPECT_EQ(capture.Totals().packets, 0u);
    EXPECT_EQ(Blocks(FileBytes(m_options.path)).size(), 5u);  // the first blocks, read whole
}

TEST_F(Capture, APathThatCannotTakeACaptureIsRefusedAndAFailedStartKeepsTheOldFile) {
    PacketCapture capture(m_system);
    std::string why;
    m_options.path = m_folder.string();
    EXPECT_FALSE(capture.Open(m_options, why));
    EXPECT_EQ(why, "Is a directory");
    Put(capture, CaptureSide::kClient, CaptureInterface::kFromClient, 1);  // nothing open: nothing done
    capture.Close();
    EXPECT_EQ(capture.TakeLines(), std::vector<std::string>());
    EXPECT_TRUE(fs::is_empty(m_folder));

    // Open, then no Begin: START failed.
    m_options.path = (m_folder / "old.pcapng").string();
    std::ofstream(m_options.path) << "an older capture";
    ASSERT_TRUE(capture.Open(m_options, why)) << why;
    Put(capture, CaptureSide::kClient, CaptureInterface::kFromClient, 1);
    capture.Close();
    EXPECT_EQ(FileBytes(m_options.path), "an older capture");
    EXPECT_EQ(std::distance(fs::directory_iterator(m_folder), fs::directory_iterator()), 1);
    EXPECT_EQ(capture.TakeLines(), std::vector<std::string>());
}

}  // namespace

}  // namespace lagwell
