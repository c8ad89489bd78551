// What a report looks like on standard output, and a message box on
// standard error.
#include "cli/report_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <climits>
#include <cstdint>
#include <string>

#include "present/box_line.h"

namespace lagwell {

namespace {

// Every figure a different number, so a figure in the wrong field shows.
Figures DistinctFigures() {
    Figures f;
    f.impairments.l2r.drop = f.impairments.r2l.drop = 7;
    f.impairments.l2r.delayMs = f.impairments.r2l.delayMs = 250;
    f.impairments.l2r.jitterMs = f.impairments.r2l.jitterMs = 5;
    f.impairments.l2r.seed = f.impairments.r2l.seed = 6;
    f.impairments.l2r.rateKbit = f.impairments.r2l.rateKbit = 800;
    f.impairments.l2r.queueMs = f.impairments.r2l.queueMs = 200;
    f.fifo = {3, 1, 994};
    f.last.l2r = {11, 12, 13, 14, 15, 1500};
    f.last.r2l = {21, 22, 23, 24, 25, 2500};
    f.total.l2r = {9876543210LL, 9876543211LL, 7654321, 7654322, 7654323, 1};  // beyond 32 bits
    f.total.r2l = {41, 42, 43, 44, 45, 4500};
    return f;
}

// Everything the non-blocking read end holds now.
std::string ReadAll(int fd) {
    std::string text;
    char chunk[4096];
    ssize_t n;
    while ((n = ::read(fd, chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<size_t>(n));
    return text;
}

}  // namespace

TEST(ReportOutput, TextIsTheWindowsLinesThenAnEmptyLine) {
    EXPECT_EQ(ReportOutput(DistinctFigures(), 1.5, false),
              "Drop 7 packets per 1000 packets\n"
              "Delay 250 ms\n"
              "FIFO: Local->Remote 3, Remote->Local 1, Free 994.\n"
              "Last L->R rd/wr 11/12 bytes in 13/14 packs\n"
              "Last R->L rd/wr 21/22 bytes in 23/24 packs\n"
              "Total L->R rd/wr 9876543210/9876543211 bytes in 7654321/7654322 packs\n"
              "Total R->L rd/wr 41/42 bytes in 43/44 packs\n"
              "Link: jitter 5 ms, rate 800 kbit/s, queue 200 ms; queue drops L->R 7654323, R->L 45\n"
              "\n");
}

TEST(ReportOutput, JsonIsOneCompactObjectPerLine) {
    const std::string off = "\"corrupted\":0,\"duplicated\":0,\"loss_drops\":0,\"outage_drops\":0,";
    EXPECT_EQ(ReportOutput(DistinctFigures(), 1.5, true),
              "{\"changes\":[],\"corrupt\":0,\"delay\":250,\"drop\":7,\"drop_slots\":null,\"duplicate\":0,"
              "\"fifo\":{\"free\":994,\"local_to_remote\":3,\"remote_to_local\":1},\"jitter\":5,"
              "\"jitter_dist\":\"uniform\",\"last\":{\"l2r\":{" +
                  off +
                  "\"queue_drop_bytes\":1500,\"queue_drops\":15,\"rd_bytes\":11,\"rd_packs\":13,"
                  "\"reordered\":0,\"wr_bytes\":12,\"wr_packs\":14},\"r2l\":{" +
                  off +
                  "\"queue_drop_bytes\":2500,\"queue_drops\":25,\"rd_bytes\":21,\"rd_packs\":23,"
                  "\"reordered\":0,\"wr_bytes\":22,\"wr_packs\":24}},\"loss\":0,\"loss_gemodel\":null,"
                  "\"queue\":200,\"rate\":800,\"reorder\":0,\"reorder_ms\":0,\"seed\":6,\"srt\":null,\"t\":1.5,"
                  "\"total\":{\"l2r\":{" +
                  off +
                  "\"queue_drop_bytes\":1,\"queue_drops\":7654323,\"rd_bytes\":9876543210,\"rd_packs\":7654321,"
                  "\"reordered\":0,\"wr_bytes\":9876543211,\"wr_packs\":7654322},\"r2l\":{" +
                  off +
                  "\"queue_drop_bytes\":4500,\"queue_drops\":45,\"rd_bytes\":41,\"rd_packs\":43,"
                  "\"reordered\":0,\"wr_bytes\":42,\"wr_packs\":44}}}\n");
}

// Chosen slots: the drop figure is how many, and the list names them.
TEST(ReportOutput, ChosenSlotsShowTheirCountAndList) {
    Figures f = DistinctFigures();
    std::string error;
    f.impairments.l2r.dropSlots = f.impairments.r2l.dropSlots = DropSlots::Parse("0,5-9,500", error);
    const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(ReportJson(f, 1.0))).object();
    EXPECT_EQ(o["drop"].toInt(), 7);
    EXPECT_EQ(o["drop_slots"].toArray(), QJsonArray({0, 5, 6, 7, 8, 9, 500}));
    EXPECT_EQ(ReportOutput(f, 1.0, false).substr(0, 34), "Drop 7 packets per 1000 packets\nDe");
}

// Directions that differ: the flat keys and the first lines stay the way
// out's, "link" gives each way's values by the same names, and the text adds
// the way back's line.
TEST(ReportOutput, DirectionsThatDifferShowEachWaysValues) {
    Figures f = DistinctFigures();
    std::string error;
    f.impairments.r2l.delayMs = 20;
    f.impairments.r2l.rateKbit = 0;
    f.impairments.r2l.dropSlots = DropSlots::Parse("1-3", error);
    const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(ReportJson(f, 1.0))).object();
    EXPECT_EQ(o["delay"].toInt(), 250);
    EXPECT_EQ(o["drop_slots"], QJsonValue());
    const QJsonObject l2r = o["link"]["l2r"].toObject();
    const QJsonObject r2l = o["link"]["r2l"].toObject();
    EXPECT_EQ(l2r["delay"].toInt(), 250);
    EXPECT_EQ(l2r["rate"].toInt(), 800);
    EXPECT_EQ(r2l["delay"].toInt(), 20);
    EXPECT_EQ(r2l["rate"].toInt(), 0);
    EXPECT_EQ(r2l["drop"].toInt(), 3);
    EXPECT_EQ(r2l["drop_slots"].toArray(), QJsonArray({1, 2, 3}));
    EXPECT_EQ(r2l.keys(), l2r.keys());
    const std::string text = ReportOutput(f, 1.0, false);
    EXPECT_NE(text.find("Delay 250 ms\n"), std::string::npos);
    EXPECT_NE(text.find("Link: jitter 5 ms, rate 800 kbit/s, queue 200 ms; queue drops L->R 7654323, R->L 45\n"
                        "R->L link: drop 3 per 1000, delay 20 ms, jitter 5 ms, rate 0 kbit/s, queue 200 ms\n\n"),
              std::string::npos)
        << text;
    EXPECT_FALSE(ReportJson(DistinctFigures(), 1.0).find("\"link\"") != std::string::npos)
        << "alike both ways: no link object";
}

// The commands applied since the previous report, in the order applied,
// in the JSON only: the text stays the window's.
TEST(ReportOutput, ChangesAreListedInTheJson) {
    RunChanges changes;
    changes.listed = {{12.004, "drop 20"}, {12.5, "reset"}};
    const std::string json = ReportJson(DistinctFigures(), 13.0, changes);
    EXPECT_EQ(json.substr(0, json.find("\"corrupt\"")),
              "{\"changes\":[{\"command\":\"drop 20\",\"t\":12.004},{\"command\":\"reset\",\"t\":12.5}],");
    EXPECT_EQ(json.find("changes_left_off"), std::string::npos);
    EXPECT_EQ(ReportOutput(DistinctFigures(), 13.0, false, changes), ReportOutput(DistinctFigures(), 13.0, false));
}

// A report stays one whole write: the changes it has no room for, and those
// the run left off, are counted instead.
TEST(ReportOutput, ChangesBeyondOneWholeWriteAreCounted) {
    RunChanges changes;
    for (std::size_t i = 0; i < RunChanges::kMostKept; ++i) {
        changes.listed.push_back({86400.001 + static_cast<double>(i), std::string(kLongestReportedCommand, 'c')});
    }
    changes.leftOff = 7;
    const std::string line = ReportOutput(DistinctFigures(), 86500.0, true, changes);
    EXPECT_LE(line.size(), System::kMaxWholeWrite);
    const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
    const QJsonArray listed = o["changes"].toArray();
    ASSERT_GT(listed.size(), 5);
    EXPECT_EQ(listed.size() + o["changes_left_off"].toInteger(), 107);
    for (qsizetype i = 0; i < listed.size(); ++i) {
        EXPECT_EQ(listed[i]["t"].toDouble(), changes.listed[static_cast<std::size_t>(i)].seconds) << i;
    }
}

TEST(ReportOutput, JsonReadsBackAsTheFigures) {
    const Figures f = DistinctFigures();
    for (const double seconds : {0.0, 0.999, 2.0, 86400.25}) {
        const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(ReportJson(f, seconds))).object();
        EXPECT_EQ(o["t"].toDouble(), seconds);
        EXPECT_EQ(o["total"]["l2r"]["rd_bytes"].toInteger(), f.total.l2r.rdBytes);
        EXPECT_EQ(o["total"]["l2r"]["wr_packs"].toInteger(), f.total.l2r.wrPacks);
        EXPECT_EQ(o["last"]["r2l"]["wr_bytes"].toInteger(), f.last.r2l.wrBytes);
        EXPECT_EQ(o["fifo"]["remote_to_local"].toInt(), f.fifo.remoteToLocal);
        EXPECT_EQ(o["total"]["r2l"]["queue_drops"].toInteger(), f.total.r2l.queueDrops);
        EXPECT_EQ(o["rate"].toInt(), f.impairments.l2r.rateKbit);
    }
}

