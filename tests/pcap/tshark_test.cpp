// The capture as Wireshark reads it: Debian's tshark opens a file the
// capture wrote from crafted SRT datagrams with no complaint, decodes IPv4
// (checksum checked), UDP and, with "-d udp.port==N,srt", SRT, and shows
// each packet's interface and comment. tshark 4.0 (Debian 12) names the
// comment's field frame.comment; pkt_comment is the protocol tree that holds
// it, not a field with its text.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pcap/packet_capture.h"

namespace lagwell {

namespace {

using Datagram = std::vector<std::uint8_t>;

// Appends the word's most significant byte first, the network order of SRT headers: 0xABCD becomes
// 00 00 AB CD. The shift is signed, so the loop ends when it falls from 0 to -8.
void PutWord(Datagram& datagram, std::uint32_t word) {
    for (int shift = 24; shift >= 0; shift -= 8) datagram.push_back(static_cast<std::uint8_t>(word >> shift));
}

// Four header words make 16 bytes; the control words and then the payload filler follow. word0 and
// word1 are built by Data and Control, since their bits differ between the two kinds.
Datagram Srt(std::uint32_t word0, std::uint32_t word1, std::initializer_list<std::uint32_t> words = {},
             std::size_t payload = 0) {
    Datagram datagram;
    PutWord(datagram, word0);
    PutWord(datagram, word1);
    PutWord(datagram, 123456);  // timestamp
    PutWord(datagram, 0xABCD);  // destination socket id
    for (std::uint32_t word : words) PutWord(datagram, word);
    datagram.resize(datagram.size() + payload, 0xEE);
    return datagram;
}
// A clear top bit in the first word marks a data packet, so seq must stay below 2^31. In the
// second word the two top bits say the message is whole in this one packet, the low bits give
// message number 1, and bit 26 is the retransmitted flag that tshark shows as srt.msg.rexmit. The
// datagram is 16 + 1316 = 1332 bytes.
Datagram Data(std::uint32_t seq, bool retransmitted) {
    return Srt(seq, (retransmitted ? 1u << 26 : 0u) | 0xC0000001u, {}, 1316);
}
// The set top bit marks a control packet and the type sits in the 15 bits below it, so type 2
// gives 0x80020000. The 1 is the type-specific word, which in a full ACK is the ACK number.
Datagram Control(std::uint32_t type, std::initializer_list<std::uint32_t> cif) {
    return Srt(0x80000000u | type << 16, 1, cif);
}
// Version 4 induction: version, encryption|extension, initial seq, MTU,
// flow window, type, socket id, SYN cookie, peer address.
Datagram Induction() { return Control(0, {4, 2, 1000, 1500, 8192, 1, 0x1234, 0, 0x0100007F, 0, 0, 0}); }
// next is the sequence number after the last one received, so FullAck(3) acknowledges up to 2.
// With seven words after the header the datagram is 16 + 28 = 44 bytes.
Datagram FullAck(std::uint32_t next) { return Control(2, {next, 100000, 1000, 8192, 100, 1000, 50000}); }
// With its top bit clear, lost names a single packet; a set bit would start a range.
Datagram Nak(std::uint32_t lost) { return Control(3, {lost}); }

// Port and address are stored in network byte order, as sockaddr_in requires.
sockaddr_in Loopback(std::uint16_t port) {
    sockaddr_in end{};
    end.sin_family = AF_INET;
    end.sin_port = htons(port);
    end.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return end;
}

// Runs command; its standard output, and whether it exited 0 with nothing
// on standard error but the note tshark gives a root user.
bool RunTshark(const std::string& command, std::string& output, const std::string& errorPath) {
    // The pipe carries standard output alone, so the errors go to a file that is read once tshark
    // has ended.
    FILE* pipe = ::popen((command + " 2>" + errorPath).c_str(), "r");
    if (pipe == nullptr) return false;
    char chunk[4096];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof(chunk), pipe)) > 0) output.append(chunk, got);
    // The output is read to its end first, so the child never writes to a closed pipe. pclose then
    // waits for it, which makes the error file complete before it is read.
    const int status = ::pclose(pipe);
    std::ostringstream errors;
    // An empty error file inserts nothing and sets errors' fail bit, but str() still gives "", so
    // a quiet run has no complaints.
    errors << std::ifstream(errorPath).rdbuf();
    std::string complaints;
    std::istringstream lines(errors.str());
    for (std::string line; std::getline(lines, line);) {
        if (line.find("Running as user \"root\"") == std::string::npos) complaints += line + "\n";
    }
    EXPECT_EQ(complaints, "") << command;
    // WEXITSTATUS has a meaning only when WIFEXITED holds, hence the order. Complaints fail the
    // run even at exit status 0.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && complaints.empty();
}