// Reports go out whole, each in one write: a full pipe takes nothing of
// one, and the report after it, once there is room, is whole again.
TEST(ReportOutput, WriteReportWritesWholeReportsOrNothing) {
    int pipeEnds[2];
    ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK), 0);
    System system;
    EXPECT_EQ(WriteReport(system, pipeEnds[1], DistinctFigures(), 3.0, true), System::WriteOutcome::kWritten);
    EXPECT_EQ(WriteReport(system, pipeEnds[1], DistinctFigures(), 4.0, false), System::WriteOutcome::kWritten);
    std::string expected = ReportOutput(DistinctFigures(), 3.0, true) + ReportOutput(DistinctFigures(), 4.0, false);
    EXPECT_EQ(ReadAll(pipeEnds[0]), expected);

    const std::string filler(4096, '#');
    while (::write(pipeEnds[1], filler.data(), filler.size()) > 0) {
    }
    EXPECT_EQ(WriteReport(system, pipeEnds[1], DistinctFigures(), 5.0, true), System::WriteOutcome::kNoRoom);
    std::string drained = ReadAll(pipeEnds[0]);
    EXPECT_EQ(drained.find_first_not_of('#'), std::string::npos) << "a part of the report went out";
    EXPECT_EQ(WriteReport(system, pipeEnds[1], DistinctFigures(), 6.0, true), System::WriteOutcome::kWritten);
    EXPECT_EQ(ReadAll(pipeEnds[0]), ReportOutput(DistinctFigures(), 6.0, true));
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
}