class Tshark : public ::testing::Test {
protected:
    void SetUp() override {
        // A failure here skips the test's body but not TearDown, which then finds m_folder empty
        // and removes nothing.
        ASSERT_EQ(std::system("command -v tshark >/dev/null"), 0) << "tshark is missing: run scripts/setup.sh";
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        m_folder = std::filesystem::temp_directory_path() / ("lagwell-tshark-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_folder);
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    std::string Path(const char* name) const { return (m_folder / name).string(); }

    std::filesystem::path m_folder;
};

TEST_F(Tshark, ReadsTheCaptureAndDecodesSrtWithLagwellsComments) {
    const sockaddr_in client = Loopback(40000), local = Loopback(9000);
    const sockaddr_in outgoing = Loopback(45000), remote = Loopback(9001);
    struct Sent {
        CaptureSide side;
        CaptureInterface interface;
        UdpEnds ends;
        Datagram datagram;
        CaptureFate fate;
        std::int64_t delayUs;
        std::uint8_t marks;
    };
    // The order matters: the rows expected below follow it, and frame numbers count from 1, so the
    // two drops are frames 3 and 9. It plays one loss: packet 1 is dropped, packet 2 passes, a NAK
    // asks for 1, and its retransmission is dropped too.
    const Sent sent[] = {
        {CaptureSide::kClient, CaptureInterface::kFromClient, {client, local}, Induction(), CaptureFate::kNone, 0, 0},
        {CaptureSide::kRemote,
         CaptureInterface::kToRemote,
         {outgoing, remote},
         Induction(),
         CaptureFate::kRelayed,
         120,
         0},
        {CaptureSide::kClient,
         CaptureInterface::kFromClient,
         {client, local},
         Data(1, false),
         CaptureFate::kDroppedDropMap,
         0,
         0},
        {CaptureSide::kClient,
         CaptureInterface::kFromClient,
         {client, local},
         Data(2, false),
         CaptureFate::kNone,
         0,
         0},
        {CaptureSide::kRemote,
         CaptureInterface::kToRemote,
         {outgoing, remote},
         Data(2, false),
         CaptureFate::kRelayed,
         50012,
         kMarkDuplicate},
        {CaptureSide::kRemote, CaptureInterface::kFromRemote, {remote, outgoing}, Nak(1), CaptureFate::kNone, 0, 0},
        {CaptureSide::kClient, CaptureInterface::kToClient, {local, client}, Nak(1), CaptureFate::kRelayed, 50003, 0},
        {CaptureSide::kRemote, CaptureInterface::kFromRemote, {remote, outgoing}, FullAck(3), CaptureFate::kNone, 0, 0},
        {CaptureSide::kClient,
         CaptureInterface::kFromClient,
         {client, local},
         Data(1, true),
         CaptureFate::kDroppedQueue,
         0,
         0},
    };

    System system;
    PacketCapture capture(system);
    CaptureOptions options;
    options.path = Path("run.pcapng");
    options.application = "lagwell tests";
    std::string why;
    ASSERT_TRUE(capture.Open(options, why)) << why;
    ASSERT_TRUE(capture.Begin(why)) << why;
    std::int64_t timeUs = system.NowUs();
    for (const Sent& s : sent) {
        CaptureRecord record;
        // The sum is stored back before it is used, so the records lie 1 ms apart, the first 1 ms
        // after the clock was read.
        record.timeUs = timeUs += 1000;
        record.interface = s.interface;
        record.fate = s.fate;
        record.delayUs = s.delayUs;
        record.marks = s.marks;
        record.ends = s.ends;
        record.length = s.datagram.size();
        capture.Record(s.side, record, s.datagram.data(), s.datagram.size());
    }
    capture.Close();
    EXPECT_EQ(capture.TakeLines(), std::vector<std::string>());

    // Each datagram has 9000 or 9001 as one of its two ports, so these two rules decode both
    // directions of both legs.
    const std::string tshark = "tshark -r " + options.path + " -d udp.port==9000,srt -d udp.port==9001,srt";
    std::string fields;
    // tshark leaves the IPv4 checksum unverified unless told to check it. A field a packet lacks
    // prints as nothing between its tabs: control packets have no srt.seqno, data packets no
    // srt.type. For data, udp.length is 1332 + 8 = 1340 and frame.len 1340 + 20 = 1360, while
    // frame.cap_len is 20 + 8 + 64 = 92.
    ASSERT_TRUE(RunTshark(tshark +
                              " -o ip.check_checksum:TRUE -T fields -E separator=/t -e frame.interface_name"
                              " -e ip.src -e udp.srcport -e ip.dst -e udp.dstport -e ip.checksum.status -e udp.length"
                              " -e frame.len -e frame.cap_len -e srt.iscontrol -e srt.type -e srt.seqno"
                              " -e srt.msg.rexmit -e frame.comment",
                          fields, Path("stderr")));
    // Checksum status 1: good. Data packets keep 64 of their 1332 bytes.
    EXPECT_EQ(fields,
              "from-client\t127.0.0.1\t40000\t127.0.0.1\t9000\t1\t72\t92\t92\t1\t0x0000\t\t\t\n"
              "to-remote\t127.0.0.1\t45000\t127.0.0.1\t9001\t1\t72\t92\t92\t1\t0x0000\t\t\t"
              "relayed after 0.120 ms\n"
              "from-client\t127.0.0.1\t40000\t127.0.0.1\t9000\t1\t1340\t1360\t92\t0\t\t1\t0\t"
              "dropped: drop map\n"
              "from-client\t127.0.0.1\t40000\t127.0.0.1\t9000\t1\t1340\t1360\t92\t0\t\t2\t0\t\n"
              "to-remote\t127.0.0.1\t45000\t127.0.0.1\t9001\t1\t1340\t1360\t92\t0\t\t2\t0\t"
              "relayed after 50.012 ms, duplicate\n"
              "from-remote\t127.0.0.1\t9001\t127.0.0.1\t45000\t1\t28\t48\t48\t1\t0x0003\t\t\t\n"
              "to-client\t127.0.0.1\t9000\t127.0.0.1\t40000\t1\t28\t48\t48\t1\t0x0003\t\t\t"
              "relayed after 50.003 ms\n"
              "from-remote\t127.0.0.1\t9001\t127.0.0.1\t45000\t1\t52\t72\t72\t1\t0x0002\t\t\t\n"
              "from-client\t127.0.0.1\t40000\t127.0.0.1\t9000\t1\t1340\t1360\t92\t0\t\t1\t1\t"
              "dropped: queue\n");

    // The display filter that shows Lagwell's drops; and nothing malformed,
    // nothing Wireshark warns of.
    std::string drops;
    // frame.number is the packet's place in the file, not among those the filter lets through.
    ASSERT_TRUE(RunTshark(tshark + " -Y 'frame.comment contains \"dropped\"' -T fields -e frame.number", drops,
                          Path("stderr")));
    EXPECT_EQ(drops, "3\n9\n");
    // RunTshark appends to its output, so each run gets a string of its own.
    std::string complaints;
    // Without -T fields tshark prints a summary line for each packet the filter matches, so no
    // output means no match.
    ASSERT_TRUE(
        RunTshark(tshark + " -Y '_ws.malformed || _ws.expert.severity >= \"Warning\"'", complaints, Path("stderr")));
    EXPECT_EQ(complaints, "");
}

}  // namespace

}  // namespace lagwell