// The largest figures, with a link line and 300 chosen slots spread over
// the cycle, still make a report that one write takes whole.
TEST(ReportOutput, LargestReportFitsOneWholeWrite) {
    Figures f;
    for (const ImpairmentRow& row : kImpairmentRows)
        f.impairments.l2r.*row.field = f.impairments.r2l.*row.field = INT_MIN;
    f.impairments.l2r.jitterMs = f.impairments.r2l.jitterMs = INT_MAX;
    std::string chosen = "999";
    for (int slot = 700; slot < 999; ++slot) chosen += "," + std::to_string(slot - (slot % 2 == 0 ? 700 : 0));
    std::string error;
    f.impairments.l2r.dropSlots = f.impairments.r2l.dropSlots = DropSlots::Parse(chosen, error);
    ASSERT_EQ(f.impairments.l2r.dropSlots->Count(), 300) << error;
    f.fifo = {INT_MIN, INT_MIN, INT_MIN};
    for (TrafficFigures* t : {&f.last, &f.total}) {
        for (DirectionFigures* d : {&t->l2r, &t->r2l}) {
            *d = {INT64_MIN, INT64_MIN, INT64_MIN, INT64_MIN, INT64_MIN, INT64_MIN};
        }
    }
    SrtDirectionFigures srt;
    for (std::int64_t* figure :
         {&srt.data, &srt.retransmitted, &srt.handshake, &srt.keepalive, &srt.ack, &srt.nak, &srt.ackack, &srt.shutdown,
          &srt.dropreq, &srt.other, &srt.nakLost, &srt.dropped, &srt.droppedAgain, &srt.droppedControl, &srt.recovered,
          &srt.givenUp, &srt.pending, &srt.unfollowed}) {
        *figure = INT64_MIN;
    }
    srt.recoveryP50Ms = srt.recoveryP99Ms = srt.recoveryMaxMs = srt.rttMs = -1.0 / 3.0;
    f.srt = SrtFigures{srt, srt};
    for (bool json : {true, false}) {
        EXPECT_LE(ReportOutput(f, -1.0e300, json, {}, true).size(), System::kMaxWholeWrite) << (json ? "json" : "text");
    }
}

TEST(BoxLines, CaptionColonTextWithLineBreaksFolded) {
    const struct {
        const char* caption;
        const char* text;
        const char* line;
    } cases[] = {
        {"START", "ERROR on step 14 !!!\r\nCan't bind socket to local port\r\nerr=99.",
         "START: ERROR on step 14 !!! | Can't bind socket to local port | err=99."},
        {"Init SRT client connection", "ERROR on step 0 !!!\r\n", "Init SRT client connection: ERROR on step 0 !!! | "},
        {"lagwell", "a\nb\rc", "lagwell: a | b | c"},
        {"lagwell", "a\n\nb\r\rc\n\r", "lagwell: a |  | b |  | c |  | "},
        {"lagwell", "", "lagwell: "},
    };
    for (const auto& c : cases) EXPECT_EQ(FoldBoxLine(c.caption, c.text), c.line) << c.text;
}

}  // namespace lagwell
